#pragma once

#include "domain/map/delivery_map_geometry.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

class DeliveryMapTiles;

/**
 * A slippy map of our own: a Web-Mercator camera over 256-pixel raster tiles, round markers centred on
 * their points (never rotated), drag to move, wheel and double-click to zoom (zoom within 2…18, no bounds
 * on panning), and an attribution in the bottom-right corner. Ready once it first has a size.
 */
class DeliveryMapView : public QWidget {
    Q_OBJECT
public:
    struct Marker {
        DeliveryMapPoint point;
        QColor color;
        int count = 1;
        QString toolTip; // plain text
    };

    explicit DeliveryMapView(DeliveryMapTiles* tiles, QWidget* parent = nullptr);
    ~DeliveryMapView() override;

    bool isReady() const { return m_ready; }
    const DeliveryMapCamera& camera() const { return m_camera; }
    void moveTo(DeliveryMapPoint centre, double zoom);
    void fit(const QList<DeliveryMapPoint>& points);
    void zoomBy(double steps);

    void setMarkers(QList<Marker> markers);
    const QList<Marker>& markers() const { return m_markers; }
    // The marker under a point of the widget, if any.
    std::optional<qsizetype> markerAt(QPointF at) const;
    QRect attributionRect() const;

    QSize sizeHint() const override { return {640, 420}; }

Q_SIGNALS:
    void ready();
    void markerClicked(qsizetype index);
    void attributionClicked();
    void cameraChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void zoomAround(QPointF at, double zoom);
    void cameraMoved();
    void becomeReadyIfSized();
    const QPixmap& markerImage(const Marker& marker);

    QPointer<DeliveryMapTiles> m_tiles;
    DeliveryMapCamera m_camera;
    QList<Marker> m_markers;
    QHash<QString, QPixmap> m_markerImages;
    bool m_ready = false;
    std::optional<QPointF> m_pressAt;
    QPointF m_lastDrag;
    bool m_dragged = false;
};
