#pragma once

#include "domain/map/delivery_map_geometry.h"

#include <QCache>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <functional>

/**
 * The map's tile layer: fetches the 256-pixel tiles a view needs, at most a few at a time, keeps them in
 * memory (under a byte cap) already decoded and, in the dark theme, already darkened, so painting never
 * transforms a tile. Tiles no longer in view are not fetched (nothing beyond the view is prefetched), and a
 * tile that failed is tried again at the next request.
 */
class DeliveryMapTiles : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<QByteArray>(DeliveryMapTileKey key)>;

    explicit DeliveryMapTiles(Fetch fetch, QObject* parent = nullptr);
    ~DeliveryMapTiles() override;

    void setDark(bool dark);
    bool isDark() const { return m_dark; }
    // The tile if it is in memory for the current theme, else null (and it is not asked for).
    const QImage* find(DeliveryMapTileKey key) const;
    // The tiles the view shows now, nearest the centre first: the missing ones are fetched in that order.
    void request(const QList<DeliveryMapTileKey>& keys);

    void setCapacityBytes(qint64 bytes);
    qint64 capacityBytes() const { return m_cache.maxCost(); }
    qint64 residentBytes() const { return m_cache.totalCost(); }
    int inFlight() const { return m_inFlight; }
    static constexpr int kMaxInFlight = 4;

    // Decodes PNG bytes into the image painted (darkened for the dark theme); null when not an image.
    static QImage decode(const QByteArray& bytes, bool dark);

Q_SIGNALS:
    void tileReady();

private:
    void pump();
    QCoro::Task<> load(DeliveryMapTileKey key, bool dark);

    Fetch m_fetch;
    bool m_dark = false;
    QCache<QPair<DeliveryMapTileKey, bool>, QImage> m_cache;
    QList<DeliveryMapTileKey> m_wanted;
    QHash<DeliveryMapTileKey, bool> m_loading;
    int m_inFlight = 0;
};
