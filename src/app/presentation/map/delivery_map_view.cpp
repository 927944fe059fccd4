/*
 * Draws a pannable, zoomable raster map with round markers and a corner attribution box, and turns
 * mouse and wheel input into camera moves and clicks. The camera (a centre and a zoom) is the only
 * view state: every screen position is derived from it and the widget size through the
 * map-geometry helpers, and every change to it goes through cameraMoved, which repaints and emits
 * cameraChanged. Painting asks the tile source for each visible tile and requests the missing ones
 * in one batch; its tileReady signal triggers another repaint. Marker pixmaps are drawn once per
 * colour and count and then reused from m_markerImages. A left press, its moves and its release
 * form one gesture, and the press state tells a drag from a click.
 */
#include "presentation/map/delivery_map_view.h"

#include "presentation/controls/material_icon.h"
#include "presentation/map/delivery_map_tiles.h"
#include "presentation/theme/delivery_theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QString kAttribution = u"© OpenStreetMap contributors"_s;
constexpr int kAttributionPadding = 4;
} // namespace

// The tile source may be null, in which case only the background and the markers are painted. The
// widget repaints on each tileReady, and qOverload picks the no-argument update. Mouse tracking
// lets the cursor change on hover with no button held. Opaque painting is correct because
// paintEvent fills the whole rectangle first.
DeliveryMapView::DeliveryMapView(DeliveryMapTiles* tiles, QWidget* parent)
    : QWidget(parent)
    , m_tiles(tiles) {
    setObjectName(u"deliveryMapView"_s);
    setAccessibleName(u"Carte des livraisons"_s);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::WheelFocus);
    setMinimumSize(200, 200);
    if (m_tiles)
        connect(m_tiles, &DeliveryMapTiles::tileReady, this, qOverload<>(&QWidget::update));
}

DeliveryMapView::~DeliveryMapView() = default;

void DeliveryMapView::moveTo(DeliveryMapPoint centre, double zoom) {
    m_camera = {centre, deliveryMapClampZoom(zoom)};
    cameraMoved();
}

// The camera is computed from the current widget size, so the fit depends on the size at the time
// of the call.
void DeliveryMapView::fit(const QList<DeliveryMapPoint>& points) {
    m_camera = deliveryMapFit(points, size());
    cameraMoved();
}

void DeliveryMapView::zoomBy(double steps) {
    moveTo(m_camera.centre, m_camera.zoom + steps);
}

void DeliveryMapView::setMarkers(QList<Marker> markers) {
    m_markers = std::move(markers);
    update();
}

// The centres are computed in marker order, so an index returned by deliveryMapHit is also an
// index into m_markers.
std::optional<qsizetype> DeliveryMapView::markerAt(QPointF at) const {
    QList<QPointF> centres;
    centres.reserve(m_markers.size());
    for (const Marker& marker : m_markers)
        centres.append(deliveryMapScreenPoint(m_camera, size(), marker.point));
    return deliveryMapHit(centres, at);
}

// The font settings here must match those used for the attribution in paintEvent, or the clickable
// box would differ from the painted one. The box holds the text plus 4 px on each side and is
// anchored to the bottom-right corner.
QRect DeliveryMapView::attributionRect() const {
    QFont font = this->font();
    font.setPixelSize(11);
    font.setUnderline(true);
    const QSize text = QFontMetrics(font).size(Qt::TextSingleLine, kAttribution);
    const QSize box = text + QSize(2 * kAttributionPadding, 2 * kAttributionPadding);
    return QRect(QPoint(width() - box.width(), height() - box.height()), box);
}

void DeliveryMapView::cameraMoved() {
    update();
    Q_EMIT cameraChanged();
}

