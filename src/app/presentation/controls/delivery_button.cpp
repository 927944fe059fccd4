/*
 * Gives a push button a variant and an optional icon name, and turns both into a "variant" dynamic
 * property for the style sheet and an icon tinted in the label's colour. Every change ends in
 * restyle, which re-polishes the widget so rules keyed on that property take effect, while the
 * size hints add a floor of 48 × 44 for outlined buttons and a 40 px height for the others.
 */
#include "presentation/controls/delivery_button.h"

#include "presentation/controls/material_icon.h"

#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// The trailing return covers a value outside the enum, which falls back to the filled styling.
QString variantName(DeliveryButton::Variant variant) {
    switch (variant) {
    case DeliveryButton::Variant::filled:
        return u"filled"_s;
    case DeliveryButton::Variant::tonal:
        return u"tonal"_s;
    case DeliveryButton::Variant::outlined:
        return u"outlined"_s;
    case DeliveryButton::Variant::text:
        return u"text"_s;
    }
    return u"filled"_s;
}

// Filled and tonal buttons get their own on-colours; outlined and text fall out of the switch and
// share primary.
DeliveryColorRole labelRole(DeliveryButton::Variant variant) {
    switch (variant) {
    case DeliveryButton::Variant::filled:
        return DeliveryColorRole::onPrimary;
    case DeliveryButton::Variant::tonal:
        return DeliveryColorRole::onSecondaryContainer;
    case DeliveryButton::Variant::outlined:
    case DeliveryButton::Variant::text:
        break;
    }
    return DeliveryColorRole::primary;
}

} // namespace

DeliveryButton::DeliveryButton(Variant variant, const QString& text, QWidget* parent)
    : DeliveryButton(variant, QString(), text, parent) {}

DeliveryButton::DeliveryButton(Variant variant, const QString& iconName, const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , m_variant(variant)
    , m_iconName(iconName) {
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(18, 18));
    restyle();
}

DeliveryButton::~DeliveryButton() = default;

void DeliveryButton::setVariant(Variant variant) {
    // Setting the current variant again skips the re-polish.
    if (variant == m_variant)
        return;
    m_variant = variant;
    restyle();
}

void DeliveryButton::setIconName(const QString& iconName) {
    m_iconName = iconName;
    restyle();
}

QSize DeliveryButton::sizeHint() const {
    // For example, a QPushButton hint of 30 × 36 becomes 48 × 44 when outlined and 30 × 40
    // otherwise.
    const QSize minimum = m_variant == Variant::outlined ? QSize(48, 44) : QSize(0, 40);
    return QPushButton::sizeHint().expandedTo(minimum);
}

QSize DeliveryButton::minimumSizeHint() const {
    // The minimum equals the preferred size, so a layout can never squeeze the button below its
    // label's width.
    return sizeHint();
}

void DeliveryButton::restyle() {
    setProperty("variant", variantName(m_variant));
    setIcon(m_iconName.isEmpty() ? QIcon() : MaterialIcon::icon(m_iconName, labelRole(m_variant)));
    // Unpolish then polish makes the style re-read the changed dynamic property; setting the
    // property alone does not re-match selectors that test it.
    style()->unpolish(this);
    style()->polish(this);
    // The icon may have changed the size hint, so the layout is told to ask again.
    updateGeometry();
    update();
}
