/*
 * Decides which delivery actions an order offers the signed-in user. deliveryActionFacts reduces
 * the row and the optional scope record to a few flags: courier side, custody, hold, progress,
 * manager, nothing delivered, releasable and takeable. deliveryActionBar reads those flags and the
 * row status to pick one explanatory line and the buttons, each with the request it starts. The
 * buttons are appended in the same order as the DeliveryActionButton enum. Both functions depend
 * only on their arguments, so the bar can be recomputed at any time.
 */
#include "domain/orders/delivery_actions.h"

#include "domain/orders/delivery_rules.h"

using namespace Qt::StringLiterals;

namespace {

// Exact, case-sensitive comparison against each candidate; an empty list gives false.
bool statusIn(const QString& status, std::initializer_list<QStringView> statuses) {
    for (QStringView candidate : statuses) {
        if (status == candidate)
            return true;
    }
    return false;
}

bool nothingDelivered(const Record& row) {
    for (const Record& line : listOf(row, u"lines")) {
        if (line.value(u"delivered_quantity_milliunits").toDouble() != 0)
            return false;
    }
    return true;
}

// A declared status, cash or return in the history ties the order to its courier.
bool hasDeclarationEvent(const Record& row) {
    for (const Record& event : listOf(row, u"events")) {
        if (statusIn(textOf(event, u"kind"), {u"status", u"cash_declared", u"return_declared"}))
            return true;
    }
    return false;
}

// A request for the operation dialog of `kind`; declared() below instead carries the status to
// declare through the status flow.
DeliveryActionRequest operation(QString kind) {
    return {.flow = DeliveryActionRequest::Flow::operation, .kind = std::move(kind)};
}

DeliveryActionRequest declared(QString value) {
    return {.flow = DeliveryActionRequest::Flow::status, .kind = std::move(value)};
}

} // namespace

// Custody is derived from courierSide, so a staff scope never has custody even when the row's
// has_custody is true. Without a scope, manager is false.
DeliveryActionFacts deliveryActionFacts(const Record& row, const std::optional<Record>& scope) {
    DeliveryActionFacts facts;
    const QString status = textOf(row, u"status");
    facts.courierSide = isTrue(row, u"is_mine") && !isDeliveryStaffScope(scope);
    facts.custody = facts.courierSide && isTrue(row, u"has_custody");
    facts.onHold = isTrue(row, u"is_on_hold");
    facts.inProgress = statusIn(status, {u"in_transit", u"partially_delivered"});
    facts.manager = scope && isTrue(*scope, u"can_manage");
    facts.nothingDelivered = nothingDelivered(row);
    // Release needs a present, non-null courier, nothing delivered yet, a status no further than
    // in_transit, and no status, cash or return declaration in the history.
    facts.releasable = facts.nothingDelivered && row.contains(u"courier_member_id") &&
                       !row.value(u"courier_member_id").isNull() &&
                       statusIn(status, {u"planned", u"assigned", u"ready_for_pickup", u"in_transit"}) &&
                       !hasDeclarationEvent(row);
    facts.canTake = canTakeDelivery(row);
    return facts;
}

