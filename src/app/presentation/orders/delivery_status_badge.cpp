/*
 * Paints order statuses in the theme's colour for each status: a bare or boxed Material glyph, and
 * a rounded chip with an icon and an optional label. Both widgets store only the status string and
 * look the colour up at each paint, so a theme switch shows on the next repaint without setting
 * anything again. The chip recomputes its label, tooltip and accessible name only when the status
 * changes, and its size hint follows the label's width, so changing the status or the label's
 * visibility asks the layout for new geometry. deliveryWindowIsWide gives owners the window-width
 * test they use to choose the long forms.
 */
#include "presentation/orders/delivery_status_badge.h"

#include "domain/orders/delivery_status_presentation.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int badgeIconSize = 18;
constexpr int badgePaddingX = 8;
constexpr int badgePaddingY = 4;
constexpr int badgeGap = 6;
constexpr qreal badgeFillOpacity = 0.10;
constexpr qreal badgeBorderOpacity = 0.35;
constexpr qreal boxFillOpacity = 0.14;

QFont badgeFont() {
    return DeliveryTheme::current().font(DeliveryTextStyle::labelMedium);
}
} // namespace

QColor deliveryStatusQColor(QStringView status) {
    return QColor::fromRgba(deliveryStatusColor(DeliveryTheme::current().brightness(), status));
}

bool deliveryWindowIsWide(const QWidget* widget) {
    const QWidget* top = widget ? widget->window() : nullptr;
    // A null widget, a widget that is its own window, or a window not yet sized counts as wide, so
    // the long forms are used before the first layout; e.g. a 599 px window is narrow, a 600 px
    // one wide.
    if (!top || top == widget || top->width() <= 0)
        return true;
    return top->width() >= DeliveryStatusBadge::wideWindowWidth;
}

DeliveryStatusGlyph::DeliveryStatusGlyph(QString iconName, int glyphSize, bool tintedBox, QWidget* parent)
    : QWidget(parent)
    , m_icon(std::move(iconName))
    , m_glyphSize(glyphSize)
    , m_tintedBox(tintedBox) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

DeliveryStatusGlyph::~DeliveryStatusGlyph() = default;

void DeliveryStatusGlyph::setStatus(const QString& status) {
    if (status == m_status)
        return;
    m_status = status;
    update();
}

void DeliveryStatusGlyph::setIconName(const QString& iconName) {
    if (iconName == m_icon)
        return;
    m_icon = iconName;
    update();
}

QSize DeliveryStatusGlyph::sizeHint() const {
    // The tinted box adds 8 px on each side of the glyph: a 24 px glyph gives a 40 × 40 box.
    const int side = m_tintedBox ? m_glyphSize + 16 : m_glyphSize;
    return {side, side};
}

void DeliveryStatusGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = deliveryStatusQColor(m_status);
    if (m_tintedBox) {
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(box, deliveryWithOpacity(color, boxFillOpacity));
    }
    painter.setPen(color);
    painter.setFont(MaterialIcon::font(m_glyphSize));
    painter.drawText(rect(), Qt::AlignCenter, MaterialIcon::glyph(m_icon));
}

DeliveryStatusBadge::DeliveryStatusBadge(const QString& status, QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    m_status = QStringLiteral("\x01"); // differs from every status, so the first set applies
    setStatus(status);
}

DeliveryStatusBadge::~DeliveryStatusBadge() = default;

void DeliveryStatusBadge::setStatus(const QString& status) {
    if (status == m_status)
        return;
    m_status = status;
    m_label = deliveryStatusLabel(status);
    // A fixed vocabulary text, escaped all the same: tooltips render rich text.
    setToolTip(deliveryStatusTooltip(status).toHtmlEscaped());
    setAccessibleName(m_label);
    updateGeometry();
    update();
}

void DeliveryStatusBadge::setShowsLabel(bool shows) {
    if (shows == m_showsLabel)
        return;
    m_showsLabel = shows;
    updateGeometry();
    update();
}

QSize DeliveryStatusBadge::sizeHint() const {
    // The width is both paddings plus the icon and, with the label, the gap plus the label's
    // advance in the badge font; e.g. a 60 px label gives 8·2 + 18 + 6 + 60 = 100 px, and the
    // height is always 18 + 4·2 = 26 px.
    int width = badgePaddingX * 2 + badgeIconSize;
    if (m_showsLabel)
        width += badgeGap + QFontMetrics(badgeFont()).horizontalAdvance(m_label);
    return {width, badgeIconSize + badgePaddingY * 2};
}

// Equal to sizeHint, so a layout cannot shrink the chip below its icon and label.
QSize DeliveryStatusBadge::minimumSizeHint() const {
    return sizeHint();
}

void DeliveryStatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = deliveryStatusQColor(m_status);
    QPainterPath shape;
    // The half-pixel inset puts the 1 px border on pixel centres so it is not clipped at the
    // widget's edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DeliveryTheme::chipRadius,
                         DeliveryTheme::chipRadius);
    painter.fillPath(shape, deliveryWithOpacity(color, badgeFillOpacity));
    painter.setPen(QPen(deliveryWithOpacity(color, badgeBorderOpacity), 1));
    painter.drawPath(shape);

    painter.setPen(color);
    const QRect iconRect(badgePaddingX, (height() - badgeIconSize) / 2, badgeIconSize, badgeIconSize);
    painter.setFont(MaterialIcon::font(badgeIconSize));
    painter.drawText(iconRect, Qt::AlignCenter,
                     MaterialIcon::glyph(deliveryStatusIcon(m_status).qualifiedName()));
    if (m_showsLabel) {
        painter.setFont(badgeFont());
        // The label starts one gap right of the icon's last pixel and stops at the right padding,
        // vertically centred.
        const QRect textRect = rect().adjusted(iconRect.right() + 1 + badgeGap, 0, -badgePaddingX, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }
}
