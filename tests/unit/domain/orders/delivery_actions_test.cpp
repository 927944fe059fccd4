/*
 * Tests deliveryActionBar, which turns a delivery row and the user's scope, both parsed from JSON
 * text, into the buttons to draw, a label for each, a request for each and an explanatory line.
 * The case table compares the buttons as one string built by keysOf, so both their order and each
 * disabled mark are checked. Separate tests check the wording of the release button for two roles,
 * the explanatory line with actions on and off, and the requests carried by the buttons of an
 * order in transit.
 */
#include "domain/orders/delivery_actions.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Text that does not parse yields an empty Record here, because the parse error is not checked and
// the object of a null document is empty.
Record json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// The keys of the bar's buttons, a "-" after each disabled one.
std::string keysOf(const DeliveryActionBar& bar) {
    // Two buttons with the second disabled give "declare-delivery failed-delivery-". An empty bar
    // gives the empty string, which the case for another courier's order expects.
    std::string keys;
    for (const DeliveryActionEntry& entry : bar.buttons) {
        if (!keys.empty())
            keys += ' ';
        keys += entry.key.toStdString() + (entry.enabled ? "" : "-");
    }
    return keys;
}

// The courier scope grants no management or supervision, the manager scope supervises without
// assigning, and the owner scope both manages and assigns.
const char* courierScope = R"({"can_assign":false})";
const char* managerScope = R"({"can_manage":true,"can_supervise":true,"can_assign":false})";
const char* ownerScope = R"({"can_manage":true,"can_assign":true})";

} // namespace

TEST(DeliveryActionBar, ButtonsFollowTheRowAndTheScope) {
    // enabled is passed as the third argument of deliveryActionBar, and keys is the expected
    // keysOf string with the buttons in drawing order.
    struct Case {
        const char* name;
        const char* scope;
        const char* row;
        bool enabled;
        const char* keys;
    };
    // The cases come in contrasting pairs. On hold, declare-delivery and partial-delivery turn
    // disabled while cash and returns stay enabled. A partially delivered row loses
    // partial-delivery and release-delivery. A cash_declared event takes release away from the
    // manager but keeps reassign. With enabled false, every button is still listed, each with a
    // dash.
    const Case cases[] = {
        {"free order, courier", courierScope,
         R"({"status":"planned","can_claim":true,"courier_member_id":null,"lines":[]})", true,
         "take-delivery"},
        {"courier in transit with custody", courierScope,
         R"({"status":"in_transit","is_mine":true,"has_custody":true,"courier_member_id":"m1"})", true,
         "declare-delivery partial-delivery failed-delivery handover-video declare-cash-deposit "
         "declare-return "
         "defer-delivery release-delivery"},
        {"on hold: declaring a delivery waits, cash and returns do not", courierScope,
         R"({"status":"in_transit","is_mine":true,"has_custody":true,"is_on_hold":true,"courier_member_id":"m1"})",
         true,
         "declare-delivery- partial-delivery- failed-delivery handover-video declare-cash-deposit "
         "declare-return "
         "defer-delivery release-delivery"},
        {"partially delivered: no second partial, no release", courierScope,
         R"({"status":"partially_delivered","is_mine":true,"has_custody":true,"courier_member_id":"m1",
             "lines":[{"delivered_quantity_milliunits":1000}]})",
         true,
         "declare-delivery failed-delivery handover-video declare-cash-deposit declare-return "
         "defer-delivery"},
        {"failed order can be cancelled by its courier", courierScope,
         R"({"status":"failed","is_mine":true,"has_custody":true,"courier_member_id":"m1"})", true,
         "cancel-delivery declare-cash-deposit declare-return defer-delivery"},
        {"reserved to the courier, not taken", courierScope,
         R"({"status":"assigned","is_mine":true,"can_claim":true,"courier_member_id":"m1"})", true,
         "take-delivery release-delivery"},
        {"another courier's order", courierScope,
         R"({"status":"in_transit","is_mine":false,"courier_member_id":"m2"})", true, ""},
        {"manager on an assigned order", managerScope,
         R"({"status":"assigned","courier_member_id":"m2","is_on_hold":true})", true,
         "resume-delivery release-delivery reassign-delivery cancel-at-depot"},
        {"declared cash: no release, reassignment still", managerScope,
         R"({"status":"in_transit","courier_member_id":"m2","has_custody":true,
             "events":[{"kind":"cash_declared"}]})",
         true, "reassign-delivery"},
        {"staff manager never gets courier buttons on his own order", managerScope,
         R"({"status":"in_transit","is_mine":true,"has_custody":true,"can_claim":true,"courier_member_id":"m1"})",
         true, "release-delivery reassign-delivery"},
        {"manager on a delivered order: proof only", managerScope,
         R"({"status":"delivered","courier_member_id":"m2","lines":[{"delivered_quantity_milliunits":2000}]})",
         true, "handover-video"},
        {"actions disabled: every button drawn disabled", courierScope,
         R"({"status":"in_transit","is_mine":true,"has_custody":true,"courier_member_id":"m1"})", false,
         "declare-delivery- partial-delivery- failed-delivery- handover-video- declare-cash-deposit- "
         "declare-return- defer-delivery- release-delivery-"},
    };
    for (const Case& c : cases) {
        // The case name goes into the failure message, so a mismatch names the row that broke.
        const DeliveryActionBar bar = deliveryActionBar(json(c.row), json(c.scope), c.enabled);
        EXPECT_EQ(keysOf(bar), c.keys) << c.name;
    }
}

