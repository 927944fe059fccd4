/*
 * Holds the theme mode and the system's brightness, and resolves them into the brightness in
 * effect. Both setters emit changed() only when their value actually differs.
 */
#include "navigation/delivery_theme_mode.h"

DeliveryThemeMode::DeliveryThemeMode(QObject* parent)
    : QObject(parent) {}

DeliveryThemeMode::~DeliveryThemeMode() = default;

DeliveryThemeMode& DeliveryThemeMode::instance() {
    static DeliveryThemeMode mode;
    return mode;
}

void DeliveryThemeMode::setMode(ThemeMode mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

void DeliveryThemeMode::setSystemBrightness(DeliveryBrightness brightness) {
    if (brightness == m_systemBrightness)
        return;
    m_systemBrightness = brightness;
    Q_EMIT changed();
}

// In system mode the stored system brightness decides. Light and dark ignore it.
DeliveryBrightness DeliveryThemeMode::brightness() const {
    switch (m_mode) {
    case ThemeMode::light:
        return DeliveryBrightness::light;
    case ThemeMode::dark:
        return DeliveryBrightness::dark;
    case ThemeMode::system:
        break;
    }
    return m_systemBrightness;
}

void DeliveryThemeMode::toggle() {
    // The result is always an explicit mode. For example, toggling in system mode while the system
    // is dark sets light, and later system changes no longer apply.
    setMode(brightness() == DeliveryBrightness::dark ? ThemeMode::light : ThemeMode::dark);
}
