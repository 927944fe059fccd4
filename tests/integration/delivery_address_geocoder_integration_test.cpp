// The address geocoder against the local backend's stand-in service and each of its faults.
#include "backend/http_client.h"
#include "backend_fixture.h"
#include "data/delivery_address_geocoder.h"
#include "task_runner.h"

#include <gtest/gtest.h>

using namespace backend_test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Builds a delivery record with a street, district, city and country, the same input for every
// case.
DeliveryMapDestination rueJoss() {
    const Record address{{u"street_line"_s, u"Rue Joss"_s},
                         {u"district"_s, u"Akwa"_s},
                         {u"city"_s, u"Douala"_s},
                         {u"country_code"_s, u"CM"_s}};
    return DeliveryMapDestination(Record{{u"delivery_id"_s, u"d"_s}, {u"destination"_s, address}});
}

} // namespace

TEST(DeliveryAddressGeocoderIntegration, EachAnswerOfTheStandInEndsAsThePartSays) {
    BackendFixture& backend = BackendFixture::instance();
    using Kind = DeliveryMapResolutionKind;
    // Pairs each mode the backend's geocoder can be switched to with the resolution kind the
    // product's geocoder must end with.
    struct Case {
        const char* mode;
        Kind kind;
    };
    // Short deadlines here (the product waits 10 s + 10 s); the slow answers stall for 1.5 s.
    const Case cases[] = {
        {"normal", Kind::geocoded},        {"near_duplicate", Kind::geocoded},
        {"other_country", Kind::geocoded}, {"ambiguous", Kind::ambiguous},
        {"not_json", Kind::unavailable},   {"oversized", Kind::unavailable},
        {"slow_head", Kind::unavailable},  {"slow_body", Kind::unavailable},
        {"status_403", Kind::unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode is set through the admin route. A delay of 1 500 ms exceeds both 500 ms limits
        // below, so the slow_head and slow_body cases end as unavailable.
        ASSERT_EQ(backend
                      .admin(u"/test/v1/geocoder"_s,
                             QJsonObject{{u"mode"_s, QString::fromLatin1(c.mode)}, {u"delay_ms"_s, 1500}})
                      .status,
                  200);
        DeliveryAddressGeocoder::Settings settings;
        settings.base = QUrl(backend.url());
        settings.headLimit = 500ms;
        settings.bodyLimit = 500ms;
        // A new geocoder with its own HTTP client is built each time, so nothing carries over from
        // one mode to the next.
        DeliveryAddressGeocoder geocoder(std::make_unique<HttpClient>(), settings);
        EXPECT_EQ(valueOf(run(geocoder.resolve(rueJoss(), {}), 20000)).kind, c.kind);
    }
    // The backend is switched back to normal so that later tests get the default answer. This line
    // does not run if an ASSERT above stops the test.
    backend.admin(u"/test/v1/geocoder"_s, QJsonObject{{u"mode"_s, u"normal"_s}});
}
