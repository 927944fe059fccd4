#include "domain/money/delivery_amounts.h"

#include "domain/records/format_error.h"

namespace {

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

QStringView deliveryAmountKey(DeliveryAmountField field) {
    return amountKeys[static_cast<std::size_t>(field)];
}

DeliveryAmounts DeliveryAmounts::parse(const QJsonValue& financial) {
    DeliveryAmounts amounts;
    if (!financial.isObject())
        return amounts;
    const Record block = financial.toObject();
    for (std::size_t i = 0; i < amountKeys.size(); ++i)
        amounts.m_amounts[i] = DeliveryAmount::parse(block.value(amountKeys[i]));
    return amounts;
}
