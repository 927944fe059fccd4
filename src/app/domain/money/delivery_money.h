#pragma once

#include <QJsonValue>
#include <QString>
#include <boost/multiprecision/cpp_int.hpp>
#include <optional>

// An exact count of a currency's minor unit (cents, or whole francs for currencies without one).
using MinorAmount = boost::multiprecision::cpp_int;

// Parses a minor amount: a JSON integer within ±(2^53 − 1) or a text matching ^-?\d+$.
// Anything else throws FormatError("Montant financier entier invalide").
MinorAmount deliveryMinorAmount(const QJsonValue& value);
MinorAmount deliveryMinorAmount(QStringView text);
// Texts and literals would be ambiguous between the two forms above; both read them alike.
inline MinorAmount deliveryMinorAmount(const QString& text) {
    return deliveryMinorAmount(QStringView(text));
}
inline MinorAmount deliveryMinorAmount(const char16_t* text) {
    return deliveryMinorAmount(QStringView(text));
}

// The plain decimal text of an amount ("-12345"), the form minor amounts travel in.
QString deliveryMinorAmountText(const MinorAmount& amount);

// Number of minor-unit digits of an ISO 4217 code (case-insensitive), or none outside the table.
std::optional<int> deliveryCurrencyExponent(QStringView currencyCode);

// French money text: U+202F grouping, decimal comma, U+2212 minus, then a space and the upper-cased code.
QString formatDeliveryMoney(const MinorAmount& amount, QStringView currencyCode);

// The text parsed as a minor amount and formatted, or "—" when it is not one.
QString deliveryMoneyText(QStringView text, QStringView currencyCode);
