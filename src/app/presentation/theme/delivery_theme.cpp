/*
 * Defines the two themes, light and dark, each built once from a table of colours per role. From a
 * theme it derives fonts, a Qt palette and the application style sheet. of() hands out the two
 * shared instances. current() picks the one recorded by setApplied, or the theme mode's choice
 * before anything has been applied. The style sheet combines one text-colour rule per role,
 * matched by the colorRole property that styleText sets, with a fixed sheet whose placeholders are
 * filled from the theme's colours and state layers.
 */
#include "presentation/theme/delivery_theme.h"

#include <QFontDatabase>
#include <QVariant>
#include <QWidget>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Role = DeliveryColorRole;

// One row of the table: a role with its colour in each brightness. The constructor stores each row
// under its own role, so the rows may come in any order.
struct RoleColors {
    Role role;
    QRgb light;
    QRgb dark;
};

// The fixed colours of the brand, then the remaining Material roles of the scheme generated
// from the seed #0757B8 (tones of its neutral and error palettes).
constexpr RoleColors roleColors[] = {
    {Role::primary, 0xFF0757B8, 0xFF73B7FF},
    {Role::onPrimary, 0xFFFFFFFF, 0xFF002C58},
    {Role::primaryContainer, 0xFFD8E9FF, 0xFF153C66},
    {Role::onPrimaryContainer, 0xFF092E57, 0xFFD8E9FF},
    {Role::secondary, 0xFF9C4400, 0xFFFFB36F},
    {Role::onSecondary, 0xFFFFFFFF, 0xFF512600},
    {Role::secondaryContainer, 0xFFFFE2C8, 0xFF623409},
    {Role::onSecondaryContainer, 0xFF4A2506, 0xFFFFE2C8},
    {Role::tertiary, 0xFF9C4400, 0xFFFFB36F},
    {Role::onTertiary, 0xFFFFFFFF, 0xFF512600},
    {Role::tertiaryContainer, 0xFFFFE2C8, 0xFF623409},
    {Role::onTertiaryContainer, 0xFF4A2506, 0xFFFFE2C8},
    {Role::background, 0xFFF4F8FF, 0xFF0C1024},
    {Role::surface, 0xFFFFFFFF, 0xFF151C36},
    {Role::onSurface, 0xFF191C20, 0xFFE1E2E9},
    {Role::onSurfaceVariant, 0xFF43474E, 0xFFC3C6CF},
    {Role::surfaceVariant, 0xFFDFE2EB, 0xFF43474E},
    {Role::cardOutline, 0xFFD4E1F1, 0xFF394B67},
    {Role::inputOutline, 0xFFC9D9EC, 0xFF384B64},
    {Role::outline, 0xFF73777F, 0xFF8D9199},
    {Role::outlineVariant, 0xFFC3C6CF, 0xFF43474E},
    {Role::error, 0xFFBA1A1A, 0xFFFFB4AB},
    {Role::onError, 0xFFFFFFFF, 0xFF690005},
    {Role::errorContainer, 0xFFFFDAD6, 0xFF93000A},
    {Role::onErrorContainer, 0xFF410002, 0xFFFFDAD6},
    {Role::inverseSurface, 0xFF2E3135, 0xFFE1E2E9},
    {Role::onInverseSurface, 0xFFEFF0F7, 0xFF2E3135},
    {Role::inversePrimary, 0xFFA6C8FF, 0xFF0757B8},
    {Role::scrim, 0xFF000000, 0xFF000000},
};
// Only the count is checked: one row per role keeps the table the same size as the enum.
static_assert(std::size(roleColors) == std::size_t(Role::count_));

// Read by position as roleNames[role], so this list, unlike the colour table, must follow the
// order of DeliveryColorRole.
constexpr const char* roleNames[] = {
    "primary",
    "onPrimary",
    "primaryContainer",
    "onPrimaryContainer",
    "secondary",
    "onSecondary",
    "secondaryContainer",
    "onSecondaryContainer",
    "tertiary",
    "onTertiary",
    "tertiaryContainer",
    "onTertiaryContainer",
    "background",
    "surface",
    "onSurface",
    "onSurfaceVariant",
    "surfaceVariant",
    "cardOutline",
    "inputOutline",
    "outline",
    "outlineVariant",
    "error",
    "onError",
    "errorContainer",
    "onErrorContainer",
    "inverseSurface",
    "onInverseSurface",
    "inversePrimary",
    "scrim",
};
static_assert(std::size(roleNames) == std::size_t(Role::count_));

