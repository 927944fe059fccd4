/*
 * Reads an order's financial block into a DeliveryAmounts, one DeliveryAmount per field, packing
 * each field's state into two bits and keeping values as 64-bit integers when they fit. parse
 * walks amountKeys in order and hands each result to set. set must see each index only once on a
 * fresh object, since it only ORs state bits in. operator[] rebuilds a DeliveryAmount from the
 * packed form.
 */
#include "domain/money/delivery_amounts.h"

#include "domain/records/format_error.h"

#include <limits>

namespace {

// Position i must hold the wire key of DeliveryAmountField value i, since parse passes the array
// index straight to set as the field index.
constexpr std::array<QStringView, deliveryAmountFieldCount> amountKeys{
    u"invoice_total_minor",
    u"invoice_extra_minor",
    u"planned_minor",
    u"confirmed_sales_minor",
    u"cash_declared_minor",
    u"deposited_minor",
    u"cash_to_deposit_minor",
    u"uncollected_sales_minor",
    u"unsold_minor",
    u"cancelled_minor",
    u"sale_confirmation_pending_minor",
};

} // namespace

DeliveryAmount DeliveryAmount::parse(const QJsonValue& value) {
    DeliveryAmount amount;
    if (value.isUndefined() || value.isNull())
        return amount;
    try {
        amount.m_value = deliveryMinorAmount(value);
        amount.m_state = State::value;
    } catch (const FormatError&) {
        amount.m_state = State::malformed;
    } catch (const TypeError&) {
        amount.m_state = State::malformed;
    }
    return amount;
}

DeliveryAmounts DeliveryAmounts::parse(const QJsonValue& financial) {
    DeliveryAmounts amounts;
    if (!financial.isObject())
        return amounts;
    const Record block = financial.toObject();
    for (std::size_t i = 0; i < amountKeys.size(); ++i)
        amounts.set(i, DeliveryAmount::parse(block.value(amountKeys[i])));
    return amounts;
}

void DeliveryAmounts::set(std::size_t index, const DeliveryAmount& amount) {
    // Eleven fields at two bits each use 22 bits of m_states, and bits are only ever set here,
    // never cleared.
    m_states |= static_cast<quint32>(amount.state()) << (2 * index);
    if (!amount.isValue())
        return;
    const MinorAmount& value = amount.value();
    if (value >= std::numeric_limits<qint64>::min() && value <= std::numeric_limits<qint64>::max()) {
        m_small[index] = value.convert_to<qint64>();
        return;
    }
    if (!m_wide)
        m_wide = new Wide;
    m_wide->values[index] = value;
    m_wideFields |= static_cast<quint16>(1u << index);
    // A value outside qint64 goes into the Wide block, allocated on first need, and m_small keeps
    // only its sign, so isPositive and isZero never have to read m_wide.
    m_small[index] = value.sign();
}

DeliveryAmount::State DeliveryAmounts::state(DeliveryAmountField field) const {
    const auto index = static_cast<std::size_t>(field);
    return static_cast<DeliveryAmount::State>((m_states >> (2 * index)) & 3u);
}

bool DeliveryAmounts::isPositive(DeliveryAmountField field) const {
    return state(field) == DeliveryAmount::State::value && m_small[static_cast<std::size_t>(field)] > 0;
}

bool DeliveryAmounts::isZero(DeliveryAmountField field) const {
    return state(field) == DeliveryAmount::State::value && m_small[static_cast<std::size_t>(field)] == 0;
}

DeliveryAmount DeliveryAmounts::operator[](DeliveryAmountField field) const {
    const auto index = static_cast<std::size_t>(field);
    // For a state other than value, the DeliveryAmount constructor gives 0 whichever branch is
    // taken.
    if (m_wideFields & (1u << index))
        return DeliveryAmount(state(field), m_wide->values[index]);
    return DeliveryAmount(state(field), MinorAmount(m_small[index]));
}
