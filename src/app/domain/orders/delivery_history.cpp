/*
 * Turns an order's history events into display text and decides which waiting declarations the
 * current user may confirm from the card. deliveryConfirmationBox takes the positions of the
 * waiting declarations, which the caller has already derived. It reads the event at each position
 * from the row's "events" array and keeps the ones isDeliveryDeclarationEligible accepts for the
 * scope. The label, subtitle, button and title helpers are lookups on a kind string, an event or
 * the box, and none of them changes state.
 */
#include "domain/orders/delivery_history.h"

using namespace Qt::StringLiterals;

QString deliveryEventLabel(QStringView kind) {
    // Built once, on the first call. A kind not in the table gets "Opération" from the value()
    // default.
    static const QHash<QString, QString> labels{
        {u"claim"_s, u"Prise physique"_s},
        {u"reassign"_s, u"Réaffectation"_s},
        {u"cancel"_s, u"Annulation au dépôt"_s},
        {u"status"_s, u"Statut déclaré"_s},
        {u"defer"_s, u"Report ou suspension"_s},
        {u"defer_confirmed"_s, u"Suspension confirmée"_s},
        {u"resume"_s, u"Reprise autorisée"_s},
        {u"delivery_confirmed"_s, u"Livraison confirmée"_s},
        {u"cash_declared"_s, u"Espèces encaissées déclarées"_s},
        {u"cash_received"_s, u"Dépôt reçu et confirmé"_s},
        {u"return_declared"_s, u"Retour déclaré"_s},
        {u"return_received"_s, u"Retour physique confirmé"_s},
    };
    return labels.value(kind.toString(), u"Opération"_s);
}

QString deliveryEventSubtitle(const Record& event) {
    const QJsonValue local = event.value(u"occurred_local");
    // Only a null or absent occurred_local falls back to occurred_at. A local value that is
    // present but empty is still used, and it gives an empty time.
    const QString time =
        local.isNull() || local.isUndefined() ? jsonText(event.value(u"occurred_at")) : jsonText(local);
    const QString reason = jsonText(event.value(u"reason"));
    // When one part is empty, the other is returned alone without the separator. For example,
    // "10:30" with no reason gives "10:30", and two empty parts give an empty string.
    if (time.isEmpty() || reason.isEmpty())
        return time + reason;
    return time + u" · "_s + reason;
}

bool isDeliveryDeclarationEligible(const Record& declaration, const std::optional<Record>& scope) {
    // Without a scope, no declaration is confirmable.
    if (!scope)
        return false;
    const QString kind = textOf(declaration, u"kind");
    if (kind == u"status") {
        const QString status = textOf(recordOf(declaration, u"payload"), u"status");
        // Only a complete or partial delivery can be confirmed. Any other declared status stays
        // waiting without a confirm button here.
        return isTrue(*scope, u"can_manage") && (status == u"delivered" || status == u"partially_delivered");
    }
    if (kind == u"cash_declared")
        return isTrue(*scope, u"can_confirm_money");
    if (kind == u"return_declared")
        return isTrue(*scope, u"can_confirm_stock");
    if (kind == u"defer")
        return isTrue(*scope, u"can_manage");
    // Every other kind is never confirmable from the card.
    return false;
}

QString deliveryConfirmLabel(QStringView declarationKind) {
    if (declarationKind == u"status")
        return u"Confirmer la livraison"_s;
    if (declarationKind == u"cash_declared")
        return u"Confirmer le dépôt"_s;
    if (declarationKind == u"return_declared")
        return u"Confirmer le retour"_s;
    // Any kind not matched above gets the deferral label, including "defer" itself.
    return u"Confirmer le report"_s;
}

QString deliveryConfirmIcon(QStringView declarationKind) {
    return declarationKind == u"cash_declared" ? u"account_balance"_s : u"check"_s;
}

QString DeliveryConfirmationBox::title() const {
    return confirmable.isEmpty() ? u"En attente du gestionnaire"_s : u"À confirmer"_s;
}

QString DeliveryConfirmationBox::explanation() {
    return u"La livraison déclarée et la déclaration d’espèces attendent chacune une confirmation "
           u"indépendante."_s;
}

DeliveryConfirmationBox deliveryConfirmationBox(const Record& row, const std::optional<Record>& scope,
                                                const std::optional<DeliveryPendingDeclarations>& pending) {
    DeliveryConfirmationBox box;
    // Absent pending declarations (malformed events) and an empty list both return the default
    // box, so shown stays false.
    if (!pending || pending->positions.isEmpty())
        return box;
    box.shown = true;
    // All waiting positions are kept even when none is confirmable, so title() then reads "En
    // attente du gestionnaire".
    box.events = pending->positions;
    // Nobody confirms what was declared on an order of his own.
    if (isTrue(row, u"is_mine"))
        return box;
    const QJsonArray events = row.value(u"events").toArray();
    for (const qsizetype position : pending->positions) {
        const Record event = events.at(position).toObject();
        if (isDeliveryDeclarationEligible(event, scope))
            box.confirmable.append(event);
    }
    return box;
}
