#pragma once

#include "navigation/delivery_brightness.h"

#include <QObject>

enum class ThemeMode { system, light, dark };

/** The process-wide theme mode (follow the system, light or dark) and the system's brightness.
 *  Memory only: every start follows the system. The widget layer feeds `setSystemBrightness`
 *  from the platform; tests feed it directly. `changed()` fires when either value changes. */
class DeliveryThemeMode : public QObject {
    Q_OBJECT

public:
    explicit DeliveryThemeMode(QObject* parent = nullptr);
    ~DeliveryThemeMode() override;

    static DeliveryThemeMode& instance();

    ThemeMode mode() const { return m_mode; }
    void setMode(ThemeMode mode);
    DeliveryBrightness systemBrightness() const { return m_systemBrightness; }
    void setSystemBrightness(DeliveryBrightness brightness);
    // The brightness in effect.
    DeliveryBrightness brightness() const;
    // What the theme switch does: leave the system's lead for the opposite of what is shown.
    void toggle();

Q_SIGNALS:
    void changed();

private:
    ThemeMode m_mode = ThemeMode::system;
    DeliveryBrightness m_systemBrightness = DeliveryBrightness::light;
};