// Preferred faces, then the faces embedded in the module's resources.
const QString centuryGothic = u"Century Gothic"_s;
const QString urwGothic = u"URW Gothic"_s;
const QString lemonMilk = u"LEMON MILK"_s;
const QString leagueSpartan = u"League Spartan"_s;

// Registered once by loadEmbeddedFonts. The returned font ids are not kept; the faces are found
// later by family name.
constexpr const char* embeddedFontFiles[] = {
    ":/fonts/URWGothic-Book.otf",
    ":/fonts/URWGothic-Demi.otf",
    ":/fonts/LeagueSpartan-Bold.otf",
    ":/fonts/MaterialIcons-Regular.ttf",
};

// Opaque colours become #rrggbb; others become rgba with integer channels and an alpha from 0 to
// 255. For example, primary at opacity 0.08 gives an alpha of about 20.
QString css(const QColor& color) {
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// The colour of a state layer (hover, press) of `content` over `base`, as Material draws it.
QColor layered(const QColor& base, const QColor& content, qreal amount) {
    // Moves each channel of base toward content by amount and keeps base's alpha. For example, a
    // channel of 0 moving toward 255 at 0.08 gives qRound(20.4) = 20.
    const auto mix = [amount](int a, int b) { return qRound(a + (b - a) * amount); };
    return QColor(mix(base.red(), content.red()), mix(base.green(), content.green()),
                  mix(base.blue(), content.blue()), base.alpha());
}

struct TypeScale {
    int pixelSize;
    QFont::Weight weight;
    bool display;
};

// The display flag selects the display families and letter spacing; for display styles font()
// picks the weight itself and ignores this one.
TypeScale typeScale(DeliveryTextStyle style) {
    using S = DeliveryTextStyle;
    switch (style) {
    case S::displayLarge:
        return {57, QFont::Normal, true};
    case S::displayMedium:
        return {45, QFont::Normal, true};
    case S::displaySmall:
        return {36, QFont::Normal, true};
    case S::headlineLarge:
        return {32, QFont::Normal, true};
    case S::headlineMedium:
        return {28, QFont::Normal, true};
    case S::headlineSmall:
        return {24, QFont::Normal, false};
    case S::titleLarge:
        return {22, QFont::Normal, false};
    case S::titleMedium:
        return {16, QFont::DemiBold, false};
    case S::titleSmall:
        return {14, QFont::DemiBold, false};
    case S::bodyLarge:
        return {16, QFont::Normal, false};
    case S::bodyMedium:
        return {14, QFont::Normal, false};
    case S::bodySmall:
        return {12, QFont::Normal, false};
    case S::labelLarge:
        return {14, QFont::DemiBold, false};
    case S::labelMedium:
        return {12, QFont::DemiBold, false};
    case S::labelSmall:
        return {11, QFont::DemiBold, false};
    case S::topBarTitle:
        return {18, QFont::Normal, true};
    }
    // Reached only for a value outside the enumerators, and gives the same scale as bodyMedium.
    return {14, QFont::Normal, false};
}

} // namespace