// The anchor's world pixel is computed at the new zoom, and the centre is offset from it by the
// cursor's offset from the widget middle. Example: in a 400×300 widget with the cursor at
// (100,50), the offset is (-100,-100), so the new centre is the anchor plus (100,100) world
// pixels, which puts the anchor back at (100,50).
void DeliveryMapView::zoomAround(QPointF at, double zoom) {
    // The point under the cursor stays under it.
    const DeliveryMapPoint anchor = deliveryMapPointAtScreen(m_camera, size(), at);
    const double next = deliveryMapClampZoom(zoom);
    const QPointF anchorWorld = deliveryMapWorldPixel(anchor, next);
    const QPointF centreWorld = anchorWorld - (at - QPointF(width() / 2.0, height() / 2.0));
    m_camera = {deliveryMapPointAt(centreWorld, next), next};
    cameraMoved();
}

// m_ready latches, so ready is emitted at most once. Resize and show each call this function,
// because either of them may be the last to make the widget both visible and non-empty.
void DeliveryMapView::becomeReadyIfSized() {
    if (m_ready || width() <= 0 || height() <= 0 || !isVisible())
        return;
    m_ready = true;
    // After the current frame, like any report of the map.
    QTimer::singleShot(0, this, [this] { Q_EMIT ready(); });
}

void DeliveryMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    becomeReadyIfSized();
}

void DeliveryMapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    becomeReadyIfSized();
}

// The cache key is the colour (including alpha) plus the count, so markers that share both also
// share one pixmap. The pixmap is sized for the device pixel ratio so that it stays sharp on
// high-density screens.
const QPixmap& DeliveryMapView::markerImage(const Marker& marker) {
    const QString key = marker.color.name(QColor::HexArgb) + u':' + QString::number(marker.count);
    auto it = m_markerImages.find(key);
    if (it != m_markerImages.end())
        return *it;
    const qreal ratio = devicePixelRatioF();
    const int side = int(kDeliveryMapMarkerSize) + 8; // room for the shadow
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 4 px inset leaves room for the shadow, which is shifted 2 px down and grown by up to 3
    // px.
    const QRectF circle(4, 4, kDeliveryMapMarkerSize, kDeliveryMapMarkerSize);
    // Three translucent ellipses, grown by 3, 2 and 1 px, overlap so that the shadow is darkest
    // near the disc.
    for (int i = 3; i >= 1; --i) { // soft shadow
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 22));
        painter.drawEllipse(circle.translated(0, 2).adjusted(-i, -i, i, i));
    }
    painter.setBrush(marker.color);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
    painter.setPen(Qt::white);
    if (marker.count <= 1) {
        painter.setFont(MaterialIcon::font(24));
        painter.drawText(circle, Qt::AlignCenter, MaterialIcon::glyph(u"local_shipping"));
    } else {
        QFont font = this->font();
        // A count above 99 has three or more digits, so it gets the smaller 14 px font to fit the
        // disc.
        font.setPixelSize(marker.count > 99 ? 14 : 17);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(circle, Qt::AlignCenter, QString::number(marker.count));
    }
    painter.end();
    return *m_markerImages.insert(key, pixmap);
}

void DeliveryMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const DeliveryTheme& theme = DeliveryTheme::current();
    painter.fillRect(rect(), theme.color(DeliveryColorRole::background));
    const QList<DeliveryMapTilePlacement> tiles = deliveryMapVisibleTiles(m_camera, size());
    if (m_tiles) {
        m_tiles->setDark(theme.brightness() == DeliveryBrightness::dark);
        QList<DeliveryMapTileKey> missing;
        // Smoothing is enabled only at fractional zooms. For example, a zoom of 3.5 gives fmod 0.5
        // and smoothing, while a zoom of 4.0 gives 0 and no smoothing.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, std::fmod(m_camera.zoom, 1.0) != 0);
        for (const DeliveryMapTilePlacement& tile : tiles) {
            if (const QImage* image = m_tiles->find(tile.key))
                painter.drawImage(tile.target, *image);
            else
                missing.append(tile.key);
        }
        // All missing tiles are requested in one call, and each tileReady that follows triggers a
        // repaint.
        if (!missing.isEmpty())
            m_tiles->request(missing);
    }
    // The test rectangle is widened by one marker size on every side, so a marker whose centre is
    // just off-screen still draws its visible part.
    const QRectF area = QRectF(rect()).adjusted(-kDeliveryMapMarkerSize, -kDeliveryMapMarkerSize,
                                                kDeliveryMapMarkerSize, kDeliveryMapMarkerSize);
    for (const Marker& marker : std::as_const(m_markers)) {
        const QPointF at = deliveryMapScreenPoint(m_camera, size(), marker.point);
        if (!area.contains(at))
            continue;
        const QPixmap& image = markerImage(marker);
        const QSizeF side = image.deviceIndependentSize();
        // The pixmap is centred on the point by its device-independent size, so the ratio set in
        // markerImage does not shift it.
        painter.drawPixmap(at - QPointF(side.width() / 2, side.height() / 2), image);
    }
    // The attribution box.
    const QRect box = attributionRect();
    painter.fillRect(box, deliveryWithOpacity(theme.color(DeliveryColorRole::surface), 0.8));
    QFont font = this->font();
    font.setPixelSize(11);
    font.setUnderline(true);
    painter.setFont(font);
    painter.setPen(theme.color(DeliveryColorRole::onSurface));
    painter.drawText(box, Qt::AlignCenter, kAttribution);
}

void DeliveryMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressAt = event->position();
    m_lastDrag = event->position();
    m_dragged = false;
}

void DeliveryMapView::mouseMoveEvent(QMouseEvent* event) {
    // Without an active left-button press, the move is only a hover: the cursor shows a pointing
    // hand over the attribution or a marker, and an open hand elsewhere.
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton)) {
        const bool link = attributionRect().contains(event->position().toPoint()) ||
                          markerAt(event->position()).has_value();
        setCursor(link ? Qt::PointingHandCursor : Qt::OpenHandCursor);
        return;
    }
    // A drag starts only once the pointer has moved 4 px or more (Manhattan distance) from the
    // press. For example, (2,1) gives 3 and is still a click, while (3,1) gives 4 and starts a
    // drag.
    if (!m_dragged && (event->position() - *m_pressAt).manhattanLength() < 4)
        return;
    m_dragged = true;
    setCursor(Qt::ClosedHandCursor);
    // m_lastDrag still holds the press position on the first dragging move, so the movement made
    // before the threshold is applied then as well.
    const QPointF delta = event->position() - m_lastDrag;
    m_lastDrag = event->position();
    const QPointF centre = deliveryMapWorldPixel(m_camera.centre, m_camera.zoom) - delta;
    m_camera.centre = deliveryMapPointAt(centre, m_camera.zoom);
    // No bounds on panning: the longitude wraps around the world.
    m_camera.centre.longitude = std::remainder(m_camera.centre.longitude, 360.0);
    cameraMoved();
}

void DeliveryMapView::mouseReleaseEvent(QMouseEvent* event) {
    // A release that does not close one of our left presses goes to the base class.
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return QWidget::mouseReleaseEvent(event);
    const bool click = !m_dragged;
    m_pressAt.reset();
    setCursor(Qt::OpenHandCursor);
    if (!click)
        return;
    // The attribution is tested first, so a click on it is never taken as a marker click.
    if (attributionRect().contains(event->position().toPoint())) {
        Q_EMIT attributionClicked();
        return;
    }
    if (const std::optional<qsizetype> hit = markerAt(event->position()))
        Q_EMIT markerClicked(*hit);
}

void DeliveryMapView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double-click on a marker does not zoom, so it is not mistaken for a map zoom.
    if (event->button() == Qt::LeftButton && !markerAt(event->position()))
        zoomAround(event->position(), m_camera.zoom + 1);
}

void DeliveryMapView::wheelEvent(QWheelEvent* event) {
    // A wheel reports 120 units per notch, and each notch zooms by half a level around the cursor.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAround(event->position(), m_camera.zoom + steps / 2);
    event->accept();
}

bool DeliveryMapView::event(QEvent* event) {
    // The tooltip event is always consumed. The marker's plain-text tooltip is escaped before it
    // is shown, and hovering away from any marker hides a tooltip that is already shown.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<qsizetype> hit = markerAt(help->pos()))
            QToolTip::showText(help->globalPos(), m_markers.at(*hit).toolTip.toHtmlEscaped(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
