#pragma once

#include "domain/money/delivery_money.h"
#include "domain/records/record.h"

#include <QSharedData>
#include <QStringView>
#include <array>

// One amount of an order's `financial` block, read once: a minor amount, absent (missing or null),
// or malformed (anything deliveryMinorAmount rejects).
class DeliveryAmount {
public:
    enum class State : quint8 { absent, value, malformed };

    DeliveryAmount() = default;
    DeliveryAmount(State state, MinorAmount value)
        : m_value(state == State::value ? std::move(value) : MinorAmount(0))
        , m_state(state) {}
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

// Every amount of a `financial` block parsed once; a block that is not an object has every amount absent.
// Compact, since the order feed keeps one per order: amounts are 64-bit integers unless one of them
// is wider (then the exact values are kept aside).
class DeliveryAmounts {
public:
    DeliveryAmounts() = default;
    static DeliveryAmounts parse(const QJsonValue& financial);

    DeliveryAmount operator[](DeliveryAmountField field) const;
    DeliveryAmount::State state(DeliveryAmountField field) const;
    bool isPositive(DeliveryAmountField field) const;
    bool isZero(DeliveryAmountField field) const;

private:
    struct Wide : QSharedData {
        std::array<MinorAmount, deliveryAmountFieldCount> values;
    };

    void set(std::size_t index, const DeliveryAmount& amount);

    std::array<qint64, deliveryAmountFieldCount> m_small{}; // the value, or its sign when it is wide
    quint32 m_states = 0;                                   // two bits per field
    quint16 m_wideFields = 0;                               // one bit per field kept in m_wide
    QExplicitlySharedDataPointer<Wide> m_wide;
};