// Replaces the alpha rather than scaling it: a half-transparent colour at opacity 0.38 ends at
// exactly 0.38.
QColor deliveryWithOpacity(QColor color, qreal opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

DeliveryTheme::DeliveryTheme(DeliveryBrightness brightness)
    : m_brightness(brightness) {
    for (const RoleColors& entry : roleColors)
        m_colors[std::size_t(entry.role)] =
            QColor::fromRgb(brightness == DeliveryBrightness::dark ? entry.dark : entry.light);
}

DeliveryTheme DeliveryTheme::build(DeliveryBrightness brightness) {
    // Fonts are registered before the first theme exists, so the families it asks for can be
    // found.
    loadEmbeddedFonts();
    return DeliveryTheme(brightness);
}

const DeliveryTheme& DeliveryTheme::of(DeliveryBrightness brightness) {
    // Each theme is built on the first call to of() and lives for the rest of the process, so the
    // references it returns stay valid.
    static const DeliveryTheme light = build(DeliveryBrightness::light);
    static const DeliveryTheme dark = build(DeliveryBrightness::dark);
    return brightness == DeliveryBrightness::dark ? dark : light;
}

namespace {
std::optional<DeliveryBrightness> appliedBrightness;
} // namespace

const DeliveryTheme& DeliveryTheme::current() {
    // Until DeliveryAppearance calls setApplied, the current theme follows the mode's brightness;
    // after that, only setApplied changes it.
    return of(appliedBrightness.value_or(DeliveryThemeMode::instance().brightness()));
}

void DeliveryTheme::setApplied(DeliveryBrightness brightness) {
    appliedBrightness = brightness;
}

void DeliveryTheme::loadEmbeddedFonts() {
    // The lambda runs once per process, on whichever of build, bodyFamilies or displayFamilies
    // calls first.
    static const bool loaded = [] {
        for (const char* file : embeddedFontFiles)
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        return true;
    }();
    Q_UNUSED(loaded);
}

// Asking the font database costs a font-configuration lookup: views ask for fonts at every layout and
// paint, so the families are looked up once (the installed fonts do not change while the program runs).
QStringList DeliveryTheme::bodyFamilies() {
    static const QStringList families = [] {
        loadEmbeddedFonts();
        // The preferred face is used only when installed, with the embedded face after it as
        // fallback; otherwise only the embedded face is listed.
        return QFontDatabase::hasFamily(centuryGothic) ? QStringList{centuryGothic, urwGothic}
                                                       : QStringList{urwGothic};
    }();
    return families;
}

QStringList DeliveryTheme::displayFamilies() {
    static const QStringList families = [] {
        loadEmbeddedFonts();
        return QFontDatabase::hasFamily(lemonMilk) ? QStringList{lemonMilk, leagueSpartan}
                                                   : QStringList{leagueSpartan};
    }();
    return families;
}

QFont DeliveryTheme::font(DeliveryTextStyle style) const {
    const TypeScale scale = typeScale(style);
    QFont font;
    font.setPixelSize(scale.pixelSize);
    // Display styles ignore the scale's weight and choose one according to the face that is
    // actually present.
    if (scale.display) {
        const QStringList families = displayFamilies();
        font.setFamilies(families);
        font.setLetterSpacing(QFont::AbsoluteSpacing, displayLetterSpacing);
        // The first family is lemonMilk only when that face is installed, as displayFamilies
        // decides.
        if (families.first() == lemonMilk) {
            font.setWeight(QFont::Normal);
        } else {
            // The stand-in face has lower case letters and a lighter regular weight: match
            // the capitals-only, heavy look of the preferred face.
            font.setWeight(QFont::Bold);
            font.setCapitalization(QFont::AllUppercase);
        }
    } else {
        font.setFamilies(bodyFamilies());
        font.setWeight(scale.weight);
    }
    return font;
}

QPalette DeliveryTheme::palette() const {
    const QColor onSurface = color(Role::onSurface);
    // Disabled text is onSurface at 0.38 opacity; disabled fields and buttons take the background
    // colour instead of the surface.
    const QColor disabledText = deliveryWithOpacity(onSurface, 0.38);
    QPalette p;
    p.setColor(QPalette::Window, color(Role::background));
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, color(Role::surface));
    p.setColor(QPalette::AlternateBase, color(Role::background));
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, color(Role::surface));
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::BrightText, color(Role::error));
    p.setColor(QPalette::Highlight, color(Role::primary));
    p.setColor(QPalette::HighlightedText, color(Role::onPrimary));
    p.setColor(QPalette::Link, color(Role::primary));
    p.setColor(QPalette::LinkVisited, color(Role::primary));
    p.setColor(QPalette::PlaceholderText, color(Role::onSurfaceVariant));
    p.setColor(QPalette::ToolTipBase, color(Role::inverseSurface));
    p.setColor(QPalette::ToolTipText, color(Role::onInverseSurface));
    p.setColor(QPalette::Light, color(Role::surface));
    p.setColor(QPalette::Midlight, color(Role::cardOutline));
    p.setColor(QPalette::Mid, color(Role::inputOutline));
    p.setColor(QPalette::Dark, color(Role::outline));
    // The shadow is the scrim colour at 0.3 opacity, replacing the colour's own alpha.
    p.setColor(QPalette::Shadow, deliveryWithOpacity(color(Role::scrim), 0.3));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, color(Role::background));
    p.setColor(QPalette::Disabled, QPalette::Button, color(Role::background));
    return p;
}

