/*
 * Tests the window sizing and title-bar helpers: how the physical window rectangle and the scale
 * follow the monitor DPI, and which theme value asks for a dark title bar.
 */
#include "window_rules.h"

#include <gtest/gtest.h>

using namespace trevando::win;

TEST(WindowRules, PhysicalRectFollowsTheMonitorDpi) {
    struct Case {
        unsigned dpi;
        WindowRect expected;
    };
    // Each rectangle is the 10,10,1280,720 base scaled by dpi/96; for example 144 gives 1.5, so
    // 15,15,1920,1080.
    const Case cases[] = {
        {96, {10, 10, 1280, 720}},   {144, {15, 15, 1920, 1080}}, {120, {12, 12, 1600, 900}},
        {192, {20, 20, 2560, 1440}}, {108, {11, 11, 1440, 810}}, // 1.125: 11.25 is truncated
        {0, {10, 10, 1280, 720}},                                // unknown DPI counts as 96
    };
    for (const Case& c : cases) {
        EXPECT_EQ(physicalWindowRect(c.dpi), c.expected) << c.dpi;
        // The scale is checked against dpi/96, with 0 replaced by 96.
        EXPECT_DOUBLE_EQ(scaleForDpi(c.dpi), (c.dpi ? c.dpi : 96) / 96.0) << c.dpi;
    }
}

TEST(WindowRules, DarkTitleBarOnlyWhenAppsUseTheDarkTheme) {
    // Theme value 0 means dark; 1 and 2 mean light; no value gives no preference.
    EXPECT_EQ(darkTitleBarFor(0u), std::optional<bool>(true));
    EXPECT_EQ(darkTitleBarFor(1u), std::optional<bool>(false));
    EXPECT_EQ(darkTitleBarFor(2u), std::optional<bool>(false));
    EXPECT_EQ(darkTitleBarFor(std::nullopt), std::nullopt);
}
