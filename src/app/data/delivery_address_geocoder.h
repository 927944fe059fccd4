#pragma once

#include "domain/map/delivery_map_resolution.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class HttpClient;

/**
 * Locates destinations by searching their address text with the public geocoding service, one request
 * at a time: resolutions run strictly in call order, at least a second apart, answered from a cache when
 * the same query comes again, and stopped for a day after a refusal (403) or a rate-limit answer (429).
 * Only the destination's search query leaves the computer. Every failure of a search is "unavailable",
 * never cached, and never blocks the next resolution.
 *
 * The clock and the wait are injected so that the pacing can be checked without waiting.
 */
class DeliveryAddressGeocoder {
public:
    struct Settings {
        QUrl base;            // the service's base URL; "/api/" is appended
        QByteArray userAgent; // "Trevando/0.4.2 (+https://…)"
        std::chrono::milliseconds pause{1000};
        std::chrono::milliseconds headLimit{10000};
        std::chrono::milliseconds bodyLimit{10000};
        std::chrono::milliseconds blockFor{std::chrono::hours(24)};
        qint64 maxBodyBytes = 200000;
        // Monotonic time in milliseconds, and a wait of the given length; both default to the real ones.
        std::function<qint64()> now;
        std::function<QCoro::Task<>(std::chrono::milliseconds)> wait;
    };

    DeliveryAddressGeocoder(std::unique_ptr<HttpClient> client, Settings settings);
    ~DeliveryAddressGeocoder();
    DeliveryAddressGeocoder(const DeliveryAddressGeocoder&) = delete;
    DeliveryAddressGeocoder& operator=(const DeliveryAddressGeocoder&) = delete;

    // Queued after every earlier call. stillWanted answers false once the caller no longer needs the answer.
    // Never throws. The geocoder may be destroyed while resolutions wait: they then answer "unavailable".
    QCoro::Task<DeliveryMapResolution> resolve(DeliveryMapDestination destination,
                                               std::function<bool()> stillWanted);
    // Empties the cache and closes the HTTP client; waiting resolutions answer "unavailable".
    void close();
    bool isClosed() const;
    // Requests sent so far (tests and benchmarks).
    int requestCount() const;

    static QByteArray defaultUserAgent();

    // Shared by the geocoder and the resolutions it runs, so that they may outlive it.
    struct State;

private:
    std::shared_ptr<State> m_state;
};
