// The supervision screens' rules: courier lines and their counts, the roster's and the glance's texts.

#include "domain/balance/delivery_supervision.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Directory entry with a null avatar.
Record courier(const QString& id, const QString& label) {
    return Record{{u"membership_id"_s, id}, {u"label"_s, label}, {u"avatar_url"_s, QJsonValue::Null}};
}

// workflow_status is added only when given, so some rows are judged by their status alone.
Record order(const QJsonValue& courierId, const QString& status, const QString& workflow = {}) {
    Record row{{u"courier_member_id"_s, courierId}, {u"status"_s, status}};
    if (!workflow.isEmpty())
        row.insert(u"workflow_status"_s, workflow);
    return row;
}

} // namespace

TEST(DeliverySupervision, CourierLinesCountOrdersOnTheRoadCancelledAndOpen) {
    const Records couriers{courier(u"m1"_s, u"Jean"_s), courier(u"m2"_s, u"Aïcha"_s),
                           courier(u"m3"_s, u"Paul"_s)};
    const Records rows{
        order(u"m1"_s, u"in_transit"_s, u"assigned"_s),
        order(u"m1"_s, u"partially_delivered"_s),
        order(u"m1"_s, u"delivered"_s, u"deposited"_s),
        order(u"m1"_s, u"cancelled"_s),
        order(u"m2"_s, u"failed"_s, u"recovery_pending"_s), // open: its workflow is not finished
        order(u"m2"_s, u"delivered"_s),                     // no workflow: the status decides
        order(QJsonValue::Null, u"planned"_s),
        order(u"m9"_s, u"in_transit"_s), // not in the directory
    };
    // One line per directory courier, in directory order. Orders of the null courier and of m9,
    // who is not in the directory, count on no line.
    const QList<DeliveryCourierLine> lines = deliveryCourierLines(couriers, rows);
    ASSERT_EQ(lines.size(), 3);
    // For m1, in_transit and partially_delivered count as on the road, and these same two are the
    // open orders. The delivered/deposited and cancelled orders are closed.
    EXPECT_EQ(deliveryDashboardCourierText(lines[0]), u"4 commande(s) · 2 en livraison · 1 annulée(s)"_s);
    EXPECT_EQ(lines[0].open, 2);
    EXPECT_EQ(lines[1].orders, 2);
    // m2's failed order is open because its recovery is pending, while the delivered one without a
    // workflow is closed.
    EXPECT_EQ(lines[1].open, 1);
    EXPECT_EQ(deliveryDashboardCourierText(lines[2]), u"0 commande(s) · 0 en livraison · 0 annulée(s)"_s);
    // Zero open orders gives its own sentence rather than a count.
    EXPECT_EQ(deliveryRosterSubtitle(lines[2].open), u"Aucune commande en cours"_s);

    // A courier with several orders on the road counts once.
    EXPECT_EQ(deliveryCouriersOnTheRoad(rows), 2);
    // Above, the count is 2 for m1 and m9: a courier outside the directory still counts, and the
    // null courier's planned order does not.
    EXPECT_EQ(
        deliveryCouriersOnTheRoad(Records{order(u"m1"_s, u"in_transit"_s), order(u"m1"_s, u"in_transit"_s),
                                          order(u"m1"_s, u"in_transit"_s)}),
        1);
}

TEST(DeliverySupervision, PluralsAndTitles) {
    // The roster uses the singular only for 1. The glance writes "livreur" for 0 and 1, and adds
    // the staff part only when a count is given.
    EXPECT_EQ(deliveryRosterSubtitle(1), u"1 commande en cours"_s);
    EXPECT_EQ(deliveryRosterSubtitle(2), u"2 commandes en cours"_s);
    EXPECT_EQ(deliveryGlanceSubtitle(1, 0, std::nullopt), u"1 livreur · 0 en livraison"_s);
    EXPECT_EQ(deliveryGlanceSubtitle(0, 0, std::nullopt), u"0 livreur · 0 en livraison"_s);
    EXPECT_EQ(deliveryGlanceSubtitle(2, 1, 1), u"2 livreurs · 1 en livraison · 1 superviseur / manager"_s);
    EXPECT_EQ(deliveryGlanceSubtitle(3, 2, 2), u"3 livreurs · 2 en livraison · 2 superviseurs / manager"_s);

    // An unknown list drops the count in the roster title and shows an ellipsis in the active
    // title.
    EXPECT_EQ(deliveryRosterTitle(std::nullopt), u"Livreurs"_s);
    EXPECT_EQ(deliveryRosterTitle(Records{courier(u"m1"_s, u"A"_s)}), u"Livreurs · 1"_s);
    EXPECT_EQ(deliveryActiveCouriersTitle(std::nullopt), u"Livreurs actifs · …"_s);
    EXPECT_EQ(deliveryActiveCouriersTitle(Records{}), u"Livreurs actifs · 0"_s);

    // The workspace name is trimmed and falls back to the store name when empty. Without a scope
    // no name appears.
    EXPECT_EQ(
        deliveryRosterIntro(Record{{u"workspace_name"_s, u" Maison Ekwa "_s}, {u"store_name"_s, u"Akwa"_s}}),
        u"Équipe Pendrova « Livreurs » de Maison Ekwa : ajout automatique, sans invitation ni affectation."_s);
    EXPECT_EQ(deliveryRosterIntro(Record{{u"workspace_name"_s, u""_s}, {u"store_name"_s, u"Akwa"_s}}),
              u"Équipe Pendrova « Livreurs » de Akwa : ajout automatique, sans invitation ni affectation."_s);
    EXPECT_EQ(deliveryRosterIntro(std::nullopt),
              u"Équipe Pendrova « Livreurs » : ajout automatique, sans invitation ni affectation."_s);

    // An unknown list reads as loading or unavailable depending on the flag. An empty list
    // explains how to add couriers, and a non-empty list needs no text.
    EXPECT_EQ(deliveryRosterEmptyText(std::nullopt, true), u"Lecture des livreurs…"_s);
    EXPECT_EQ(deliveryRosterEmptyText(std::nullopt, false),
              u"Liste des livreurs indisponible. Réactualisez la boutique."_s);
    EXPECT_EQ(deliveryRosterEmptyText(Records{}, false),
              u"Aucun livreur actif. Ajoutez des membres à l’équipe « Livreurs » dans Pendrova."_s);
    EXPECT_EQ(deliveryRosterEmptyText(Records{courier(u"m1"_s, u"A"_s)}, false), std::nullopt);

    // Only the boolean true counts as active. The string "true" does not.
    EXPECT_EQ(deliveryActiveStaff(Records{Record{{u"active"_s, true}}, Record{{u"active"_s, u"true"_s}},
                                          Record{{u"active"_s, false}}}),
              1);
    // The search is trimmed and matches case-insensitively anywhere in the name.
    EXPECT_TRUE(deliveryCourierMatches(u"Aïcha Bello"_s, deliveryCourierSearch(u"  BEL "_s)));
    EXPECT_FALSE(deliveryCourierMatches(u"Jean"_s, deliveryCourierSearch(u"bel"_s)));
}
