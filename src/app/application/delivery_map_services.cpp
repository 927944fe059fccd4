/*
 * Groups the map's network access: the service hosts fixed at build time, a tile fetcher with one
 * HTTP client kept for the object's life, and a factory for geocoding locators that each own a
 * fresh client. The clients factory in Options defaults to making an HttpClient and is filled in
 * before the tile client is created from it.
 */
#include "application/delivery_map_services.h"

#include "backend/backend_error.h"
#include "backend/http_client.h"
#include "build_settings.h"
#include "data/delivery_address_geocoder.h"
#include "domain/links/public_web_address.h"
#include "domain/map/delivery_map_filters.h"

#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {
// A tile body is capped at 1 << 20 bytes, 1,048,576, and each tile request may take up to 20
// seconds.
constexpr qint64 kMaxTileBytes = 1 << 20;
constexpr std::chrono::seconds kTileTimeout{20};
} // namespace

DeliveryMapHosts DeliveryMapHosts::fromBuild() {
    return {QUrl(QStringLiteral(TREVANDO_GEOCODER_URL)), QUrl(QStringLiteral(TREVANDO_MAP_TILES_URL)),
            QUrl(QStringLiteral(TREVANDO_MAP_COPYRIGHT_URL)), QUrl(QStringLiteral(TREVANDO_DIRECTIONS_URL))};
}

DeliveryMapLocator::DeliveryMapLocator(std::unique_ptr<DeliveryAddressGeocoder> geocoder)
    : m_geocoder(std::move(geocoder)) {}

DeliveryMapLocator::~DeliveryMapLocator() = default;

QCoro::Task<DeliveryMapResolution> DeliveryMapLocator::resolve(DeliveryMapDestination destination,
                                                               std::function<bool()> stillWanted) {
    return m_geocoder->resolve(std::move(destination), std::move(stillWanted));
}

void DeliveryMapLocator::close() {
    m_geocoder->close();
}

int DeliveryMapLocator::requestCount() const {
    return m_geocoder->requestCount();
}

DeliveryMapServices::DeliveryMapServices(DeliveryMapHosts hosts)
    : DeliveryMapServices(std::move(hosts), Options{}) {}

DeliveryMapServices::DeliveryMapServices(DeliveryMapHosts hosts, Options options)
    : m_hosts(std::move(hosts))
    , m_options(std::move(options)) {
    if (!m_options.clients)
        m_options.clients = [] { return std::make_unique<HttpClient>(); };
    m_tileClient = m_options.clients();
}

DeliveryMapServices::~DeliveryMapServices() = default;

QByteArray DeliveryMapServices::tileUserAgent() {
    return "Trevando/0.4.2 (com.zennara.trevando; +https://" + publicWebHost().toUtf8() + ")";
}

// Each locator gets its own client from the factory plus the clock, waiting and size-limit
// settings, so no two locators, and no locator and the tile fetcher, share a client.
std::unique_ptr<DeliveryMapLocator> DeliveryMapServices::makeLocator() const {
    DeliveryAddressGeocoder::Settings settings;
    settings.base = m_hosts.geocoder;
    settings.now = m_options.now;
    settings.wait = m_options.wait;
    settings.headLimit = m_options.geocoderHeadLimit;
    settings.bodyLimit = m_options.geocoderBodyLimit;
    return std::make_unique<DeliveryMapLocator>(
        std::make_unique<DeliveryAddressGeocoder>(m_options.clients(), std::move(settings)));
}

QCoro::Task<QByteArray> DeliveryMapServices::tile(DeliveryMapTileKey key) {
    HttpRequest request;
    // The path is z/x/y.png under the tile host, e.g. z 12, x 2048, y 1361 gives
    // /12/2048/1361.png.
    request.url = deliveryMapUrlWithPath(m_hosts.tiles, u"/%1/%2/%3.png"_s.arg(key.z).arg(key.x).arg(key.y));
    request.header("User-Agent", tileUserAgent());
    request.header("Accept", "image/png");
    request.timeout = kTileTimeout;
    request.maxBodyBytes = kMaxTileBytes;
    // The counter rises before sending, so failed and timed-out requests are counted too.
    ++m_tileRequests;
    QCoro::Task<HttpResponse> sending = m_tileClient->send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    // Any status other than 200 throws with the status in the message, e.g. tile answer 404; the
    // body is returned only on success.
    if (response.status != 200)
        throw std::runtime_error("tile answer " + std::to_string(response.status));
    co_return response.body;
}
