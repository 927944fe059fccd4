/*
 * Tests the supervision state filter and the assignment chips of the delivery list. Each
 * supervision state maps to a workflow filter key, a state shown in the picker and a tooltip built
 * from the status presentation. Chips depend on whether the scope is staff, and their counts are
 * taken from a feed of rows using the same matching rule as the list.
 */
#include "domain/orders/delivery_status_presentation.h"
#include "domain/orders/delivery_workflow_choice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using State = DeliverySupervisionState;
using Assignment = DeliveryAssignmentFilter;

// No parse check: malformed JSON here would yield an empty record.
Record json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

// onHold has no filter key of its own ("all") and no tooltip. Tooltips are "Livraison : " followed
// by the status tooltip of the key.
TEST(DeliveryWorkflowChoice, KeyShownStateAndTooltipByState) {
    struct Case {
        State state;
        QString key;
        State shown;
        QString tooltip;
    };
    const Case cases[] = {
        {State::all, u"all"_s, State::all, QString()},
        {State::awaitingPickup, u"planned"_s, State::awaitingPickup,
         u"Livraison : À prendre. Facture physique établie, commande pas encore prise par un livreur."_s},
        {State::inTransit, u"assigned"_s, State::inTransit,
         u"Livraison : Attribué. Le livreur a pris la commande pour la livrer ; aucune étape de départ "
         u"supplémentaire."_s},
        {State::onHold, u"all"_s, State::onHold, QString()},
        {State::delivered, u"delivered"_s, State::delivered,
         u"Livraison : Livré. Colis livré. La validation indépendante et le dépôt d’argent restent des "
         u"confirmations distinctes."_s},
        {State::failed, u"recovery_pending"_s, State::failed,
         u"Livraison : À récupérer. Commande non livrée : le colis doit être récupéré et son retour confirmé."_s},
        {State::cancelled, u"cancelled"_s, State::cancelled,
         u"Livraison : Annulé. Commande annulée après récupération confirmée, ou avant sa prise. Aucun "
         u"remboursement ni dépôt n’est supposé."_s},
        // Chosen elsewhere (the dashboard): shown as the cancelled filter, with its description.
        {State::returned, u"cancelled"_s, State::cancelled,
         u"Livraison : Annulé. Commande annulée après récupération confirmée, ou avant sa prise. Aucun "
         u"remboursement ni dépôt n’est supposé."_s},
        {State::deposited, u"deposited"_s, State::deposited,
         u"Livraison : Déposé. Dépôt d’argent confirmé et soldes de livraison entièrement rapprochés."_s},
    };
    // The table must cover every supervision state, so adding a state fails here until a case is
    // written.
    ASSERT_EQ(std::size(cases), deliverySupervisionStates.size());
    for (const Case& c : cases) {
        const std::string name = deliverySupervisionStateName(c.state).toStdString();
        EXPECT_EQ(deliveryWorkflowFilterKey(c.state), c.key) << name;
        EXPECT_EQ(deliveryShownSupervisionState(c.state), c.shown) << name;
        EXPECT_EQ(deliveryWorkflowFilterTooltip(c.state), c.tooltip) << name;
    }
}

// The picker lists seven choices, leaving out onHold and returned. Each description comes from
// deliveryStatusDescription of its key, and none may be empty.
TEST(DeliveryWorkflowChoice, SevenChoicesInOrderWithoutOnHoldNorReturned) {
    const QList<DeliveryWorkflowChoice> choices = deliveryWorkflowChoices();
    const QList<DeliveryWorkflowChoice> expected = {
        {State::all, u"Tous les états"_s, u"all"_s, u"Toutes les livraisons accessibles de la boutique."_s},
        {State::awaitingPickup, u"À prendre"_s, u"planned"_s, deliveryStatusDescription(u"planned")},
        {State::inTransit, u"Attribué"_s, u"assigned"_s, deliveryStatusDescription(u"assigned")},
        {State::delivered, u"Livré"_s, u"delivered"_s, deliveryStatusDescription(u"delivered")},
        {State::deposited, u"Déposé"_s, u"deposited"_s, deliveryStatusDescription(u"deposited")},
        {State::failed, u"À récupérer"_s, u"recovery_pending"_s,
         deliveryStatusDescription(u"recovery_pending")},
        {State::cancelled, u"Annulé"_s, u"cancelled"_s, deliveryStatusDescription(u"cancelled")},
    };
    EXPECT_EQ(choices, expected);
    for (const DeliveryWorkflowChoice& choice : choices)
        EXPECT_FALSE(choice.description.isEmpty()) << choice.key.toStdString();
}

