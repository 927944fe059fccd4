/*
 * Turns a delivery destination into a map position by asking a geocoding HTTP service, with a
 * queue, pacing, blocking and a cache all kept in a shared State. Each resolve() first awaits a
 * Turn, which either takes the free queue at once or parks the coroutine in call order. resolveOne
 * then answers from the supplied point, a too-short query, the cache, or one paced request, and
 * resolve() hands the turn on with passTurn(). Because running resolutions share the State,
 * close() or destruction only marks it closed and drops the client, and later steps answer
 * unavailable.
 */
#include "data/delivery_address_geocoder.h"

#include "backend/http_client.h"
#include "domain/links/public_web_address.h"
#include "domain/map/delivery_address_search.h"
#include "domain/map/delivery_map_filters.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QUrlQuery>
#include <coroutine>
#include <deque>

using namespace Qt::StringLiterals;

// Held through shared_ptr by the geocoder and by every running resolve(), so the queue, cache and
// pacing survive the geocoder's destruction; the HTTP head callback holds it only weakly.
struct DeliveryAddressGeocoder::State {
    std::unique_ptr<HttpClient> client;
    Settings settings;
    // Answers keyed by the exact search query text; only parsed answers obtained while still
    // wanted are inserted.
    QHash<QString, DeliveryMapResolution> cache;
    // Clock reading taken just before the last request was sent; empty until the first one, so the
    // first search never waits.
    std::optional<qint64> lastRequest;
    // Clock value before which searches answer unavailable without sending, set by a 403 or 429
    // status line.
    std::optional<qint64> blockedUntil;
    bool closed = false;
    int requests = 0;
    // The queue: whether a resolution runs, and the ones waiting for their turn, in call order.
    bool running = false;
    std::deque<std::coroutine_handle<>> waiting;
    QObject context; // resumptions are posted on it, never run inside the previous resolution