TEST(DeliveryActionBar, ReleaseIsWordedForWhoReleases) {
    // The same assigned row is read under two scopes, so any difference in the label comes from
    // the scope alone.
    const Record row = json(R"({"status":"assigned","is_mine":true,"courier_member_id":"m1"})");
    // Returns the label of the first release button, or an empty QString when there is none, so a
    // missing button fails the comparison rather than crashing.
    const auto releaseLabel = [&](const char* scope) {
        for (const DeliveryActionEntry& entry : deliveryActionBar(row, json(scope), true).buttons) {
            if (entry.button == DeliveryActionButton::release)
                return entry.label;
        }
        return QString();
    };
    EXPECT_EQ(releaseLabel(courierScope), u"Rendre la commande"_s);
    // An owner who manages and is also the order's courier.
    EXPECT_EQ(releaseLabel(ownerScope), u"Lever l’attribution"_s);
}

TEST(DeliveryActionBar, ExplanatoryLine) {
    // The last case, a planned row without a courier, expects an empty QString, meaning no line at
    // all.
    const std::pair<const char*, QString> cases[] = {
        {R"({"status":"in_transit","is_mine":true,"has_custody":true,"is_on_hold":true})",
         u"Livraison suspendue : le gestionnaire doit autoriser la reprise. Vous pouvez toujours déclarer "
         u"les "
         u"espèces encaissées ou un retour."_s},
        {R"({"status":"in_transit","is_mine":true,"has_custody":true})",
         u"1. Validez les quantités livrées. 2. Déclarez les espèces encaissées. Elles restent à remettre au "
         u"gestionnaire, qui confirme le dépôt reçu séparément."_s},
        {R"({"status":"assigned","is_mine":true})",
         u"La commande vous est affectée. Confirmez sa prise physique pour accéder aux actions de livraison."_s},
        {R"({"status":"assigned","courier_member_id":"m2"})",
         u"Les actions de livraison appartiennent au livreur affecté. Le gestionnaire valide ensuite la "
         u"livraison et le dépôt."_s},
        {R"({"status":"cancelled","courier_member_id":null})",
         u"Livraison annulée. Le retour des produits et la réception des espèces se confirment séparément."_s},
        {R"({"status":"planned","courier_member_id":null})", QString()},
    };
    for (const auto& [row, line] : cases) {
        // Each row is run with actions enabled and then disabled and must give the same line both
        // times, so the line does not depend on the enabled flag.
        const DeliveryActionBar enabled = deliveryActionBar(json(row), json(courierScope), true);
        EXPECT_EQ(enabled.line, line) << row;
        EXPECT_EQ(deliveryActionBar(json(row), json(courierScope), false).line, line) << row;
    }
}

TEST(DeliveryActionBar, RequestsCarryWhatTheFlowNeeds) {
    const Record row =
        json(R"({"status":"in_transit","is_mine":true,"has_custody":true,"courier_member_id":"m1"})");
    const DeliveryActionBar bar = deliveryActionBar(row, json(courierScope), true);
    // This row yields eight buttons in the table above. The size check keeps the indexing below in
    // range.
    ASSERT_GE(bar.buttons.size(), 7);
    // Index 0 is declare-delivery, a status request of kind delivered. Index 3 is handover-video,
    // and index 4 is declare-cash-deposit, an operation of kind cash_declared.
    EXPECT_EQ(bar.buttons[0].request,
              (DeliveryActionRequest{.flow = DeliveryActionRequest::Flow::status, .kind = u"delivered"_s}));
    EXPECT_EQ(bar.buttons[3].request.flow, DeliveryActionRequest::Flow::handover);
    EXPECT_EQ(bar.buttons[4].request, (DeliveryActionRequest{.flow = DeliveryActionRequest::Flow::operation,
                                                             .kind = u"cash_declared"_s}));
}
