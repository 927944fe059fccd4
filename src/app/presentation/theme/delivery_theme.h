#pragma once

#include "navigation/delivery_theme_mode.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <array>

class QWidget;

// Colour roles of the theme. Widgets name a role; the colour comes from the theme in effect.
enum class DeliveryColorRole {
    primary,
    onPrimary,
    primaryContainer,
    onPrimaryContainer,
    secondary,
    onSecondary,
    secondaryContainer,
    onSecondaryContainer,
    tertiary,
    onTertiary,
    tertiaryContainer,
    onTertiaryContainer,
    background,       // page background
    surface,          // cards, dialogs, glass surfaces (card fill)
    onSurface,        // text on pages and cards
    onSurfaceVariant, // muted text and icons
    surfaceVariant,
    cardOutline,
    inputOutline,
    outline,
    outlineVariant,
    error,
    onError,
    errorContainer,
    onErrorContainer,
    inverseSurface,
    onInverseSurface,
    inversePrimary,
    scrim,
    count_
};

// Type scale. The display styles, the two largest headlines and the top-bar title use the
// display family; everything else the body family.
enum class DeliveryTextStyle {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
    topBarTitle,
};

/** The light or dark theme: colours, fonts and shapes, and the palette and style sheet derived
 *  from them. A value: build it, read it, compare brightness. `current()` is the theme in effect
 *  for the process-wide theme mode; `DeliveryAppearance` applies it to the application. */
class DeliveryTheme {
public:
    static constexpr qreal cardRadius = 18;
    static constexpr qreal glassRadius = 18;
    static constexpr qreal inputRadius = 12;
    static constexpr qreal buttonRadius = 12;
    static constexpr qreal chipRadius = 10;
    static constexpr int inputInset = 14;
    static constexpr qreal focusedOutlineWidth = 1.5;
    static constexpr qreal glassOpacity = 0.75;
    static constexpr qreal glassBorderOpacity = 0.6;
    static constexpr qreal backdropBlurSigma = 2;
    static constexpr qreal chipFillOpacity = 0.45;
    static constexpr qreal tabDividerOpacity = 0.4;
    static constexpr qreal displayLetterSpacing = 0.4;

    static DeliveryTheme build(DeliveryBrightness brightness);
    // The cached light or dark theme.
    static const DeliveryTheme& of(DeliveryBrightness brightness);
    // The theme the application is styled with: the one DeliveryAppearance applied last, or
    // before it exists the one of the process-wide theme mode. Custom painting reads this, so
    // it always matches the style sheet (also while a switch is being prepared).
    static const DeliveryTheme& current();
    static void setApplied(DeliveryBrightness brightness);

    // Preferred families first; the embedded faces stand in when the preferred ones are absent.
    static QStringList bodyFamilies();
    static QStringList displayFamilies();
    // Registers the embedded font files once per process.
    static void loadEmbeddedFonts();

    DeliveryBrightness brightness() const { return m_brightness; }
    bool isDark() const { return m_brightness == DeliveryBrightness::dark; }
    QColor color(DeliveryColorRole role) const { return m_colors[std::size_t(role)]; }
    QFont font(DeliveryTextStyle style) const;
    QPalette palette() const;
    QString styleSheet() const;

    // Gives a label (or any text widget) a text style and a colour role that follows theme switches.
    static void styleText(QWidget* widget, DeliveryTextStyle style,
                          DeliveryColorRole role = DeliveryColorRole::onSurface);
    // Name of a role as used by the `colorRole` property in the style sheet.
    static QString roleName(DeliveryColorRole role);

private:
    explicit DeliveryTheme(DeliveryBrightness brightness);

    DeliveryBrightness m_brightness;
    std::array<QColor, std::size_t(DeliveryColorRole::count_)> m_colors;
};

// A colour with its alpha replaced (0..1), for the theme's translucent fills.
QColor deliveryWithOpacity(QColor color, qreal opacity);
