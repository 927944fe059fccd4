/*
 * Checks how the delivery address geocoder turns a delivery row into a map position: supplied
 * coordinates first, then cached answers, then one network search per distinct address. Each test
 * builds a Fixture whose scripted HTTP client answers by exact URL and whose fake clock moves only
 * when the geocoder waits or the test advances it. This lets the pacing between searches and the
 * one-day block after a refusal be tested without real time passing. Most tests run one lookup at
 * a time through resolve; the pacing test starts a hundred with start and spins until the last one
 * ends.
 */
#include "data/delivery_address_geocoder.h"
#include "scripted_http_client.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using Kind = DeliveryMapResolutionKind;

// A clock that only moves when the geocoder waits (or the test says so).
struct FakeClock {
    qint64 now = 1'000'000;
    // Every pause length the geocoder asks for, in milliseconds and in order.
    QList<qint64> waits;
};

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Ownership passes to the geocoder in the constructor; after close() the test reads counts
    // through the geocoder, not through this pointer.
    ScriptedHttpClient* http = new ScriptedHttpClient;
    std::unique_ptr<DeliveryAddressGeocoder> geocoder;

    Fixture() {
        DeliveryAddressGeocoder::Settings settings;
        settings.base = QUrl(u"https://geo.test/prefix"_s);
        settings.userAgent = "Trevando/0.4.2 (+https://web.test)";
        // Each lambda holds its own shared_ptr to the clock, so the clock lives as long as the
        // geocoder keeps them.
        settings.now = [clock = clock] { return clock->now; };
        // Returns at once but moves the clock forward, so a one-second pause costs no real time
        // and shows up in waits.
        settings.wait = [clock = clock](std::chrono::milliseconds length) -> QCoro::Task<> {
            clock->waits.append(length.count());
            clock->now += length.count();
            co_return;
        };
        geocoder = std::make_unique<DeliveryAddressGeocoder>(std::unique_ptr<HttpClient>(http), settings);
    }

    // The exact URL the geocoder must build: the base path plus /api/, then q, limit 3 and lang fr
    // in that order. Answers are keyed on it, so any other URL gets no scripted answer.
    static QUrl urlFor(const QString& query) {
        QUrl url(u"https://geo.test/prefix/api/"_s);
        QUrlQuery parameters;
        parameters.addQueryItem(u"q"_s, query);
        parameters.addQueryItem(u"limit"_s, u"3"_s);
        parameters.addQueryItem(u"lang"_s, u"fr"_s);
        url.setQuery(parameters);
        return url;
    }
    void answer(const QString& query, int status, const QByteArray& body) {
        http->answers.insert(urlFor(query), {.status = status, .body = body});
    }
    DeliveryMapResolution resolve(const DeliveryMapDestination& destination,
                                  std::function<bool()> wanted = {}) {
        // Runs one lookup to its end, failing the test if it throws or does not end within run's
        // limit.
        return valueOf(run(geocoder->resolve(destination, std::move(wanted))));
    }
};

// delivery_id is the bare street, and the street line is street plus extra, so a test can append
// personal data to the line.
DeliveryMapDestination at(const QString& street, const QString& extra = {}) {
    Record address;
    address.insert(u"street_line"_s, QString(street + extra));
    address.insert(u"city"_s, u"Douala"_s);
    address.insert(u"country_code"_s, u"CM"_s);
    Record row;
    row.insert(u"delivery_id"_s, street);
    row.insert(u"destination"_s, address);
    return DeliveryMapDestination(row);
}

// One result whose coordinates are [longitude, latitude], so it resolves to latitude 4.04,
// longitude 9.69.
const QByteArray kOnePoint =
    R"({"features":[{"geometry":{"coordinates":[9.69,4.04]},"properties":{"countrycode":"CM","city":"Douala"}}]})";

} // namespace

