/*
 * Reads one order row into DeliveryOrderFacts. The financial block is parsed first, and its
 * amounts are handed to the workflow rule so the block is read only once. Flags, identity, courier
 * kind and pending declarations are then copied in. Search uses two helpers: deliverySearchText
 * builds each row's haystack and deliverySearchNeedle prepares the typed text, and both are
 * lower-cased so that matching ignores case.
 */
#include "domain/orders/delivery_order_facts.h"

namespace {

DeliveryCourierKind courierKindOf(const QJsonValue& courier) {
    // An undefined value means the key is missing from the row, which differs from a JSON null
    // naming no courier. A number, for example, falls through to other.
    if (courier.isUndefined())
        return DeliveryCourierKind::absent;
    if (courier.isNull())
        return DeliveryCourierKind::none;
    return courier.isString() ? DeliveryCourierKind::member : DeliveryCourierKind::other;
}

} // namespace

QString deliverySearchNeedle(QStringView search) {
    return search.trimmed().toString().toLower();
}

DeliveryOrderFacts deliveryOrderFacts(const Record& row) {
    DeliveryOrderFacts facts;
    facts.amounts = DeliveryAmounts::parse(row.value(u"financial"));
    // Passing the parsed amounts keeps the deposited check from parsing the financial block a
    // second time.
    facts.workflow = deliveryWorkflowStatus(row, facts.amounts);
    facts.voided = isTrue(row, u"invoice_voided");
    facts.onHold = isTrue(row, u"is_on_hold");
    facts.mine = isTrue(row, u"is_mine");
    facts.canTake = canTakeDelivery(row);
    facts.confirmationPending = isTrue(row, u"delivery_confirmation_pending");
    facts.deliveryId = textOf(row, u"delivery_id");

    const QJsonValue courier = row.value(u"courier_member_id");
    facts.courier = courierKindOf(courier);
    // courierId stays empty for every kind except member.
    if (facts.courier == DeliveryCourierKind::member)
        facts.courierId = courier.toString();

    facts.pendingDeclarations = pendingDeliveryDeclarationPositions(row);
    return facts;
}

QString deliverySearchText(const Record& row) {
    QString haystack = jsonText(row.value(u"invoice_number"));
    haystack += u' ';
    haystack += jsonText(row.value(u"order_id"));
    haystack += u' ';
    haystack += jsonText(row.value(u"courier_name"));
    return std::move(haystack).toLower();
}
