/*
 * Draws the login backdrop and lays out the centred card that holds the login screen's content.
 * The constructor stacks the logo tile, title, subtitle and the caller's widgets in one column
 * inside a glass card. It centres the card with stretches and places it in a scroll area made
 * transparent, so the gradients from the shell's own paintEvent show behind it. The logo tile is a
 * private widget that paints its own glow, dark fill, scaled logo and outline, using the shell's
 * tile size and radius.
 */
#include "presentation/login/delivery_login_shell.h"

#include "presentation/controls/delivery_glass_card.h"
#include "presentation/login/trevando_brand.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Room around the tile for its glow.
constexpr int glowWidth = 14;
// The tile's fill: dark in both themes, so the mark always sits on the same ground.
const QColor tileFill(0x0C, 0x10, 0x24);

} // namespace

// The 76 × 76 logo tile: dark, outlined and glowing in the primary colour, the mark inside.
class DeliveryLoginShell::LogoTile : public QWidget {
public:
    explicit LogoTile(QWidget* parent = nullptr)
        : QWidget(parent)
        , m_logo(TrevandoBrand::logo()) {
        setObjectName(u"logoTile"_s);
        // The widget is the tile plus glowWidth on each side, 76 + 2 × 14 = 104 pixels square, so
        // every glow ring fits inside it.
        setFixedSize(logoTileSize + 2 * glowWidth, logoTileSize + 2 * glowWidth);
        setAccessibleName(u"Logo Trevando"_s);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const DeliveryTheme& theme = DeliveryTheme::current();
        const QColor primary = theme.color(DeliveryColorRole::primary);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(glowWidth, glowWidth, logoTileSize, logoTileSize);

        // The glow: rings fading out from the tile's edge.
        painter.setBrush(Qt::NoBrush);
        // Rings are drawn from the outermost inward, each one pixel out from the next, with the
        // corner radius growing to match so the corners stay concentric. Opacity is 0.22 ×
        // strength². The ring at 14 has strength 1/15 and is almost invisible; the ring at 1 has
        // strength 14/15, giving an opacity of about 0.19.
        for (int ring = glowWidth; ring >= 1; --ring) {
            const qreal strength = 1.0 - qreal(ring) / (glowWidth + 1);
            painter.setPen(QPen(deliveryWithOpacity(primary, 0.22 * strength * strength), 2));
            painter.drawRoundedRect(tile.adjusted(-ring, -ring, ring, ring), logoTileRadius + ring,
                                    logoTileRadius + ring);
        }

        QPainterPath shape;
        shape.addRoundedRect(tile, logoTileRadius, logoTileRadius);
        // The fill is painted after the glow, so it covers the part of the innermost rings that
        // falls inside the tile.
        painter.fillPath(shape, tileFill);
        if (!m_logo.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The logo is scaled into the tile inset by 12 pixels, a 52 × 52 area. A null pixmap
            // is skipped, leaving the tile empty.
            painter.drawPixmap(tile.adjusted(12, 12, -12, -12), m_logo, QRectF(m_logo.rect()));
        }
        // The outline is drawn last so it lies over the edge of the fill.
        painter.setPen(QPen(primary, 1.5));
        painter.drawPath(shape);
    }

private:
    QPixmap m_logo;
};

DeliveryLoginShell::DeliveryLoginShell(const QString& title, const QString& subtitle,
                                       const QList<QWidget*>& content, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title))
    , m_subtitle(new QLabel(subtitle)) {
    setObjectName(u"deliveryLoginShell"_s);

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(new LogoTile, 0, Qt::AlignHCenter);

    m_title->setObjectName(u"loginTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    // Room above the capitals: the display face draws the accent of "À" above its ascent.
    m_title->setContentsMargins(0, 8, 0, 0);
    DeliveryTheme::styleText(m_title, DeliveryTextStyle::headlineMedium);
    m_title->setAccessibleName(title);
    columnLayout->addWidget(m_title);
    columnLayout->addSpacing(8);

    m_subtitle->setObjectName(u"loginSubtitle"_s);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    DeliveryTheme::styleText(m_subtitle, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant);
    columnLayout->addWidget(m_subtitle);
    columnLayout->addSpacing(12);

    for (QWidget* element : content)
        columnLayout->addWidget(element);

    m_card = new DeliveryGlassCard(column, QMargins(), QMargins(28, 20, 28, 28));
    m_card->setObjectName(u"loginCard"_s);
    // Expanding up to maximumCardWidth between two stretches lets the card fill narrow windows,
    // and stay 440 wide and centred on wider ones.
    m_card->setMaximumWidth(maximumCardWidth);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* centre = new QWidget;
    centre->setObjectName(u"loginCentre"_s);
    auto* rows = new QVBoxLayout(centre);
    rows->setContentsMargins(20, 24, 20, 24);
    // The stretches above and below centre the card vertically when the window is taller than the
    // card; when the window is shorter, the scroll area scrolls instead.
    rows->addStretch();
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_card, 1);
    row->addStretch();
    rows->addLayout(row);
    rows->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"loginScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Only vertical scrolling is allowed; the card narrows with the window instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The backdrop shows through the scroll area.
    scroll->setStyleSheet(
        u"QScrollArea, QScrollArea > QWidget > QWidget#loginCentre { background: transparent; }"_s);
    // The viewport must not fill its background either, or it would cover the gradients that
    // paintEvent draws.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(centre);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

DeliveryLoginShell::~DeliveryLoginShell() = default;

QString DeliveryLoginShell::title() const {
    return m_title->text();
}

// The accessible name follows the title, as in the constructor.
void DeliveryLoginShell::setTitle(const QString& title) {
    m_title->setText(title);
    m_title->setAccessibleName(title);
}

QString DeliveryLoginShell::subtitle() const {
    return m_subtitle->text();
}

// Paints the plain background, then a primary-coloured glow centred a third of the way down, then
// a warm secondaryContainer glow near the bottom-right corner. Both radii scale with the larger
// side. For a 400 × 800 window, reach is 600 and the glow is centred at (200, 256); the warm glow
// is centred at (340, 760) with radius 360. In the dark theme the glow is stronger (0.28 against
// 0.16) and the warm light weaker (0.22 against 0.45).
void DeliveryLoginShell::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = theme.color(DeliveryColorRole::background);
    painter.fillRect(rect(), background);

    const qreal reach = std::max(width(), height()) * 0.75;
    QRadialGradient glow(QPointF(width() * 0.5, height() * 0.32), reach);
    glow.setColorAt(
        0, deliveryWithOpacity(theme.color(DeliveryColorRole::primary), theme.isDark() ? 0.28 : 0.16));
    glow.setColorAt(0.6, deliveryWithOpacity(theme.color(DeliveryColorRole::primary), 0.04));
    glow.setColorAt(1, deliveryWithOpacity(background, 0));
    painter.fillRect(rect(), glow);

    QRadialGradient warm(QPointF(width() * 0.85, height() * 0.95), reach * 0.6);
    warm.setColorAt(0, deliveryWithOpacity(theme.color(DeliveryColorRole::secondaryContainer),
                                           theme.isDark() ? 0.22 : 0.45));
    warm.setColorAt(1, deliveryWithOpacity(theme.color(DeliveryColorRole::secondaryContainer), 0));
    painter.fillRect(rect(), warm);
}
