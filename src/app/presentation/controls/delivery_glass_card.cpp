#include "presentation/controls/delivery_glass_card.h"

#include "presentation/theme/delivery_theme.h"
#include "presentation/theme/gaussian_blur.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Paints into `painter` (whose origin is the window's point `origin`) everything of the window
// that lies beneath `widget` inside `area` (window coordinates): each ancestor's own painting and,
// at every level, the siblings stacked below the branch that leads to `widget`.
void paintBeneath(QPainter& painter, const QWidget* widget, const QPoint& origin, const QRect& area) {
    QList<const QWidget*> chain;
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    const QWidget* window = chain.front();

    auto paintOne = [&](const QWidget* w, QWidget::RenderFlags flags) {
        const QPoint at = w->mapTo(window, QPoint(0, 0));
        const QRect source = area.translated(-at).intersected(w->rect());
        if (source.isEmpty())
            return;
        // render() places the top-left of the source region at the target offset.
        const_cast<QWidget*>(w)->render(&painter, at - origin + source.topLeft(), QRegion(source), flags);
    };

    for (qsizetype level = 0; level + 1 < chain.size(); ++level) {
        const QWidget* ancestor = chain[level];
        const QWidget* branch = chain[level + 1];
        paintOne(ancestor, QWidget::DrawWindowBackground);
        // Children are kept in stacking order, lowest first.
        for (const QObject* child : ancestor->children()) {
            if (child == branch)
                break;
            const auto* sibling = qobject_cast<const QWidget*>(child);
            if (sibling && sibling->isVisible() && !sibling->isWindow())
                paintOne(sibling, QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
}

} // namespace

DeliveryGlassCard::DeliveryGlassCard(QWidget* content, QMargins outerSpacing, QMargins innerSpacing,
                                     QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_outer(outerSpacing) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(outerSpacing + innerSpacing);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
}

DeliveryGlassCard::~DeliveryGlassCard() = default;

void DeliveryGlassCard::refreshBackdrop() {
    m_backdrop = {};
    update();
}

const QImage& DeliveryGlassCard::backdropFor(const QRect& shape) {
    const QRect inWindow(mapTo(window(), shape.topLeft()), shape.size());
    const qreal dpr = devicePixelRatioF();
    const bool dark = DeliveryTheme::current().isDark();
    if (!m_backdrop.image.isNull() && m_backdrop.inWindow == inWindow && m_backdrop.dpr == dpr &&
        m_backdrop.dark == dark)
        return m_backdrop.image;

    // The blur reads up to three sigmas around each pixel: capture that margin too, so the edges
    // of the card show what is really beside them instead of a smeared border.
    const int margin = int(std::ceil(3 * DeliveryTheme::backdropBlurSigma));
    const QRect captured = inWindow.adjusted(-margin, -margin, margin, margin);
    QImage image(captured.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(DeliveryTheme::current().color(DeliveryColorRole::background));
    {
        QPainter painter(&image);
        paintBeneath(painter, this, captured.topLeft(), captured);
    }
    image = deliveryGaussianBlur(image, DeliveryTheme::backdropBlurSigma * dpr);
    const int inset = int(std::lround(margin * dpr));
    QImage cropped = image.copy(inset, inset, int(std::lround(inWindow.width() * dpr)),
                                int(std::lround(inWindow.height() * dpr)));
    cropped.setDevicePixelRatio(dpr);
    m_backdrop = {.image = std::move(cropped), .inWindow = inWindow, .dpr = dpr, .dark = dark};
    return m_backdrop.image;
}

void DeliveryGlassCard::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    const QRect shapeRect = rect().marginsRemoved(m_outer);
    if (shapeRect.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(shapeRect).adjusted(0.5, 0.5, -0.5, -0.5), DeliveryTheme::glassRadius,
                         DeliveryTheme::glassRadius);
    painter.save();
    painter.setClipPath(shape);
    painter.drawImage(shapeRect.topLeft(), backdropFor(shapeRect));
    painter.restore();
    painter.fillPath(
        shape, deliveryWithOpacity(theme.color(DeliveryColorRole::surface), DeliveryTheme::glassOpacity));
    painter.setPen(QPen(deliveryWithOpacity(theme.color(DeliveryColorRole::outlineVariant),
                                            DeliveryTheme::glassBorderOpacity),
                        1));
    painter.drawPath(shape);
}