    // Suspends until it is the caller's turn.
    struct Turn {
        State* state;
        // When no resolution runs, the caller takes the turn without suspending; otherwise it is
        // appended to waiting and resumed later by passTurn().
        bool await_ready() noexcept {
            if (state->running)
                return false;
            state->running = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    // Called once by each resolution that holds the turn. With someone waiting, running stays true
    // and the turn goes straight to the first waiter, so a caller arriving before that resumption
    // still queues behind it.
    void passTurn() {
        if (waiting.empty()) {
            running = false;
            return;
        }
        const std::coroutine_handle<> next = waiting.front();
        waiting.pop_front();
        // Being queued, the resumption runs only when control is back in the event loop, after the
        // ending resolution has returned its result.
        QMetaObject::invokeMethod(
            &context, [next] { next.resume(); }, Qt::QueuedConnection);
    }
};

namespace {

DeliveryMapResolution unavailable() {
    return DeliveryMapResolution::without(DeliveryMapResolutionKind::unavailable);
}

// Monotonic milliseconds counted from the first call, since the timer starts when the static is
// first initialised; its values are only compared with one another.
qint64 steadyMilliseconds() {
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

// One resolution, from the supplied point to the cache; runs only in its turn.
QCoro::Task<DeliveryMapResolution> resolveOne(std::shared_ptr<DeliveryAddressGeocoder::State> state,
                                              DeliveryMapDestination destination,
                                              std::function<bool()> stillWanted);

} // namespace

DeliveryAddressGeocoder::DeliveryAddressGeocoder(std::unique_ptr<HttpClient> client, Settings settings)
    : m_state(std::make_shared<State>()) {
    // A missing clock, wait or user agent falls back to the real one, so a caller may inject only
    // what it controls.
    if (!settings.now)
        settings.now = steadyMilliseconds;
    if (!settings.wait)
        settings.wait = [](std::chrono::milliseconds length) -> QCoro::Task<> {
            co_await QCoro::sleepFor(length);
        };
    if (settings.userAgent.isEmpty())
        settings.userAgent = defaultUserAgent();
    m_state->client = std::move(client);
    m_state->settings = std::move(settings);
}

DeliveryAddressGeocoder::~DeliveryAddressGeocoder() {
    close();
}

QByteArray DeliveryAddressGeocoder::defaultUserAgent() {
    return "Trevando/0.4.2 (+https://" + publicWebHost().toUtf8() + ")";
}

void DeliveryAddressGeocoder::close() {
    m_state->closed = true;
    m_state->cache.clear();
    // A request in flight ends with a network error; the client goes once it has.
    if (m_state->client)
        m_state->client.release()->deleteLater();
}

bool DeliveryAddressGeocoder::isClosed() const {
    return m_state->closed;
}

int DeliveryAddressGeocoder::requestCount() const {
    return m_state->requests;
}

QCoro::Task<DeliveryMapResolution> DeliveryAddressGeocoder::resolve(DeliveryMapDestination destination,
                                                                    std::function<bool()> stillWanted) {
    const std::shared_ptr<State> state = m_state; // the queue outlives the geocoder while it runs
    // Suspends here until every earlier resolve() has passed its turn.
    co_await State::Turn{state.get()};
    DeliveryMapResolution result = unavailable();
    // Any exception of the resolution becomes unavailable, so passTurn() below is reached after a
    // failed search too and the queue does not stall behind it.
    try {
        result = co_await resolveOne(state, std::move(destination), std::move(stillWanted));
    } catch (...) {
        result = unavailable();
    }
    state->passTurn();
    co_return result;
}

namespace {

QCoro::Task<DeliveryMapResolution> resolveOne(std::shared_ptr<DeliveryAddressGeocoder::State> state,
                                              DeliveryMapDestination destination,
                                              std::function<bool()> stillWanted) {
    // A destination that already carries a point costs no request and is not cached.
    if (destination.suppliedPoint())
        co_return DeliveryMapResolution::located(DeliveryMapResolutionKind::supplied,
                                                 *destination.suppliedPoint());
    const QString query = destination.searchQuery();
    // Queries of fewer than three characters, such as "ab", are reported as missing rather than
    // searched.
    if (query.size() < 3)
        co_return DeliveryMapResolution::without(DeliveryMapResolutionKind::missing);
    if (const auto cached = state->cache.constFind(query); cached != state->cache.constEnd())
        co_return *cached;
    const auto& settings = state->settings;
    // Checked again after every suspension, since the geocoder may have closed or the caller lost
    // interest meanwhile.
    const auto wanted = [&] { return !state->closed && (!stillWanted || stillWanted()); };
    if (!wanted() || (state->blockedUntil && *state->blockedUntil > settings.now()))
        co_return unavailable();

    // Pacing example: pause 1000 ms, last request at 5000, now 5400, so since is 400 and the wait
    // lasts 600 ms.
    if (state->lastRequest) {
        const qint64 since = settings.now() - *state->lastRequest;
        if (since < settings.pause.count()) {
            const std::chrono::milliseconds rest(settings.pause.count() - since);
            co_await settings.wait(rest);
        }
        if (!wanted())
            co_return unavailable();
    }
    // Stamped before the client check and the send, so even a search that fails still spaces out
    // the next one.
    state->lastRequest = settings.now();

    HttpRequest request;
    request.url = deliveryMapUrlWithPath(settings.base, u"/api/");
    QUrlQuery parameters;
    parameters.addQueryItem(u"q"_s, query);
    parameters.addQueryItem(u"limit"_s, u"3"_s);
    parameters.addQueryItem(u"lang"_s, u"fr"_s);
    request.url.setQuery(parameters);
    request.header("Accept", "application/json");
    request.header("User-Agent", settings.userAgent);
    request.headTimeout = settings.headLimit;
    request.bodyTimeout = settings.bodyLimit;
    request.timeout = settings.headLimit + settings.bodyLimit;
    request.maxBodyBytes = settings.maxBodyBytes;
    // A refusal blocks from its status line, whatever happens to its body afterwards.
    std::weak_ptr<DeliveryAddressGeocoder::State> weak = state;
    // The callback holds the state weakly, so a request kept by the client keeps nothing alive. A
    // 429 seen at 10000 with the default one-day blockFor sets blockedUntil to 86410000, and every
    // search before then answers unavailable.
    request.onHead = [weak](int status) {
        if (const auto alive = weak.lock(); alive && (status == 403 || status == 429))
            alive->blockedUntil = alive->settings.now() + alive->settings.blockFor.count();
    };
    // A closed geocoder has released its client; nothing is sent and requests is not counted.
    if (!state->client)
        co_return unavailable();
    ++state->requests;
    QCoro::Task<HttpResponse> sending = state->client->send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    if (response.status != 200)
        co_return unavailable();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return unavailable();
    const DeliveryMapResolution answer =
        deliveryAddressResolution(deliveryAddressCandidates(document.object(), destination));
    // An answer that arrives after close() or after the caller gave up is returned but not cached,
    // so a closed cache stays empty.
    if (wanted())
        state->cache.insert(query, answer);
    co_return answer;
}

} // namespace
