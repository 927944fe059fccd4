#pragma once

#include "presentation/theme/delivery_theme.h"

#include <QObject>

/** Keeps the application styled with the theme in effect: reads the system's brightness into
 *  the process-wide theme mode, and on every change of the brightness in effect applies the
 *  other theme's style, palette and style sheet to the whole application. Frames that animate
 *  the switch grab themselves on `aboutToChangeTheme`. Created on first use. */
class DeliveryAppearance : public QObject {
    Q_OBJECT

public:
    static DeliveryAppearance& instance();

    const DeliveryTheme& theme() const { return DeliveryTheme::of(m_applied); }
    // The system's light or dark preference as the platform reports it.
    static DeliveryBrightness platformBrightness();

Q_SIGNALS:
    void aboutToChangeTheme();
    void themeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DeliveryAppearance();
    void follow();
    void apply();

    DeliveryBrightness m_applied = DeliveryBrightness::light;
    bool m_rereadScheduled = false;
};