// Three resolutions cost one request. Supplied coordinates need none, an out-of-range latitude
// falls back to a search, and a destination with only the city "ab" is missing without a search.
TEST(DeliveryAddressGeocoder, ResolvesInOrderSuppliedShortCachedThenSearched) {
    Fixture f;
    f.answer(u"Rue Joss, Douala, CM"_s, 200, kOnePoint);

    Record supplied{
        {u"street_line"_s, u"Rue Joss"_s}, {u"latitude"_s, u"4.05"_s}, {u"longitude"_s, u"9.7"_s}};
    // The strings "4.05" and "9.7" are accepted as coordinates and returned unchanged.
    EXPECT_EQ(f.resolve(DeliveryMapDestination(Record{{u"destination"_s, supplied}})),
              DeliveryMapResolution::located(Kind::supplied, {4.05, 9.7}));
    // A latitude of 95 is no coordinate: the address is searched instead.
    supplied.insert(u"latitude"_s, 95);
    supplied.insert(u"city"_s, u"Douala"_s);
    supplied.insert(u"country_code"_s, u"CM"_s);
    // This is the one search: q is street, city and country joined by ", ", i.e. "Rue Joss,
    // Douala, CM".
    EXPECT_EQ(f.resolve(DeliveryMapDestination(Record{{u"destination"_s, supplied}})).kind, Kind::geocoded);
    EXPECT_EQ(
        f.resolve(DeliveryMapDestination(Record{{u"destination"_s, Record{{u"city"_s, u"ab"_s}}}})).kind,
        Kind::missing);
    ASSERT_EQ(f.http->requests.size(), 1);

    // Ten destinations at the same address: the answer above serves them all.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(f.resolve(at(u"Rue Joss"_s)), DeliveryMapResolution::located(Kind::geocoded, {4.04, 9.69}));
    // Still one request: all ten lookups were served from the answer cached by the search above.
    EXPECT_EQ(f.http->requests.size(), 1);

    // Only the search query leaves the computer, with the service's headers.
    const HttpRequest& sent = f.http->requests.first();
    EXPECT_EQ(sent.url, Fixture::urlFor(u"Rue Joss, Douala, CM"_s));
    QList<HttpHeader> expected{{"Accept", "application/json"},
                               {"User-Agent", "Trevando/0.4.2 (+https://web.test)"}};
    EXPECT_EQ(sent.headers, expected);
    // The same 10 s limit applies to headers and to the body, with at most 200000 body bytes; the
    // 200001-byte answer in the failure test is one byte over.
    EXPECT_EQ(sent.headTimeout, 10s);
    EXPECT_EQ(sent.bodyTimeout, 10s);
    EXPECT_EQ(sent.maxBodyBytes, 200000);
}

TEST(DeliveryAddressGeocoder, PersonalDataIsRemovedFromTheQuery) {
    Fixture f;
    const QString query = u"Rue Joss , , Douala, CM"_s;
    f.answer(query, 200, kOnePoint);
    // The email and phone appended to the street line must not reach the service; only the emptied
    // pieces are left in the query.
    EXPECT_EQ(f.resolve(at(u"Rue Joss"_s, u" jean@example.test, +237 699 12 34 56"_s)).kind, Kind::geocoded);
    ASSERT_EQ(f.http->requests.size(), 1);
    EXPECT_EQ(QUrlQuery(f.http->requests.first().url).queryItemValue(u"q"_s, QUrl::FullyDecoded), query);
}

// Each failure must give unavailable: status 500, a body that is not JSON, a JSON array, a body
// one byte over the limit, and a URL with no scripted answer.
TEST(DeliveryAddressGeocoder, FailuresAreUnavailableNeverCachedAndNeverBlockTheNext) {
    Fixture f;
    f.answer(u"Rue A, Douala, CM"_s, 500, "{}");
    f.answer(u"Rue B, Douala, CM"_s, 200, "<html>");
    f.answer(u"Rue C, Douala, CM"_s, 200, R"([1,2])");
    f.answer(u"Rue D, Douala, CM"_s, 200, QByteArray(200001, ' '));
    f.answer(u"Rue F, Douala, CM"_s, 200, kOnePoint);
    // Rue E has no answer: a network error.
    for (const QString& street : {u"Rue A"_s, u"Rue B"_s, u"Rue C"_s, u"Rue D"_s, u"Rue E"_s}) {
        SCOPED_TRACE(street.toStdString());
        EXPECT_EQ(f.resolve(at(street)).kind, Kind::unavailable);
    }
    // A working address right after the failures still resolves, so no failure leaves a blocking
    // state behind.
    EXPECT_EQ(f.resolve(at(u"Rue F"_s)).kind, Kind::geocoded);
    // Nothing failed was cached: asking again asks the service again.
    const qsizetype before = f.http->requests.size();
    EXPECT_EQ(f.resolve(at(u"Rue A"_s)).kind, Kind::unavailable);
    // Exactly one new request shows the failed answer for Rue A was not cached.
    EXPECT_EQ(f.http->requests.size(), before + 1);
}

