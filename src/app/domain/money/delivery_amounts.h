#pragma once

#include "domain/money/delivery_money.h"
#include "domain/records/record.h"

#include <QStringView>
#include <array>

// One amount of an order's `financial` block, read once: a minor amount, absent (missing or null),
// or malformed (anything deliveryMinorAmount rejects).
class DeliveryAmount {
public:
    enum class State : quint8 { absent, value, malformed };

    DeliveryAmount() = default;
    static DeliveryAmount parse(const QJsonValue& value);

    State state() const { return m_state; }
    bool isValue() const { return m_state == State::value; }
    // The amount; 0 unless isValue().
    const MinorAmount& value() const { return m_value; }
    bool isPositive() const { return isValue() && m_value > 0; }
    bool isZero() const { return isValue() && m_value.is_zero(); }

private:
    MinorAmount m_value;
    State m_state = State::absent;
};

// The amounts of an order's `financial` block, in wire order.
enum class DeliveryAmountField : quint8 {
    invoiceTotal,
    invoiceExtra,
    planned,
    confirmedSales,
    cashDeclared,
    deposited,
    cashToDeposit,
    uncollectedSales,
    unsold,
    cancelled,
    saleConfirmationPending,
};
inline constexpr int deliveryAmountFieldCount = 11;

// The wire key of a field ("confirmed_sales_minor").
QStringView deliveryAmountKey(DeliveryAmountField field);

// Every amount of a `financial` block parsed once; a block that is not an object has every amount absent.
class DeliveryAmounts {
public:
    DeliveryAmounts() = default;
    static DeliveryAmounts parse(const QJsonValue& financial);

    const DeliveryAmount& operator[](DeliveryAmountField field) const {
        return m_amounts[static_cast<std::size_t>(field)];
    }

private:
    std::array<DeliveryAmount, deliveryAmountFieldCount> m_amounts;
};
