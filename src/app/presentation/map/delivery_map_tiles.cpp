/*
 * Fetches and caches the map tiles a view asks for. request replaces the wanted list with the keys
 * neither cached for the current theme nor loading, then pump starts loads until kMaxInFlight are
 * running. Each load fetches, decodes, darkens if it was started in the dark theme, and caches the
 * image under its key and theme with its byte size as cost. It emits tileReady only if that theme
 * is still current, and then pumps again.
 */
#include "presentation/map/delivery_map_tiles.h"

#include <QPointer>

namespace {
constexpr qint64 kDefaultCapacity = 48ll * 1024 * 1024; // ≈ 190 tiles of 256 × 256 × 4 bytes
}

DeliveryMapTiles::DeliveryMapTiles(Fetch fetch, QObject* parent)
    : QObject(parent)
    , m_fetch(std::move(fetch)) {
    m_cache.setMaxCost(kDefaultCapacity);
}

DeliveryMapTiles::~DeliveryMapTiles() = default;

void DeliveryMapTiles::setDark(bool dark) {
    m_dark = dark;
}

void DeliveryMapTiles::setCapacityBytes(qint64 bytes) {
    m_cache.setMaxCost(bytes);
}

const QImage* DeliveryMapTiles::find(DeliveryMapTileKey key) const {
    return m_cache.object({key, m_dark});
}

void DeliveryMapTiles::request(const QList<DeliveryMapTileKey>& keys) {
    // The list is replaced rather than extended, so tiles that left the view before their turn are
    // never fetched.
    m_wanted.clear();
    for (const DeliveryMapTileKey& key : keys) {
        if (!m_cache.contains({key, m_dark}) && !m_loading.contains(key))
            m_wanted.append(key);
    }
    pump();
}

void DeliveryMapTiles::pump() {
    while (m_inFlight < kMaxInFlight && !m_wanted.isEmpty()) {
        const DeliveryMapTileKey key = m_wanted.takeFirst();
        // The count and the loading mark are set before load, because load runs until its first
        // suspension and its own bookkeeping may already run during this call.
        m_loading.insert(key, true);
        ++m_inFlight;
        load(key, m_dark);
    }
}

QCoro::Task<> DeliveryMapTiles::load(DeliveryMapTileKey key, bool dark) {
    // The fetch may outlive this object, and after it no member is touched.
    const QPointer<DeliveryMapTiles> self(this);
    QImage image;
    try {
        QCoro::Task<QByteArray> fetching = m_fetch(key);
        const QByteArray bytes = co_await std::move(fetching);
        // The theme passed at pump time is used, so the image always matches the cache key it is
        // stored under.
        image = decode(bytes, dark);
    } catch (...) {
        // A failed tile stays blank; it is asked for again when it is next in view.
    }
    if (!self)
        co_return;
    --m_inFlight;
    m_loading.remove(key);
    if (!image.isNull()) {
        const qint64 cost = image.sizeInBytes();
        m_cache.insert({key, dark}, new QImage(std::move(image)), cost);
        if (dark == m_dark)
            Q_EMIT tileReady();
    }
    // Each finished load frees a slot, so the next wanted tile is started.
    pump();
}

QImage DeliveryMapTiles::decode(const QByteArray& bytes, bool dark) {
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return image;
    // ARGB32 stores one quint32 per pixel, which lets the loop below rewrite each scan line in
    // place.
    image = std::move(image).convertToFormat(QImage::Format_ARGB32);
    if (dark) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = deliveryMapDarkPixel(line[x]);
        }
    }
    return image;
}