// The line comes from the first matching branch, so a hold outranks every other state, and some
// states get no line at all. Each button is then added on its own condition. Its enabled flag also
// depends on actionsEnabled, and most courier actions also need custody.
DeliveryActionBar deliveryActionBar(const Record& row, const std::optional<Record>& scope,
                                    bool actionsEnabled) {
    const DeliveryActionFacts f = deliveryActionFacts(row, scope);
    const QString status = textOf(row, u"status");
    const bool hasCourier = row.contains(u"courier_member_id") && !row.value(u"courier_member_id").isNull();
    // Custody gates enabling, not showing: a courier-side user without custody still sees the
    // in-progress buttons, but they are disabled.
    const bool withCustody = actionsEnabled && f.custody;

    DeliveryActionBar bar;
    bar.paused = f.onHold;
    if (f.onHold && f.courierSide)
        bar.line = u"Livraison suspendue : le gestionnaire doit autoriser la reprise. Vous pouvez toujours "
                   u"déclarer les espèces encaissées ou un retour."_s;
    else if (f.onHold)
        bar.line =
            u"La livraison est suspendue. Autorisez la reprise pour permettre au livreur de la valider."_s;
    else if (f.custody && f.inProgress)
        bar.line =
            u"1. Validez les quantités livrées. 2. Déclarez les espèces encaissées. Elles restent à remettre "
            u"au gestionnaire, qui confirme le dépôt reçu séparément."_s;
    else if (f.courierSide && !f.custody)
        bar.line = u"La commande vous est affectée. Confirmez sa prise physique pour accéder aux actions de "
                   u"livraison."_s;
    else if (!f.courierSide && hasCourier)
        bar.line =
            u"Les actions de livraison appartiennent au livreur affecté. Le gestionnaire valide ensuite la "
            u"livraison et le dépôt."_s;
    else if (status == u"cancelled")
        bar.line = u"Livraison annulée. Le retour des produits et la réception des espèces se confirment "
                   u"séparément."_s;

    using B = DeliveryActionButton;
    using S = DeliveryActionStyle;
    // Appends in call order, so the order of the if blocks below is the display order.
    const auto add = [&bar](B button, QString label, QString key, QString icon, S style, bool enabled,
                            DeliveryActionRequest request) {
        bar.buttons.append(
            {button, std::move(label), std::move(key), std::move(icon), style, enabled, std::move(request)});
    };
    // Settled orders no longer offer deferral or reassignment. Cash and return declarations,
    // however, stay available.
    const bool settled = statusIn(status, {u"delivered", u"returned", u"cancelled"});
    if (!isDeliveryStaffScope(scope) && f.canTake)
        add(B::take, u"Je prends cette commande"_s, u"take-delivery"_s, u"inventory"_s, S::filled,
            actionsEnabled, operation(u"claim"_s));
    // Validating a delivery and a partial delivery are disabled during a hold. A failed delivery,
    // cash, return and deferral stay enabled, which matches the hold line shown to the courier.
    if (f.inProgress && f.courierSide)
        add(B::declareDelivery, u"Valider la livraison"_s, u"declare-delivery"_s, u"task_alt"_s, S::filled,
            withCustody && !f.onHold, declared(u"delivered"_s));
    // Partial delivery is offered only from in_transit, not again from partially_delivered.
    if (status == u"in_transit" && f.courierSide)
        add(B::partialDelivery, u"Livraison partielle"_s, u"partial-delivery"_s, u"pie_chart"_s, S::outlined,
            withCustody && !f.onHold, declared(u"partially_delivered"_s));
    if (f.inProgress && f.courierSide)
        add(B::failedDelivery, u"Livraison impossible"_s, u"failed-delivery"_s, u"report_problem"_s,
            S::outlined, withCustody, declared(u"failed"_s));
    // Handover proof is open to the courier during delivery, and also to a manager once the order
    // is delivered or partially delivered.
    if ((f.inProgress && f.courierSide) ||
        (f.manager && statusIn(status, {u"delivered", u"partially_delivered"})))
        add(B::handover, u"Photo / vidéo de remise"_s, u"handover-video"_s, u"videocam"_s, S::outlined,
            actionsEnabled, DeliveryActionRequest{.flow = DeliveryActionRequest::Flow::handover, .kind = {}});
    if (status == u"failed" && f.courierSide)
        add(B::cancelDelivery, u"Annuler la livraison"_s, u"cancel-delivery"_s, u"cancel"_s, S::outlined,
            withCustody, declared(u"cancelled"_s));
    // Shown whenever the user has custody, whatever the status.
    if (f.custody) {
        add(B::declareCash, u"Espèces encaissées"_s, u"declare-cash-deposit"_s, u"account_balance_wallet"_s,
            S::outlined, withCustody, operation(u"cash_declared"_s));
        add(B::declareReturn, u"Déclarer un retour"_s, u"declare-return"_s, u"assignment_return"_s,
            S::outlined, withCustody, operation(u"return_declared"_s));
    }
    if (f.custody && !settled)
        add(B::defer, u"Reporter"_s, u"defer-delivery"_s, u"pause"_s, S::text, withCustody,
            operation(u"defer"_s));
    if (f.manager && f.onHold)
        add(B::resume, u"Autoriser la reprise"_s, u"resume-delivery"_s, u"play_arrow"_s, S::tonal,
            actionsEnabled, operation(u"resume"_s));
    // The label depends on the role: a courier who is not a manager gets "Rendre la commande", and
    // anyone with manager rights gets "Lever l’attribution".
    if (f.releasable && (f.manager || f.courierSide))
        add(B::release, f.courierSide && !f.manager ? u"Rendre la commande"_s : u"Lever l’attribution"_s,
            u"release-delivery"_s, u"undo"_s, S::outlined, actionsEnabled, operation(u"release"_s));
    if (f.manager && f.nothingDelivered && !settled)
        add(B::reassign, u"Affecter / réaffecter"_s, u"reassign-delivery"_s, u"person_add"_s, S::outlined,
            actionsEnabled, operation(u"reassign"_s));
    // This reads the row's has_custody directly instead of facts.custody, which is false outside
    // the courier side. A manager therefore gets this button only while that flag is not true.
    if (f.manager && !isTrue(row, u"has_custody") &&
        statusIn(status, {u"planned", u"assigned", u"ready_for_pickup"}))
        add(B::cancelAtDepot, u"Annuler au dépôt"_s, u"cancel-at-depot"_s, u"cancel"_s, S::text,
            actionsEnabled, operation(u"cancel_at_depot"_s));
    return bar;
}