// A 403 or 429 refusal stops new searches: 23 hours later Rue C is still refused without a
// request, while an hour after that it is searched again.
TEST(DeliveryAddressGeocoder, ARefusalBlocksUncachedLookupsForADay) {
    for (const int status : {403, 429}) {
        SCOPED_TRACE(status);
        Fixture f;
        f.answer(u"Rue A, Douala, CM"_s, 200, kOnePoint);
        f.answer(u"Rue B, Douala, CM"_s, status, "{}");
        f.answer(u"Rue C, Douala, CM"_s, 200, kOnePoint);
        EXPECT_EQ(f.resolve(at(u"Rue A"_s)).kind, Kind::geocoded);
        EXPECT_EQ(f.resolve(at(u"Rue B"_s)).kind, Kind::unavailable);
        f.clock->now += 23 * 3600 * 1000;
        EXPECT_EQ(f.resolve(at(u"Rue C"_s)).kind, Kind::unavailable);
        EXPECT_EQ(f.resolve(at(u"Rue A"_s)).kind, Kind::geocoded); // cached answers still come
        // Two requests, for Rue A and Rue B: the blocked Rue C and the cached Rue A added none.
        EXPECT_EQ(f.http->requests.size(), 2);
        f.clock->now += 3600 * 1000;
        EXPECT_EQ(f.resolve(at(u"Rue C"_s)).kind, Kind::geocoded);
        EXPECT_EQ(f.http->requests.size(), 3);
    }
}

// A hundred lookups started at once are sent one at a time in call order, with a 1000 ms pause
// before each one except the first, hence 99 waits.
TEST(DeliveryAddressGeocoder, HundredLookupsAreSerialAndASecondApart) {
    Fixture f;
    QList<std::shared_ptr<Outcome<DeliveryMapResolution>>> outcomes;
    for (int i = 0; i < 100; ++i) {
        const QString street = u"Rue %1"_s.arg(i);
        f.answer(street + u", Douala, CM"_s, 200, kOnePoint);
        outcomes.append(start(f.geocoder->resolve(at(street), {})));
    }
    // All queued at once; they run one after another, in call order.
    ASSERT_TRUE(spinUntil([&] { return outcomes.last()->done; }));
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(outcomes[i]->done);
        EXPECT_EQ(outcomes[i]->value->kind, Kind::geocoded);
        EXPECT_EQ(QUrlQuery(f.http->requests[i].url).queryItemValue(u"q"_s), u"Rue %1, Douala, CM"_s.arg(i));
    }
    EXPECT_EQ(f.clock->waits.size(), 99);
    EXPECT_EQ(f.clock->waits, QList<qint64>(99, 1000));
}

TEST(DeliveryAddressGeocoder, AnswersNobodyWantsAreNotSearchedNorCached) {
    Fixture f;
    f.answer(u"Rue A, Douala, CM"_s, 200, kOnePoint);
    f.answer(u"Rue B, Douala, CM"_s, 200, kOnePoint);
    // A lookup unwanted from the start sends nothing and answers unavailable; the next resolve of
    // Rue A still searches, so nothing was cached either.
    EXPECT_EQ(f.resolve(at(u"Rue A"_s), [] { return false; }).kind, Kind::unavailable);
    EXPECT_TRUE(f.http->requests.isEmpty());

    // Still wanted when asked, no longer after the pause: no request.
    EXPECT_EQ(f.resolve(at(u"Rue A"_s)).kind, Kind::geocoded);
    bool wanted = true;
    // Rue A's search just before makes this lookup pause first. The predicate says true once and
    // false after that, so Rue B is dropped after the pause and requests stays at 1.
    auto first = start(f.geocoder->resolve(at(u"Rue B"_s), [&] {
        const bool answer = wanted;
        wanted = false; // the second check, after the pause, fails
        return answer;
    }));
    ASSERT_TRUE(spinUntil([&] { return first->done; }));
    EXPECT_EQ(first->value->kind, Kind::unavailable);
    EXPECT_EQ(f.http->requests.size(), 1);

    // Closed: the cache is gone and nothing more is asked.
    f.geocoder->close(); // the client goes with it
    // Rue A was found before, yet after close it is unavailable and no request is added; the count
    // is read through the geocoder because the client went with it.
    EXPECT_EQ(f.resolve(at(u"Rue A"_s)).kind, Kind::unavailable);
    EXPECT_EQ(f.geocoder->requestCount(), 1);
}
