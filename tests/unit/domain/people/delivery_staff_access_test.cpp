// The staff access rules: the access dialog's first values and what it may confirm, what a save sends
// as receive_cash, the member card's lines and the invitation labels.

#include "domain/people/delivery_staff_access.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Record row(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

constexpr auto manager = DeliveryStaffRole::manager;
constexpr auto supervisor = DeliveryStaffRole::supervisor;

} // namespace

TEST(DeliveryStaffAccess, InitialValuesOfTheDialog) {
    struct Case {
        const char* member;
        DeliveryStaffAccessForm form;
    };
    const Case cases[] = {
        // Active: the access's own role first, its cash right kept.
        {R"({"active":true,"role_key":"manager","team_role_key":"supervisor","can_receive_cash":true})",
         {true, manager, true}},
        {R"({"active":true,"role_key":null,"team_role_key":"manager","can_receive_cash":true})",
         {true, manager, true}},
        // Inactive: the team's role first, and never any cash right.
        {R"({"active":false,"role_key":"supervisor","team_role_key":"manager","can_receive_cash":true})",
         {false, manager, false}},
        {R"({"active":false,"role_key":"manager","team_role_key":"owner"})", {false, manager, false}},
        // Neither known: Supervisor; "active" counts only as JSON true.
        {R"({"active":"true","role_key":"boss","team_role_key":null})", {false, supervisor, false}},
        // A Supervisor's stored cash flag does not carry into the form.
        {R"({"active":true,"role_key":"supervisor","can_receive_cash":true})", {true, supervisor, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deliveryStaffAccessInitial(row(c.member)), c.form) << c.member;
}

TEST(DeliveryStaffAccess, WhatConfirmAllowsAndAnswers) {
    struct Case {
        const char* member;
        DeliveryStaffAccessForm form;
        bool confirmable;
        bool switchable;
    };
    const Case cases[] = {
        // A Supervisor-team member cannot be made Manager, only Supervisor.
        {R"({"eligible":true,"team_role_key":"supervisor"})", {true, manager, false}, false, true},
        {R"({"eligible":true,"team_role_key":"supervisor"})", {true, supervisor, false}, true, true},
        // No longer eligible: the access can still be turned off and withdrawn, not granted.
        {R"({"eligible":false,"active":true,"team_role_key":"manager"})",
         {false, manager, false},
         true,
         false},
        {R"({"eligible":false,"active":true,"team_role_key":"manager"})",
         {true, manager, false},
         false,
         true},
        // Without a team role nothing can be granted.
        {R"({"eligible":true,"team_role_key":null})", {true, supervisor, false}, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deliveryStaffAccessConfirmable(row(c.member), c.form), c.confirmable) << c.member;
        EXPECT_EQ(deliveryStaffAccessSwitchable(row(c.member), c.form), c.switchable) << c.member;
    }

    // Receive cash survives only as an enabled Manager; choosing another role clears it for good.
    DeliveryStaffAccessForm form{true, manager, true};
    EXPECT_EQ(deliveryStaffAccessChange(form), (DeliveryStaffAccessChange{manager, true, true}));
    form = deliveryStaffAccessWithRole(form, supervisor);
    form = deliveryStaffAccessWithRole(form, manager);
    EXPECT_FALSE(form.receiveCash);
    EXPECT_EQ(deliveryStaffAccessChange({false, manager, true}),
              (DeliveryStaffAccessChange{manager, false, false}));
    EXPECT_EQ(deliveryStaffAccessChange({true, supervisor, true}),
              (DeliveryStaffAccessChange{supervisor, false, true}));
    EXPECT_TRUE(deliveryStaffReceivesCash({manager, true, true}));
    EXPECT_FALSE(deliveryStaffReceivesCash({supervisor, true, true}));
    EXPECT_FALSE(deliveryStaffReceivesCash({manager, true, false}));
}

TEST(DeliveryStaffAccess, MemberCardLines) {
    struct Case {
        const char* member;
        DeliveryStaffMemberLines lines;
    };
    const Case cases[] = {
        {R"({"label":"Marc Fotso","active":false,"eligible":true,"team_role_key":"manager"})",
         {u"Marc Fotso"_s, u"Manager · Boutique non attribuée"_s, std::nullopt, u"Attribuer cette boutique"_s,
          false, true}},
        {R"({"label":"Samuel","active":true,"eligible":true,"role_key":"manager","can_receive_cash":true})",
         {u"Samuel"_s, u"Manager · Accès actif ici"_s, u"Réception des dépôts autorisée"_s,
          u"Configurer cet accès"_s, true, true}},
        {R"({"label":"Sam","active":true,"role_key":"manager","can_receive_cash":false})",
         {u"Sam"_s, u"Manager · Accès actif ici"_s, u"Aucune réception de dépôt autorisée"_s,
          u"Configurer cet accès"_s, true, true}},
        // A Supervisor's access reads as receiving deposits, whatever the flag says.
        {R"({"label":"Inès","active":true,"role_key":"supervisor","team_role_key":"manager"})",
         {u"Inès"_s, u"Superviseur · Accès actif ici"_s, u"Réception des dépôts autorisée"_s,
          u"Configurer cet accès"_s, true, true}},
        {R"({"label":null,"active":false,"eligible":false,"role_key":"x","team_role_key":null})",
         {u"Membre actif"_s, u"Équipe à vérifier · Boutique non attribuée"_s, std::nullopt,
          u"Attribuer cette boutique"_s, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deliveryStaffMemberLines(row(c.member)), c.lines) << c.member;
}

TEST(DeliveryStaffAccess, InvitationLines) {
    struct Case {
        const char* invitation;
        const char16_t* line;
        bool revocable;
    };
    const Case cases[] = {
        {R"({"role_key":"supervisor","status":"active"})", u"Superviseur · En attente", true},
        {R"({"role_key":"manager","status":"accepted"})", u"Manager · Acceptée", false},
        {R"({"role_key":"manager","status":"revoked"})", u"Manager · Révoquée", false},
        {R"({"role_key":"supervisor","status":"expired"})", u"Superviseur · Expirée", false},
        {R"({"role_key":"courier","status":"pending"})", u"Rôle à vérifier · À vérifier", false},
        {R"({"status":null})", u"Rôle à vérifier · À vérifier", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deliveryStaffInvitationLine(row(c.invitation)), QString::fromUtf16(c.line)) << c.invitation;
        EXPECT_EQ(deliveryStaffInvitationRevocable(row(c.invitation)), c.revocable) << c.invitation;
    }
}
