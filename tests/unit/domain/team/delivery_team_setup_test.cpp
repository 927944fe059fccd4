/*
 * Reads a shop's delivery setup from a JSON answer with readDeliverySetup and checks the small
 * helpers that build the terms request, the owner-courier card and per-shop storage keys. A
 * missing or null "settings" gives an empty setup with revision -1, while a malformed answer
 * throws TypeError. The other helpers are pure functions of their arguments.
 */
#include "domain/records/format_error.h"
#include "domain/team/delivery_team_setup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Any text that is not an object becomes an array; every text used here is one or the other.
QJsonValue json(const char* text) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

} // namespace

TEST(DeliveryTeamSetup, ReadsTheSettingsTheTermsAndTheWaitingCount) {
    // "enabled" becomes admission and destination_mode "manual" becomes manualTerms. Each rate's
    // text joins its label, service level and currency with " · ". The numeric waiting count 3
    // comes back as the text "3".
    const DeliverySetup setup = readDeliverySetup(json(R"({
        "settings": {"rate_id": "r2", "enabled": true, "destination_mode": "manual", "revision": 7},
        "rates": [{"id": "r1", "label": "Akwa", "service_level": "standard", "currency_code": "XAF"},
                  {"id": "r2", "label": "Bonanjo", "service_level": "pickup", "currency_code": "XAF"}],
        "waiting_address": 3})"));
    EXPECT_TRUE(setup.hasSettings);
    EXPECT_EQ(setup.rateId, u"r2"_s);
    EXPECT_TRUE(setup.admission);
    EXPECT_TRUE(setup.manualTerms);
    EXPECT_EQ(setup.revision, 7);
    ASSERT_EQ(setup.rates.size(), 2);
    EXPECT_EQ(setup.rates[1], (DeliveryRateOption{u"r2"_s, u"Bonanjo · pickup · XAF"_s}));
    EXPECT_EQ(setup.waitingAddress, u"3"_s);
}

TEST(DeliveryTeamSetup, AShopWithoutSettingsSavesWithRevisionMinusOneAndNoChosenTerms) {
    // An explicit null and an absent "settings" give the same empty setup.
    for (const char* answer : {R"({"settings": null, "rates": []})", R"({})"}) {
        const DeliverySetup setup = readDeliverySetup(json(answer));
        EXPECT_FALSE(setup.hasSettings) << answer;
        EXPECT_EQ(setup.revision, -1) << answer;
        EXPECT_FALSE(setup.rateId.has_value()) << answer;
        EXPECT_FALSE(setup.admission) << answer;
        EXPECT_FALSE(setup.manualTerms) << answer;
        EXPECT_TRUE(setup.rates.isEmpty()) << answer;
    }
    // Settings in "auto" mode with no terms chosen.
    const DeliverySetup automatic = readDeliverySetup(json(
        R"({"settings": {"rate_id": null, "enabled": false, "destination_mode": "auto", "revision": 2}})"));
    EXPECT_TRUE(automatic.hasSettings);
    EXPECT_FALSE(automatic.rateId.has_value());
    EXPECT_FALSE(automatic.manualTerms);
    EXPECT_EQ(automatic.revision, 2);
}

TEST(DeliveryTeamSetup, AnAnswerOfTheWrongShapeIsRefused) {
    // Refused shapes include a top-level array, non-object settings, settings missing their other
    // fields, rates that are not a list, and rate elements that are not objects or lack an id.
    for (const char* answer : {R"([])", R"({"settings": 3})", R"({"settings": {"enabled": true}})",
                               R"({"rates": {}})", R"({"rates": [1]})", R"({"rates": [{"label": "x"}]})"}) {
        EXPECT_THROW(readDeliverySetup(json(answer)), TypeError) << answer;
    }
    EXPECT_THROW(readDeliverySetup(QJsonValue(u"x"_s)), TypeError);
}

TEST(DeliveryTeamSetup, TermsAreSentTrimmedWithTheCountryInUpperCase) {
    // Each field is trimmed and the country is also upper-cased, so " cm" becomes "CM"; the mode
    // is passed through.
    EXPECT_EQ(deliveryTermsRequest(u"  Akwa nord "_s, u" cm"_s, u" Douala "_s, u"pickup"_s),
              (DeliveryTermsRequest{u"Akwa nord"_s, u"CM"_s, u"Douala"_s, u"pickup"_s}));
}

TEST(DeliveryTeamSetup, OwnerCourierCardLines) {
    // Active when either flag is set.
    EXPECT_FALSE(ownerCourierActive(false, false));
    EXPECT_TRUE(ownerCourierActive(true, false));
    EXPECT_TRUE(ownerCourierActive(false, true));
    EXPECT_EQ(ownerCourierSubtitle(false, {}),
              u"Livrez vous-même avec votre compte existant, sans deuxième compte."_s);
    EXPECT_EQ(ownerCourierSubtitle(true, {}),
              u"Actif : vous pouvez prendre des commandes avec votre compte de propriétaire."_s);
    // A non-empty message replaces the standard subtitle.
    EXPECT_EQ(ownerCourierSubtitle(true, u"Affectation refusée."_s), u"Affectation refusée."_s);
}

TEST(DeliveryTeamSetup, KeysPerShop) {
    // The scroll key is "team:" + workspace + ":" + shop, the fold key inserts the section after
    // "team-", and the content key puts the section first followed by "-".
    EXPECT_EQ(deliveryTeamScrollKey(u"w"_s, u"s"_s), u"team:w:s"_s);
    EXPECT_EQ(deliveryTeamFoldKey(u"staff"_s, u"w"_s, u"s"_s), u"team-staff:w:s"_s);
    EXPECT_EQ(deliveryTeamContentKey(u"settings"_s, u"w"_s, u"s"_s), u"settings-w:s"_s);
}
