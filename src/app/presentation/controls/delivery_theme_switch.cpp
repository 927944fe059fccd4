/*
 * An icon button whose click toggles the shared DeliveryThemeMode. It re-syncs its icon, tooltip
 * and accessible name once at construction and again whenever that mode reports a change.
 */
#include "presentation/controls/delivery_theme_switch.h"

#include "navigation/delivery_theme_mode.h"
#include "presentation/controls/material_icon.h"

using namespace Qt::StringLiterals;

DeliveryThemeSwitch::DeliveryThemeSwitch(QWidget* parent)
    : QToolButton(parent) {
    setObjectName(u"deliveryThemeSwitch"_s);
    setAutoRaise(true);
    setIconSize(QSize(24, 24));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [] { DeliveryThemeMode::instance().toggle(); });
    connect(&DeliveryThemeMode::instance(), &DeliveryThemeMode::changed, this, &DeliveryThemeSwitch::sync);
    sync();
}

DeliveryThemeSwitch::~DeliveryThemeSwitch() = default;

void DeliveryThemeSwitch::sync() {
    const bool dark = DeliveryThemeMode::instance().brightness() == DeliveryBrightness::dark;
    // The icon and tip name the theme a click would switch to: the light-mode icon while dark, and
    // the dark-mode icon while light.
    setIcon(MaterialIcon::icon(dark ? u"light_mode"_s : u"dark_mode"_s, DeliveryColorRole::onSurfaceVariant));
    const QString tip = dark ? u"Passer au thème clair"_s : u"Passer au thème sombre"_s;
    setToolTip(tip);
    setAccessibleName(tip);
}
