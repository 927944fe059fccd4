/*
 * Computes and paints a form field's surroundings. layout splits a widget area into the outlined
 * box lowered by labelRise, icon slots, the value's rect and an optional helper line; sizeHint
 * works the other way, from a value width to a whole size. paint takes a Layout from layout plus
 * the widget's State and draws the fill, the outline with a gap for a floating label, the label,
 * the icons and the helper or error line. Throughout, a non-empty error wins over the helper and
 * colours the outline, label, trailing icon and line.
 */
#include "presentation/controls/delivery_field_decoration.h"

#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int iconSize = 24;
constexpr int iconGap = 12;
constexpr int helperGap = 4;
constexpr int helperHeight = 16;
constexpr int notchPadding = 4;

} // namespace

DeliveryFieldDecoration::Layout DeliveryFieldDecoration::layout(const QRect& area) const {
    Layout l;
    const int inset = DeliveryTheme::inputInset;
    l.box = QRect(area.left(), area.top() + labelRise, area.width(), boxHeight);
    int left = l.box.left() + inset;
    // QRect::right is inclusive, hence the + 1, so right - left is a width.
    int right = l.box.right() - inset + 1;
    if (!leadingIcon.isEmpty()) {
        // The icon sits 2 px outside the inset and 1 px below centre; with area top 0 the box
        // spans 8 to 59, centre y 33, so the icon spans 22 to 45, and the content begins 2 px
        // closer than iconGap.
        l.leadingIcon = QRect(left - 2, l.box.center().y() - iconSize / 2 + 1, iconSize, iconSize);
        left = l.leadingIcon.right() + 1 + iconGap - 2;
    }
    if (!trailingIcon.isEmpty()) {
        l.trailingIcon =
            QRect(right - iconSize + 2, l.box.center().y() - iconSize / 2 + 1, iconSize, iconSize);
        right = l.trailingIcon.left() - iconGap + 2;
    }
    // The value area drops 6 px from the box's top and bottom edges; its width clamps to 0 when
    // icons crowd a narrow box.
    l.content = QRect(left, l.box.top() + 6, std::max(0, right - left), boxHeight - 12);
    // The helper rect stays null without text, which paint checks before drawing the line.
    if (!helper.isEmpty() || !error.isEmpty())
        l.helper = QRect(l.box.left() + inset, l.box.bottom() + 1 + helperGap, l.box.width() - 2 * inset,
                         helperHeight);
    return l;
}

QSize DeliveryFieldDecoration::sizeHint(int contentWidth) const {
    // Each icon adds the full iconSize + iconGap, without the 2 px nudges layout makes; height is
    // 60, or 80 with a helper or error.
    int width = contentWidth + 2 * DeliveryTheme::inputInset;
    if (!leadingIcon.isEmpty())
        width += iconSize + iconGap;
    if (!trailingIcon.isEmpty())
        width += iconSize + iconGap;
    int height = labelRise + boxHeight;
    if (!helper.isEmpty() || !error.isEmpty())
        height += helperGap + helperHeight;
    return {width, height};
}