// Non-staff scopes get five chips led by "ready" and including "mine"; staff scopes get only all,
// assigned and unassigned.
TEST(DeliveryAssignmentChips, ValuesIconsAndTexts) {
    EXPECT_EQ(deliveryAssignmentChipValues(false),
              (QList{Assignment::ready, Assignment::all, Assignment::mine, Assignment::assigned,
                     Assignment::unassigned}));
    EXPECT_EQ(deliveryAssignmentChipValues(true),
              (QList{Assignment::all, Assignment::assigned, Assignment::unassigned}))
        << "a staff scope has no personal chips";

    struct Case {
        Assignment filter;
        QString icon;
        int count;
        QString text;
    };
    const Case cases[] = {
        {Assignment::ready, u"inbox"_s, 0, u"À prendre · 0"_s},
        {Assignment::all, u"list"_s, 12, u"Toutes · 12"_s},
        {Assignment::mine, u"person_pin"_s, 3, u"Affectées à moi · 3"_s},
        {Assignment::assigned, u"assignment_ind"_s, 1, u"Affectées · 1"_s},
        {Assignment::unassigned, u"person_add"_s, 1042, u"Non affectées · 1042"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deliveryAssignmentChipIcon(c.filter), c.icon);
        // Chip text is the label, " · ", then the count, with no grouping even at 1042.
        EXPECT_EQ(deliveryAssignmentChipText(c.filter, c.count), c.text);
    }
}

// Row d lacks courier_member_id, so it matches neither assigned nor unassigned but still counts
// under all.
TEST(DeliveryAssignmentChips, CountsTheShownRowsWithTheRules) {
    const Records rows = {
        json(R"({"delivery_id":"a","status":"planned","courier_member_id":null,"can_claim":true})"),
        json(R"({"delivery_id":"b","status":"in_transit","courier_member_id":"m1","is_mine":true})"),
        json(R"({"delivery_id":"c","status":"planned","courier_member_id":"m2"})"),
        json(R"({"delivery_id":"d","status":"planned"})"), // courier hidden: neither assigned nor not
        // Voided invoices are never shown, so they count for no chip, not even "Toutes".
        json(R"({"delivery_id":"v1","status":"planned","courier_member_id":null,"can_claim":true,
                 "invoice_voided":true})"),
        json(R"({"delivery_id":"v2","status":"assigned","courier_member_id":"m1","is_mine":true,
                 "invoice_voided":true})"),
    };
    const DeliveryAssignmentCounts counts = deliveryAssignmentCounts(DeliveryFeed(rows));

    // Expected counts are recomputed per filter from the non-voided rows with
    // matchesDeliveryAssignment, so the counts must agree with the list's own matching.
    for (const Assignment filter : deliveryAssignmentFilters) {
        int expected = 0;
        for (const Record& row : rows)
            if (!row.value(u"invoice_voided").toBool() && matchesDeliveryAssignment(row, filter))
                ++expected;
        // Counts are indexed by the filter's enum value.
        EXPECT_EQ(counts[std::size_t(filter)], expected)
            << deliveryAssignmentFilterName(filter).toStdString();
    }
    // Worked totals: ready a; all a, b, c, d; mine b; assigned b, c; unassigned a. Voided v1 and
    // v2 add nothing.
    EXPECT_EQ(counts, (DeliveryAssignmentCounts{1, 4, 1, 2, 1})) << "ready, all, mine, assigned, unassigned";
    // An empty feed gives zero for every chip.
    EXPECT_EQ(deliveryAssignmentCounts(DeliveryFeed()), DeliveryAssignmentCounts{});
}
