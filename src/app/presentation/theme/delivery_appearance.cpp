/*
 * Applies the light or dark theme to the whole application and keeps it in step with the system.
 * The single instance, parented to qApp, gives the platform's brightness to DeliveryThemeMode,
 * applies the resulting theme, and then listens for two things. It follows the mode's changes
 * through follow. Through an application-wide event filter it also catches system theme changes,
 * which feed the mode again. m_applied records the brightness whose palette and sheet are
 * installed.
 */
#include "presentation/theme/delivery_appearance.h"

#include <QApplication>
#include <QEvent>
#include <QSettings>
#include <QStyleFactory>

using namespace Qt::StringLiterals;

namespace {

// A window darker than its text is read as dark; for example, a near-black window with light text
// gives dark.
DeliveryBrightness brightnessOfPalette(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    return window.lightness() < text.lightness() ? DeliveryBrightness::dark : DeliveryBrightness::light;
}

// The platform's palette, read before the theme replaces the application's palette.
DeliveryBrightness initialPlatformBrightness() {
    static const DeliveryBrightness initial = brightnessOfPalette(QGuiApplication::palette());
    return initial;
}

} // namespace

DeliveryAppearance& DeliveryAppearance::instance() {
    // Created on the first call and owned by qApp through the constructor, so a QApplication must
    // already exist.
    static DeliveryAppearance* appearance = new DeliveryAppearance();
    return *appearance;
}

DeliveryAppearance::DeliveryAppearance()
    : QObject(qApp) {
    DeliveryThemeMode& mode = DeliveryThemeMode::instance();
    // The platform is read here, before apply() replaces the application palette, so the cached
    // palette reading reflects the platform and not the theme.
    mode.setSystemBrightness(platformBrightness());
    m_applied = mode.brightness();
    if (auto* style = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(style);
    QApplication::setFont(DeliveryTheme::of(m_applied).font(DeliveryTextStyle::bodyMedium));
    apply();
    connect(&mode, &DeliveryThemeMode::changed, this, &DeliveryAppearance::follow);
    qApp->installEventFilter(this);
}

DeliveryBrightness DeliveryAppearance::platformBrightness() {
#ifdef Q_OS_WIN
    // On Windows, 0 in AppsUseLightTheme means dark and any other number means light; when the
    // value is missing, the cached palette reading is used.
    const QSettings personalize(
        u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"_s,
        QSettings::NativeFormat);
    const QVariant light = personalize.value(u"AppsUseLightTheme"_s);
    if (light.isValid())
        return light.toInt() == 0 ? DeliveryBrightness::dark : DeliveryBrightness::light;
#endif
    // The palette reading is cached at its first call, so later rereads return that same value.
    return initialPlatformBrightness();
}

bool DeliveryAppearance::eventFilter(QObject* watched, QEvent* event) {
    // The system switched between light and dark: read it again once the burst of events is over.
    if (event->type() == QEvent::ThemeChange && !m_rereadScheduled) {
        // One switch can produce several ThemeChange events; the flag keeps at most one queued
        // reread pending.
        m_rereadScheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_rereadScheduled = false;
                DeliveryThemeMode::instance().setSystemBrightness(platformBrightness());
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void DeliveryAppearance::follow() {
    const DeliveryBrightness wanted = DeliveryThemeMode::instance().brightness();
    if (wanted == m_applied)
        return;
    // Emitted before anything changes, so listeners still see the old theme when they grab
    // themselves.
    Q_EMIT aboutToChangeTheme();
    m_applied = wanted;
    apply();
    Q_EMIT themeChanged();
}

void DeliveryAppearance::apply() {
    const DeliveryTheme& theme = DeliveryTheme::of(m_applied);
    DeliveryTheme::setApplied(m_applied);
    QApplication::setPalette(theme.palette());
    qApp->setStyleSheet(theme.styleSheet());
}
