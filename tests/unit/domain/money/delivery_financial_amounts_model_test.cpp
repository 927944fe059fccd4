/*
 * Checks how DeliveryFinancialAmountsModel::parse reads one delivery's financial record. It copies
 * currency_code and converts each *_minor field into an integer amount, throwing FormatError or
 * TypeError on bad input. complete() is a fully valid record. with() derives variants that change
 * or remove one key, and outcome() turns the result of parse into a comparable string.
 */
#include "domain/money/delivery_financial_amounts_model.h"
#include "domain/records/format_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Amounts mix integer JSON numbers and integer text, and "-0" appears, to show both forms are
// accepted. remaining_minor is present but not read by the model.
Record complete() {
    return QJsonDocument::fromJson(R"({"currency_code":"eur","invoice_total_minor":"12500",
        "invoice_extra_minor":500,"planned_minor":"12000","confirmed_sales_minor":"6000",
        "cash_declared_minor":"6000","deposited_minor":"5000","cash_to_deposit_minor":"1000",
        "uncollected_sales_minor":"0","unsold_minor":"6000","cancelled_minor":"0",
        "sale_confirmation_pending_minor":"-0","remaining_minor":"6500"})")
        .object();
}

// Only FormatError and TypeError are caught, so any other exception from parse still fails the
// test.
std::string outcome(const Record& financial) {
    try {
        DeliveryFinancialAmountsModel::parse(financial);
    } catch (const FormatError& error) {
        return "format: " + error.message().toStdString();
    } catch (const TypeError& error) {
        return "type: " + error.message().toStdString();
    }
    return "ok";
}

// A QJsonValue::Undefined value deletes the key instead of storing it, which is how tests model an
// absent field.
Record with(const char* key, const QJsonValue& value) {
    Record record = complete();
    if (value.isUndefined())
        record.remove(QLatin1String(key));
    else
        record.insert(QLatin1String(key), value);
    return record;
}

const std::string invalidAmount = "format: Montant financier entier invalide";

} // namespace

TEST(DeliveryFinancialAmountsModel, ReadsEveryField) {
    const DeliveryFinancialAmountsModel model = DeliveryFinancialAmountsModel::parse(complete());
    // The currency code keeps its original case; the model does not upper-case it.
    EXPECT_EQ(model.currencyCode, u"eur");
    EXPECT_EQ(model.invoiceTotal, MinorAmount(12500));
    EXPECT_EQ(model.invoiceExtra, 500);
    EXPECT_EQ(model.planned, 12000);
    EXPECT_EQ(model.confirmedSales, 6000);
    EXPECT_EQ(model.cashDeclared, 6000);
    EXPECT_EQ(model.deposited, 5000);
    EXPECT_EQ(model.cashToDeposit, 1000);
    EXPECT_EQ(model.uncollectedSales, 0);
    EXPECT_EQ(model.unsold, 6000);
    EXPECT_EQ(model.cancelled, 0);
    // "-0" reads as zero.
    EXPECT_EQ(model.saleConfirmationPending, 0);
}

TEST(DeliveryFinancialAmountsModel, OptionalFieldsAndDefaults) {
    // Absent and null are treated alike. invoice_total_minor becomes std::nullopt, while the other
    // two optional fields default to 0.
    for (const QJsonValue& absent : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null)}) {
        Record record = complete();
        for (const char* key :
             {"invoice_total_minor", "invoice_extra_minor", "sale_confirmation_pending_minor"}) {
            if (absent.isUndefined())
                record.remove(QLatin1String(key));
            else
                record.insert(QLatin1String(key), absent);
        }
        const DeliveryFinancialAmountsModel model = DeliveryFinancialAmountsModel::parse(record);
        EXPECT_EQ(model.invoiceTotal, std::nullopt);
        EXPECT_EQ(model.invoiceExtra, 0);
        EXPECT_EQ(model.saleConfirmationPending, 0);
    }
}

TEST(DeliveryFinancialAmountsModel, AnyMalformedFieldMakesTheRecordUnreadable) {
    EXPECT_EQ(outcome(complete()), "ok");
    // A missing, null or numeric currency code is a TypeError, not a FormatError.
    EXPECT_EQ(outcome(with("currency_code", QJsonValue::Undefined)), "type: Code devise invalide");
    EXPECT_EQ(outcome(with("currency_code", QJsonValue::Null)), "type: Code devise invalide");
    EXPECT_EQ(outcome(with("currency_code", 978)), "type: Code devise invalide");
    // Each required amount must be present, non-null and an integer; a comma decimal fails the
    // same way.
    for (const char* key :
         {"planned_minor", "confirmed_sales_minor", "cash_declared_minor", "deposited_minor",
          "cash_to_deposit_minor", "uncollected_sales_minor", "unsold_minor", "cancelled_minor"}) {
        EXPECT_EQ(outcome(with(key, QJsonValue::Undefined)), invalidAmount) << key;
        EXPECT_EQ(outcome(with(key, QJsonValue::Null)), invalidAmount) << key;
        EXPECT_EQ(outcome(with(key, u"12,5"_qs)), invalidAmount) << key;
    }
    // Optional fields are still parsed when present, so a bad one is fatal too, even the unshown extra.
    EXPECT_EQ(outcome(with("invoice_total_minor", u"abc"_qs)), invalidAmount);
    EXPECT_EQ(outcome(with("invoice_extra_minor", 1.5)), invalidAmount);
    // 2^53 as a JSON number is rejected, because beyond that point a double no longer tells
    // neighbouring integers apart. The same value as text is read exactly.
    EXPECT_EQ(outcome(with("sale_confirmation_pending_minor", 9007199254740992.0)), invalidAmount);
    EXPECT_EQ(outcome(with("sale_confirmation_pending_minor", u"9007199254740992"_qs)), "ok");
    // Keys the model does not read do not matter.
    EXPECT_EQ(outcome(with("remaining_minor", u"garbage"_qs)), "ok");
}