void DeliveryFieldDecoration::paint(QPainter& painter, const Layout& l, const State& state) const {
    const DeliveryTheme& theme = DeliveryTheme::current();
    const bool hasError = !error.isEmpty();
    const auto color = [&theme](DeliveryColorRole role) { return theme.color(role); };
    // Label, icons and helper share this colour: onSurfaceVariant, or onSurface at 38 % when
    // disabled.
    const QColor muted = state.enabled ? color(DeliveryColorRole::onSurfaceVariant)
                                       : deliveryWithOpacity(color(DeliveryColorRole::onSurface), 0.38);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Outline colour and width by state.
    QColor outline = color(DeliveryColorRole::inputOutline);
    qreal outlineWidth = 1;
    // Precedence is disabled, then error, then focus, then hover; an error outline thickens only
    // while focused.
    if (!state.enabled) {
        outline = deliveryWithOpacity(color(DeliveryColorRole::onSurface), 0.12);
    } else if (hasError) {
        outline = color(DeliveryColorRole::error);
        outlineWidth = state.focused ? DeliveryTheme::focusedOutlineWidth : 1;
    } else if (state.focused) {
        outline = color(DeliveryColorRole::primary);
        outlineWidth = DeliveryTheme::focusedOutlineWidth;
    } else if (state.hovered) {
        outline = color(DeliveryColorRole::onSurfaceVariant);
    }

    // Inset by half the pen width so the stroke stays inside l.box instead of being cut at the
    // widget edge.
    const QRectF box =
        QRectF(l.box).adjusted(outlineWidth / 2, outlineWidth / 2, -outlineWidth / 2, -outlineWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, DeliveryTheme::inputRadius, DeliveryTheme::inputRadius);
    painter.fillPath(shape, state.enabled ? color(DeliveryColorRole::surface)
                                          : deliveryWithOpacity(color(DeliveryColorRole::onSurface), 0.04));

    // The floating label sits in a gap of the outline.
    const QFont smallFont = theme.font(DeliveryTextStyle::bodySmall);
    QRectF notch;
    if (state.floating && !label.isEmpty()) {
        const QFontMetrics metrics(smallFont);
        // Slack for fractional advances, which would otherwise elide a label that fits.
        const int labelWidth =
            std::min(metrics.horizontalAdvance(label) + 2, l.box.width() - 2 * DeliveryTheme::inputInset);
        // The gap spans the label plus notchPadding each side and is centred on the box's top
        // edge; the label width is capped at the box width minus both insets.
        notch = QRectF(l.box.left() + DeliveryTheme::inputInset - notchPadding,
                       l.box.top() - metrics.height() / 2.0, labelWidth + 2 * notchPadding, metrics.height());
    }
    // Clipping to everything but the gap breaks the outline stroke where the label sits; clipping
    // is turned off right after the stroke so the label itself is not cut.
    if (!notch.isNull()) {
        QPainterPath outside;
        outside.addRect(QRectF(painter.window()));
        QPainterPath gap;
        gap.addRect(notch);
        painter.setClipPath(outside.subtracted(gap));
    }
    painter.setPen(QPen(outline, outlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.setClipping(false);

    // Label: floating on the outline, or in the value's place.
    if (!label.isEmpty()) {
        QColor labelColor = muted;
        // The error colour wins over the focus colour, and both apply only while enabled.
        if (state.enabled && hasError)
            labelColor = color(DeliveryColorRole::error);
        else if (state.enabled && state.focused)
            labelColor = color(DeliveryColorRole::primary);
        painter.setPen(labelColor);
        if (state.floating) {
            painter.setFont(smallFont);
            // The floating label is drawn inside the gap minus its padding and elided to that
            // width.
            const QRectF text = notch.adjusted(notchPadding, 0, -notchPadding, 0);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(smallFont).elidedText(label, Qt::ElideRight, int(text.width())));
        } else {
            // A label that is not floating sits in the value's place in the body font.
            const QFont bodyFont = theme.font(DeliveryTextStyle::bodyLarge);
            painter.setFont(bodyFont);
            painter.drawText(l.content, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(bodyFont).elidedText(label, Qt::ElideRight, l.content.width()));
        }
    }

    // Icons.
    const auto drawIcon = [&](const QString& name, const QRect& rect) {
        if (name.isEmpty() || rect.isNull())
            return;
        painter.setFont(MaterialIcon::font(rect.height()));
        // Comparing addresses tells the trailing icon apart from the leading one, since only the
        // trailing icon turns error-coloured.
        painter.setPen(hasError && state.enabled && &name == &trailingIcon ? color(DeliveryColorRole::error)
                                                                           : muted);
        painter.drawText(rect, Qt::AlignCenter, MaterialIcon::glyph(name));
    };
    drawIcon(leadingIcon, l.leadingIcon);
    drawIcon(trailingIcon, l.trailingIcon);

    // Explanatory line or error.
    if (!l.helper.isNull()) {
        painter.setFont(smallFont);
        painter.setPen(hasError && state.enabled ? color(DeliveryColorRole::error) : muted);
        // The line shows the error text whenever one is set, otherwise the helper.
        const QString text = hasError ? error : helper;
        painter.drawText(l.helper, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(smallFont).elidedText(text, Qt::ElideRight, l.helper.width()));
    }
    // Restoring undoes the font, pen, brush and render hint set here, leaving the caller's painter
    // as it was.
    painter.restore();
}
