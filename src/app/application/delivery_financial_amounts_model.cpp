/*
 * Reads a delivery's financial object into DeliveryFinancialAmountsModel, failing as a whole when
 * any required part is unreadable. The currency must be a string, or TypeError is thrown before
 * any amount is read. Each required amount goes straight through deliveryMinorAmount, so its
 * failures reach the caller; the optional reader treats an absent or null value as missing.
 */
#include "application/delivery_financial_amounts_model.h"

#include "application/format_error.h"

namespace {

MinorAmount required(const Record& financial, QStringView key) {
    return deliveryMinorAmount(financial.value(key));
}

std::optional<MinorAmount> optional(const Record& financial, QStringView key) {
    const QJsonValue value = financial.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return deliveryMinorAmount(value);
}

} // namespace

DeliveryFinancialAmountsModel DeliveryFinancialAmountsModel::parse(const Record& financial) {
    DeliveryFinancialAmountsModel model;
    const QJsonValue currency = financial.value(u"currency_code");
    if (!currency.isString())
        throw TypeError(QStringLiteral("Code devise invalide"));
    model.currencyCode = currency.toString();
    // invoiceTotal keeps the difference between absent and zero, while invoiceExtra and
    // saleConfirmationPending fall back to 0.
    model.invoiceTotal = optional(financial, u"invoice_total_minor");
    model.invoiceExtra = optional(financial, u"invoice_extra_minor").value_or(MinorAmount(0));
    model.planned = required(financial, u"planned_minor");
    model.confirmedSales = required(financial, u"confirmed_sales_minor");
    model.cashDeclared = required(financial, u"cash_declared_minor");
    model.deposited = required(financial, u"deposited_minor");
    model.cashToDeposit = required(financial, u"cash_to_deposit_minor");
    model.uncollectedSales = required(financial, u"uncollected_sales_minor");
    model.unsold = required(financial, u"unsold_minor");
    model.cancelled = required(financial, u"cancelled_minor");
    model.saleConfirmationPending =
        optional(financial, u"sale_confirmation_pending_minor").value_or(MinorAmount(0));
    return model;
}
