#pragma once

#include "domain/map/delivery_map_geometry.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class DeliveryAddressGeocoder;
class HttpClient;

// The hosts of the map's outside services (build settings; tests point them at local servers).
struct DeliveryMapHosts {
    QUrl geocoder;
    QUrl tiles;
    QUrl copyright;
    QUrl directions;

    static DeliveryMapHosts fromBuild();
};

// Locates the destinations of one shop (see DeliveryAddressGeocoder); closed when the shop changes.
class DeliveryMapLocator {
public:
    explicit DeliveryMapLocator(std::unique_ptr<DeliveryAddressGeocoder> geocoder);
    ~DeliveryMapLocator();
    QCoro::Task<DeliveryMapResolution> resolve(DeliveryMapDestination destination,
                                               std::function<bool()> stillWanted);
    void close();
    int requestCount() const;

private:
    std::unique_ptr<DeliveryAddressGeocoder> m_geocoder;
};

/**
 * What the map tab reaches outside the computer: the address search and the map tiles, each through an
 * HttpClient of its own (no redirects, deadlines, capped bodies, the program's User-Agent).
 */
class DeliveryMapServices {
public:
    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;
    struct Options {
        ClientFactory clients = {};       // default: real clients
        std::function<qint64()> now = {}; // geocoder clock (monotonic ms); default: real
        std::function<QCoro::Task<>(std::chrono::milliseconds)> wait = {}; // geocoder pause; default: real
        std::chrono::milliseconds geocoderHeadLimit{10000};
        std::chrono::milliseconds geocoderBodyLimit{10000};
    };

    explicit DeliveryMapServices(DeliveryMapHosts hosts);
    DeliveryMapServices(DeliveryMapHosts hosts, Options options);
    ~DeliveryMapServices();

    const DeliveryMapHosts& hosts() const { return m_hosts; }
    std::unique_ptr<DeliveryMapLocator> makeLocator() const;
    // The PNG bytes of one tile; throws as the HTTP client does, or when the answer is not a 200 image.
    QCoro::Task<QByteArray> tile(DeliveryMapTileKey key);
    // Tile requests sent so far (tests).
    int tileRequestCount() const { return m_tileRequests; }

    static QByteArray tileUserAgent();

private:
    DeliveryMapHosts m_hosts;
    Options m_options;
    std::unique_ptr<HttpClient> m_tileClient;
    int m_tileRequests = 0;
};