QString DeliveryTheme::roleName(DeliveryColorRole role) {
    return QString::fromLatin1(roleNames[std::size_t(role)]);
}

void DeliveryTheme::styleText(QWidget* widget, DeliveryTextStyle style, DeliveryColorRole role) {
    // The font comes from the theme current at this call and stays until set again. The colour is
    // not set here: the sheet rule for the colorRole property supplies it, so it follows each new
    // sheet.
    widget->setFont(current().font(style));
    widget->setProperty("colorRole", roleName(role));
}

QString DeliveryTheme::styleSheet() const {
    const auto c = [this](Role role) { return css(color(role)); };
    const auto a = [this](Role role, qreal opacity) {
        return css(deliveryWithOpacity(color(role), opacity));
    };
    const auto state = [this](Role base, Role content, qreal amount) {
        return css(layered(color(base), color(content), amount));
    };

    // The sheet opens with one rule per role; a label styled with onSurface matches
    // *[colorRole="onSurface"] and takes that role's colour.
    QString sheet;
    // Text colours by role, for labels and icon glyphs styled with `styleText`.
    for (std::size_t i = 0; i < std::size_t(Role::count_); ++i)
        sheet += u"*[colorRole=\"%1\"] { color: %2; }\n"_s.arg(QString::fromLatin1(roleNames[i]),
                                                               css(m_colors[i]));

    // Each word between % signs is a placeholder filled from the table below.
    sheet += uR"(
QToolTip { color: %ON_INVERSE%; background-color: %INVERSE%; border: none; border-radius: 4px; padding: 4px 8px; }

DeliveryButton { border-radius: 12px; padding: 10px 20px; font-size: 14px; font-weight: 600; border: none; }
DeliveryButton[variant="filled"] { background-color: %PRIMARY%; color: %ON_PRIMARY%; }
DeliveryButton[variant="filled"]:hover { background-color: %PRIMARY_HOVER%; }
DeliveryButton[variant="filled"]:pressed { background-color: %PRIMARY_PRESSED%; }
DeliveryButton[variant="tonal"] { background-color: %SECONDARY_CONTAINER%; color: %ON_SECONDARY_CONTAINER%; }
DeliveryButton[variant="tonal"]:hover { background-color: %TONAL_HOVER%; }
DeliveryButton[variant="tonal"]:pressed { background-color: %TONAL_PRESSED%; }
DeliveryButton[variant="outlined"] { background-color: transparent; color: %PRIMARY%; border: 1px solid %OUTLINE%; padding: 11px 13px; font-weight: 500; }
DeliveryButton[variant="outlined"]:hover { background-color: %PRIMARY_8%; }
DeliveryButton[variant="outlined"]:pressed { background-color: %PRIMARY_12%; }
DeliveryButton[variant="text"] { background-color: transparent; color: %PRIMARY%; padding: 10px 12px; }
DeliveryButton[variant="text"]:hover { background-color: %PRIMARY_8%; }
DeliveryButton[variant="text"]:pressed { background-color: %PRIMARY_12%; }
DeliveryButton:disabled { background-color: %ON_SURFACE_12%; color: %ON_SURFACE_38%; }
DeliveryButton[variant="outlined"]:disabled { background-color: transparent; border: 1px solid %ON_SURFACE_12%; }
DeliveryButton[variant="text"]:disabled { background-color: transparent; }

DeliveryChip { border: none; border-radius: 10px; padding: 6px 12px; font-size: 14px; font-weight: 500; background-color: %CHIP%; color: %ON_SURFACE%; }
DeliveryChip:hover { background-color: %CHIP_HOVER%; }
DeliveryChip:checked { background-color: %PRIMARY_CONTAINER%; }
DeliveryChip:checked:hover { background-color: %PRIMARY_CONTAINER_HOVER%; }
DeliveryChip:disabled { background-color: %ON_SURFACE_12%; color: %ON_SURFACE_38%; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit {
    background-color: %SURFACE%; color: %ON_SURFACE%; border: 1px solid %INPUT_OUTLINE%; border-radius: 12px;
    padding: 9px 13px; selection-background-color: %PRIMARY%; selection-color: %ON_PRIMARY%; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus {
    border: 2px solid %PRIMARY%; padding: 8px 12px; }
QLineEdit:disabled { color: %ON_SURFACE_38%; }
DeliveryTextField QLineEdit, DeliveryTextField QLineEdit:focus {
    background-color: transparent; border: none; padding: 0px; }

QTabBar { qproperty-drawBase: 0; }
QTabBar::tab { background: transparent; color: %ON_SURFACE_VARIANT%; border: none; border-bottom: 3px solid transparent;
    padding: 12px 16px 9px 16px; font-size: 14px; font-weight: 500; }
QTabBar::tab:selected { color: %PRIMARY%; border-bottom: 3px solid %PRIMARY%; }
QTabBar::tab:hover:!selected { color: %ON_SURFACE%; }
QTabWidget::pane { border: none; border-top: 1px solid %TAB_DIVIDER%; }

QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; }
QScrollBar::handle:vertical { background: %SCROLL%; border-radius: 3px; min-height: 32px; margin: 2px; }
QScrollBar::handle:horizontal { background: %SCROLL%; border-radius: 3px; min-width: 32px; margin: 2px; }
QScrollBar::handle:hover { background: %SCROLL_HOVER%; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QMenu { background-color: %SURFACE%; color: %ON_SURFACE%; border: 1px solid %CARD_OUTLINE%; border-radius: 12px; padding: 6px; }
QMenu::item { padding: 8px 16px; border-radius: 8px; }
QMenu::item:selected { background-color: %PRIMARY_8%; }
)"_s;

    // Every key is closed by %, and no value contains a %, so no key can match inside another key
    // or inside a value already inserted; the replacement order does not matter.
    const std::pair<QString, QString> values[] = {
        {u"%ON_INVERSE%"_s, c(Role::onInverseSurface)},
        {u"%INVERSE%"_s, c(Role::inverseSurface)},
        {u"%PRIMARY_HOVER%"_s, state(Role::primary, Role::onPrimary, 0.08)},
        {u"%PRIMARY_PRESSED%"_s, state(Role::primary, Role::onPrimary, 0.12)},
        {u"%PRIMARY_CONTAINER_HOVER%"_s, state(Role::primaryContainer, Role::onPrimaryContainer, 0.08)},
        {u"%PRIMARY_CONTAINER%"_s, c(Role::primaryContainer)},
        {u"%PRIMARY_8%"_s, a(Role::primary, 0.08)},
        {u"%PRIMARY_12%"_s, a(Role::primary, 0.12)},
        {u"%ON_PRIMARY%"_s, c(Role::onPrimary)},
        {u"%PRIMARY%"_s, c(Role::primary)},
        {u"%TONAL_HOVER%"_s, state(Role::secondaryContainer, Role::onSecondaryContainer, 0.08)},
        {u"%TONAL_PRESSED%"_s, state(Role::secondaryContainer, Role::onSecondaryContainer, 0.12)},
        {u"%SECONDARY_CONTAINER%"_s, c(Role::secondaryContainer)},
        {u"%ON_SECONDARY_CONTAINER%"_s, c(Role::onSecondaryContainer)},
        {u"%CHIP_HOVER%"_s, a(Role::secondaryContainer, 0.7)},
        {u"%CHIP%"_s, a(Role::secondaryContainer, chipFillOpacity)},
        {u"%ON_SURFACE_12%"_s, a(Role::onSurface, 0.12)},
        {u"%ON_SURFACE_38%"_s, a(Role::onSurface, 0.38)},
        {u"%ON_SURFACE_VARIANT%"_s, c(Role::onSurfaceVariant)},
        {u"%ON_SURFACE%"_s, c(Role::onSurface)},
        {u"%SURFACE%"_s, c(Role::surface)},
        {u"%INPUT_OUTLINE%"_s, c(Role::inputOutline)},
        {u"%CARD_OUTLINE%"_s, c(Role::cardOutline)},
        {u"%OUTLINE%"_s, c(Role::outline)},
        {u"%TAB_DIVIDER%"_s, a(Role::outlineVariant, tabDividerOpacity)},
        {u"%SCROLL_HOVER%"_s, a(Role::onSurfaceVariant, 0.55)},
        {u"%SCROLL%"_s, a(Role::onSurfaceVariant, 0.3)},
    };
    for (const auto& [key, value] : values)
        sheet.replace(key, value);
    return sheet;
}
