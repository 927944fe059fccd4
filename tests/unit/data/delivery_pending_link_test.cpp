// The pending invoice link: read once, consumed in every case, good for ten minutes.

#include "data/delivery_pending_link.h"
#include "data/memory_preference_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives DeliveryPendingLink::take against an in-memory preference store holding a JSON record of
// a route and the time it was saved, with the clock pinned to now and the accepted host fixed.
// Each case checks both the link returned and that the record under key() is gone afterwards,
// whether or not the record was usable.
const QString host = u"links.example.test"_s;
const qint64 now = 1'750'000'000'000;
const QString workspace = u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s;
const QString store = u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s;

// Builds an https link on the accepted host; the query is appended untouched, so percent escapes
// reach the parser as written.
QString linkText(const QString& query) {
    return u"https://"_s + host + u"/?"_s + query;
}

// Serialises the stored record as compact JSON; route and at take any JSON value, so malformed
// shapes can be stored as well.
QString record(const QJsonValue& route, const QJsonValue& at) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{u"route"_s, route}, {u"at"_s, at}}).toJson(QJsonDocument::Compact));
}

// Builds a fresh reader for each call with the fixed clock, so a second take from the same store
// tests what the store still holds, not any state in a reader.
std::optional<DeliveryInvoiceLink> takeFrom(MemoryPreferenceStore& preferences) {
    return DeliveryPendingLink(
               &preferences, [] { return now; }, host)
        .take();
}

} // namespace

TEST(DeliveryPendingLinkTest, KeepsTenMinutesAndIsConsumedInEveryCase) {
    const QString route = linkText(u"workspace_id="_s + workspace + u"&store_id="_s + store +
                                   u"&invoice_number=FA%2F2024%20001"_s);
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool used;
    };
    // The window is inclusive at ten minutes: at now - 600 000 the link is used, at now - 600 001
    // it is not. A time even 1 ms ahead of the clock, a fractional or textual time, or a store_id
    // given without an invoice_number all yield nothing.
    const QList<Case> cases = {
        {"stored just now", record(route, double(now)), true},
        {"stored 600 000 ms ago", record(route, double(now - 600'000)), true},
        {"stored 600 001 ms ago", record(route, double(now - 600'001)), false},
        {"stored 1 ms in the future", record(route, double(now + 1)), false},
        {"time not an integer", record(route, double(now) - 0.5), false},
        {"time as text", record(route, QString::number(now)), false},
        {"time missing", record(route, QJsonValue()), false},
        {"route not a string", record(QJsonObject{{u"href"_s, route}}, double(now)), false},
        {"link on another host",
         record(QString(u"https://elsewhere.example/?workspace_id="_s + workspace), double(now)), false},
        {"link with a bad reference",
         record(linkText(QString(u"workspace_id="_s + workspace + u"&store_id="_s + store)), double(now)),
         false},
        {"not JSON", u"{route:"_s, false},
        {"JSON but not an object", u"[1,2]"_s, false},
        {"nothing stored", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferenceStore preferences;
        if (c.stored) {
            ASSERT_TRUE(preferences.setText(DeliveryPendingLink::key(), *c.stored));
        }
        const std::optional<DeliveryInvoiceLink> link = takeFrom(preferences);
        EXPECT_EQ(link.has_value(), c.used);
        EXPECT_FALSE(preferences.text(DeliveryPendingLink::key()).has_value()) << "the record is gone";
        if (link) {
            // The workspace id comes back lower-cased while the store id is compared as given, and
            // FA%2F2024%20001 is decoded to FA/2024 001.
            EXPECT_EQ(link->workspaceId(), workspace.toLower());
            EXPECT_EQ(link->storeId(), store);
            EXPECT_EQ(link->invoiceNumber(), u"FA/2024 001"_s);
        }
    }
}

TEST(DeliveryPendingLinkTest, WorkspaceOnlyLinkIsHeldInLowerCase) {
    MemoryPreferenceStore preferences;
    ASSERT_TRUE(preferences.setText(DeliveryPendingLink::key(),
                                    record(linkText(u"workspace_id="_s + workspace), double(now - 1000))));
    const std::optional<DeliveryInvoiceLink> link = takeFrom(preferences);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->workspaceId(), workspace.toLower());
    EXPECT_EQ(link->storeId(), std::nullopt);
    EXPECT_EQ(link->invoiceNumber(), std::nullopt);
    // The first take removed the record, so the second finds nothing.
    EXPECT_FALSE(takeFrom(preferences)) << "read once only";
}

TEST(DeliveryPendingLinkTest, UnusableStoreGivesNothing) {
    // A null store pointer gives no link rather than failing.
    EXPECT_FALSE(DeliveryPendingLink(
                     nullptr, [] { return now; }, host)
                     .take());

    // A store that refuses the removal still answers, once.
    MemoryPreferenceStore preferences;
    ASSERT_TRUE(preferences.setText(DeliveryPendingLink::key(),
                                    record(linkText(u"workspace_id="_s + workspace), double(now))));
    // With writes refused the record cannot be removed, yet this first take still returns the
    // link.
    preferences.setFailWrites(true);
    EXPECT_TRUE(takeFrom(preferences));
}
