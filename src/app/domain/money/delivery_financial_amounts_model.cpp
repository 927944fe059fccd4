/*
 * Turns a delivery row's `financial` record and its already-read amounts into a
 * DeliveryFinancialAmountsModel. The currency code is checked first, then each amount field is
 * read in turn through the helpers `required` or `optional`. Any invalid amount throws
 * FormatError, and nothing is returned half-filled. Three fields may be absent: invoiceTotal then
 * becomes none, while invoiceExtra and saleConfirmationPending become 0.
 */
#include "domain/money/delivery_financial_amounts_model.h"

#include "domain/records/format_error.h"

namespace {

using Field = DeliveryAmountField;

[[noreturn]] void throwInvalidAmount() {
    throw FormatError(QStringLiteral("Montant financier entier invalide"));
}

// Only a field in the value state passes; both absent and malformed throw the same FormatError.
MinorAmount required(const DeliveryAmounts& amounts, Field field) {
    if (!amounts[field].isValue())
        throwInvalidAmount();
    return amounts[field].value();
}

// Absent yields none, while malformed still throws. A missing optional field is therefore
// accepted, but a present and broken one is not.
std::optional<MinorAmount> optional(const DeliveryAmounts& amounts, Field field) {
    switch (amounts[field].state()) {
    case DeliveryAmount::State::absent:
        return std::nullopt;
    case DeliveryAmount::State::malformed:
        throwInvalidAmount();
    // The value state leaves the switch and reads the amount below; malformed never reaches it
    // because throwInvalidAmount does not return.
    case DeliveryAmount::State::value:
        break;
    }
    return amounts[field].value();
}

} // namespace

DeliveryFinancialAmountsModel DeliveryFinancialAmountsModel::parse(const Record& financial) {
    return parse(financial, DeliveryAmounts::parse(financial));
}

DeliveryFinancialAmountsModel DeliveryFinancialAmountsModel::parse(const Record& financial,
                                                                   const DeliveryAmounts& amounts) {
    DeliveryFinancialAmountsModel model;
    // The currency is read before any amount, so a record with both a non-text currency_code and a
    // bad amount throws TypeError, not FormatError.
    const QJsonValue currency = financial.value(u"currency_code");
    if (!currency.isString())
        throw TypeError(QStringLiteral("Code devise invalide"));
    model.currencyCode = currency.toString();
    model.invoiceTotal = optional(amounts, Field::invoiceTotal);
    model.invoiceExtra = optional(amounts, Field::invoiceExtra).value_or(MinorAmount(0));
    model.planned = required(amounts, Field::planned);
    model.confirmedSales = required(amounts, Field::confirmedSales);
    model.cashDeclared = required(amounts, Field::cashDeclared);
    model.deposited = required(amounts, Field::deposited);
    model.cashToDeposit = required(amounts, Field::cashToDeposit);
    model.uncollectedSales = required(amounts, Field::uncollectedSales);
    model.unsold = required(amounts, Field::unsold);
    model.cancelled = required(amounts, Field::cancelled);
    model.saleConfirmationPending =
        optional(amounts, Field::saleConfirmationPending).value_or(MinorAmount(0));
    return model;
}
