/*
 * Validates the JSON document of a delivery financial summary, converting it into plain structs.
 * DeliveryFinancialSummary::fromJson reads the header texts and current_at, then hands each
 * element of currency_rows and courier_rows to DeliveryFinancialAggregate::fromJson. That in turn
 * reads its period and current blocks through their own fromJson. Small helpers map each kind of
 * bad field to a fixed error: TypeError naming the key for texts and counts, and FormatError for
 * amounts, objects and lists. The first failing check aborts the whole parse.
 */
#include "domain/money/delivery_financial_summary.h"

#include "domain/records/delivery_date_time.h"
#include "domain/records/format_error.h"

#include <QJsonArray>
#include <cmath>

namespace {

[[noreturn]] void throwTypeError(QStringView key) {
    throw TypeError(QStringLiteral("Champ du bilan invalide : ") + key);
}

[[noreturn]] void throwContractError() {
    throw FormatError(QStringLiteral("Contrat financier invalide"));
}

// A missing key reads as an undefined value, which is not a string, so absence and a wrong type
// both throw the same TypeError naming the key.
QString requiredText(const Record& json, QStringView key) {
    const QJsonValue value = json.value(key);
    if (!value.isString())
        throwTypeError(key);
    return value.toString();
}

// Text or null; an absent key counts as null.
std::optional<QString> optionalText(const Record& json, QStringView key) {
    const QJsonValue value = json.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throwTypeError(key);
    return value.toString();
}

// A JSON number without a fractional part that a 64-bit integer holds.
qint64 requiredCount(const Record& json, QStringView key) {
    const QJsonValue value = json.value(key);
    // Only JSON numbers pass here; a count sent as the text "3" throws TypeError. A number such as
    // 3.5 fails the trunc test below.
    if (!value.isDouble())
        throwTypeError(key);
    const double number = value.toDouble();
    // 2^63 is the first double beyond qint64; test the range before converting.
    if (!std::isfinite(number) || std::trunc(number) != number || number >= 9223372036854775808.0 ||
        number < -9223372036854775808.0)
        throwTypeError(key);
    return value.toInteger();
}

// A missing or mistyped amount is rejected by deliveryMinorAmount with its FormatError, not with
// the TypeError naming the key that texts and counts get.
MinorAmount amount(const Record& json, QStringView key) {
    return deliveryMinorAmount(json.value(key));
}

// A missing or non-object block gives FormatError("Contrat financier invalide"), the same error as
// a bad row element.
Record requiredObject(const Record& json, QStringView key) {
    const QJsonValue value = json.value(key);
    if (!value.isObject())
        throwContractError();
    return value.toObject();
}

// Rows are parsed in array order; the first non-object element, or the first row whose own fields
// fail, aborts the whole list. An empty array gives an empty list.
QList<DeliveryFinancialAggregate> rows(const Record& json, QStringView key) {
    const QJsonValue value = json.value(key);
    if (!value.isArray())
        throw FormatError(QStringLiteral("Lignes du bilan invalides"));
    const QJsonArray array = value.toArray();
    QList<DeliveryFinancialAggregate> result;
    result.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            throwContractError();
        result.append(DeliveryFinancialAggregate::fromJson(element.toObject()));
    }
    return result;
}

} // namespace

DeliveryFinancialPeriod DeliveryFinancialPeriod::fromJson(const Record& json) {
    DeliveryFinancialPeriod period;
    period.soldMinor = amount(json, u"sold_minor");
    period.depositedMinor = amount(json, u"deposited_minor");
    period.cashDeclaredMinor = amount(json, u"cash_declared_minor");
    period.cancelledMinor = amount(json, u"cancelled_minor");
    period.soldOrders = requiredCount(json, u"sold_orders");
    period.cancelledOrders = requiredCount(json, u"cancelled_orders");
    return period;
}

DeliveryFinancialCurrent DeliveryFinancialCurrent::fromJson(const Record& json) {
    DeliveryFinancialCurrent current;
    current.soldMinor = amount(json, u"sold_minor");
    current.depositedMinor = amount(json, u"deposited_minor");
    current.cashDeclaredMinor = amount(json, u"cash_declared_minor");
    current.cashToDepositMinor = amount(json, u"cash_to_deposit_minor");
    current.uncollectedSalesMinor = amount(json, u"uncollected_sales_minor");
    current.unsoldMinor = amount(json, u"unsold_minor");
    current.cancelledMinor = amount(json, u"cancelled_minor");
    current.saleConfirmationPendingMinor = amount(json, u"sale_confirmation_pending_minor");
    return current;
}

DeliveryFinancialAggregate DeliveryFinancialAggregate::fromJson(const Record& json) {
    DeliveryFinancialAggregate aggregate;
    aggregate.currencyCode = requiredText(json, u"currency_code");
    aggregate.courierMemberId = optionalText(json, u"courier_member_id");
    aggregate.courierLabel = optionalText(json, u"courier_label");
    aggregate.period = DeliveryFinancialPeriod::fromJson(requiredObject(json, u"period"));
    aggregate.current = DeliveryFinancialCurrent::fromJson(requiredObject(json, u"current"));
    return aggregate;
}

DeliveryFinancialSummary DeliveryFinancialSummary::fromJson(const Record& json) {
    DeliveryFinancialSummary summary;
    summary.timezone = requiredText(json, u"timezone");
    summary.firstDay = requiredText(json, u"first_day");
    summary.lastDay = requiredText(json, u"last_day");
    summary.currentBusinessDay = requiredText(json, u"current_business_day");
    const std::optional<DeliveryDateTime> currentAt =
        DeliveryDateTime::parse(requiredText(json, u"current_at"));
    // A current_at text that DeliveryDateTime::parse rejects is a contract error, not a TypeError,
    // even though the field itself is a string.
    if (!currentAt)
        throwContractError();
    summary.currentAt = currentAt->toDateTime();
    summary.basis = requiredText(json, u"basis");
    summary.currencyRows = rows(json, u"currency_rows");
    summary.courierRows = rows(json, u"courier_rows");
    // The version is checked only after every other field, so a document that has both a bad row
    // and an unknown version reports the row error. Only a JSON number equal to 1 passes: 1 and
    // 1.0 are accepted, while "1", 2 and a missing key throw.
    const QJsonValue version = json.value(u"contract_version");
    if (!version.isDouble() || version.toDouble() != 1.0)
        throw FormatError(QStringLiteral("Version du bilan financier inconnue"));
    summary.contractVersion = 1;
    return summary;
}
