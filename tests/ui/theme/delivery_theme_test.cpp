/*
 * Checks the built light and dark themes against fixed colour values, fonts and icon code points,
 * then drives the theme switch inside a DeliveryApp. The colour test builds both themes with
 * DeliveryTheme::build and compares each role's colour, the palette and the generated style sheet.
 * The switch test works on the shared DeliveryAppearance and DeliveryThemeMode singletons: it sets
 * the system brightness, clicks the switch, and reads the application palette through windowColor
 * to see which theme is applied. Because those singletons are shared, this test leaves the mode
 * set to light.
 */
#include "navigation/delivery_theme_mode.h"
#include "presentation/controls/delivery_theme_switch.h"
#include "presentation/controls/material_icon.h"
#include "presentation/shell/delivery_app.h"
#include "presentation/theme/delivery_appearance.h"
#include "presentation/theme/delivery_theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reads the application-wide palette, which changes when a theme is applied, rather than a
// widget's own palette.
QColor windowColor() {
    return QApplication::palette().color(QPalette::Window);
}

} // namespace

TEST(DeliveryTheme, FixedColoursAndShapes) {
    const DeliveryTheme light = DeliveryTheme::build(DeliveryBrightness::light);
    const DeliveryTheme dark = DeliveryTheme::build(DeliveryBrightness::dark);
    using R = DeliveryColorRole;
    // Each row holds a role and its expected light and dark colours as lower-case names, the form
    // QColor::name returns.
    const std::tuple<R, const char*, const char*> table[] = {
        {R::primary, "#0757b8", "#73b7ff"},           {R::onPrimary, "#ffffff", "#002c58"},
        {R::primaryContainer, "#d8e9ff", "#153c66"},  {R::onPrimaryContainer, "#092e57", "#d8e9ff"},
        {R::secondary, "#9c4400", "#ffb36f"},         {R::tertiary, "#9c4400", "#ffb36f"},
        {R::onSecondary, "#ffffff", "#512600"},       {R::secondaryContainer, "#ffe2c8", "#623409"},
        {R::tertiaryContainer, "#ffe2c8", "#623409"}, {R::onSecondaryContainer, "#4a2506", "#ffe2c8"},
        {R::background, "#f4f8ff", "#0c1024"},        {R::surface, "#ffffff", "#151c36"},
        {R::cardOutline, "#d4e1f1", "#394b67"},       {R::inputOutline, "#c9d9ec", "#384b64"},
    };
    // Each mismatch is reported with the role's name so a failing row can be told apart.
    for (const auto& [role, l, d] : table) {
        EXPECT_EQ(light.color(role).name(), QString::fromLatin1(l))
            << DeliveryTheme::roleName(role).toStdString();
        EXPECT_EQ(dark.color(role).name(), QString::fromLatin1(d))
            << DeliveryTheme::roleName(role).toStdString();
    }
    EXPECT_EQ(light.palette().color(QPalette::Window), light.color(R::background));
    EXPECT_TRUE(light.styleSheet().contains(u"border-radius: 10px"_s)) << "chips";
    EXPECT_FALSE(dark.styleSheet().contains(u"%"_s)) << "every placeholder filled";
}

TEST(DeliveryTheme, EmbeddedFacesStandIn) {
    const DeliveryTheme theme = DeliveryTheme::build(DeliveryBrightness::light);
    const QFont body = theme.font(DeliveryTextStyle::bodyMedium);
    // The embedded face is the last family in the list, after the preferred ones.
    EXPECT_EQ(body.families().last(), u"URW Gothic"_s);
    // The resolved name may carry a foundry suffix ("URW Gothic [UKWN]").
    EXPECT_TRUE(QFontInfo(body).family().startsWith(body.families().first())) << "the face is found";
    const QFont title = theme.font(DeliveryTextStyle::topBarTitle);
    // The top bar title uses an 18 pixel size with letter spacing near 0.4.
    EXPECT_EQ(title.pixelSize(), 18);
    EXPECT_NEAR(title.letterSpacing(), 0.4, 0.01);
    EXPECT_TRUE(QFontInfo(title).family().startsWith(title.families().first()));
    EXPECT_EQ(QFontInfo(MaterialIcon::font(24)).family(), u"Material Icons"_s);
    // Icon names are looked up in a table of code points; a name missing from the table comes back
    // as its own text, to be drawn by the icon font.
    EXPECT_EQ(MaterialIcon::codePoint(u"search"), char32_t(0xe8b6));
    EXPECT_EQ(MaterialIcon::codePoint(u"move_to_inbox_outlined"), char32_t(0xe168)) << "the filled face";
    EXPECT_EQ(MaterialIcon::codePoint(u"task_alt_rounded"), char32_t(0xe2e6));
    EXPECT_EQ(MaterialIcon::glyph(u"not_in_table"), u"not_in_table"_s) << "drawn through the ligature";
}

// The system is dark and the mode follows it; the switch goes light and stays light.
TEST(DeliveryThemeSwitch, LeavesTheSystemsLead) {
    DeliveryAppearance& appearance = DeliveryAppearance::instance();
    DeliveryThemeMode& mode = DeliveryThemeMode::instance();
    // The mode is expected to start as system, so setting a dark system brightness applies the
    // dark theme.
    mode.setSystemBrightness(DeliveryBrightness::dark);
    ASSERT_EQ(mode.mode(), ThemeMode::system);
    EXPECT_EQ(windowColor(), QColor(u"#0C1024"_s)) << "the dark theme is applied";
    EXPECT_TRUE(appearance.theme().isDark());

    // The switch is the app's content, so findChild can reach it.
    DeliveryApp app(new DeliveryThemeSwitch);
    app.resize(640, 400);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    auto* button = app.findChild<DeliveryThemeSwitch*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), u"Passer au thème clair"_s);
    EXPECT_EQ(app.windowTitle(), u"Trevando"_s);

    // One click turns the mode from system to light, the opposite of the current dark look, and
    // starts a fade.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(mode.mode(), ThemeMode::light);
    EXPECT_EQ(windowColor(), QColor(u"#F4F8FF"_s));
    EXPECT_EQ(button->toolTip(), u"Passer au thème sombre"_s);
    EXPECT_TRUE(app.isFadingTheme()) << "the old look fades out";
    // Waits up to five seconds for the fade to end, so the last checks start from a settled state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.isFadingTheme(); }, 5000));

    // Light then dark: each change would alter the look if the mode still followed the system.
    mode.setSystemBrightness(DeliveryBrightness::light);
    mode.setSystemBrightness(DeliveryBrightness::dark);
    EXPECT_EQ(windowColor(), QColor(u"#F4F8FF"_s)) << "no longer follows the system";
    EXPECT_FALSE(app.isFadingTheme()) << "nothing changed, nothing to animate";
}
