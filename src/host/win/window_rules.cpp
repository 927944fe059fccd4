/*
 * Turns a monitor DPI into window geometry and the "AppsUseLightTheme" registry value into a
 * title-bar choice, without any system call.
 */
#include "window_rules.h"

namespace trevando::win {

double scaleForDpi(unsigned dpi) {
    return double(dpi == 0 ? defaultDpi : dpi) / double(defaultDpi);
}

WindowRect physicalWindowRect(unsigned dpi, WindowRect logical) {
    const double scale = scaleForDpi(dpi);
    // Truncation toward zero: at 120 DPI the scale is 1.25, so 10 becomes 12 (12.5 truncated) and
    // 1280 becomes 1600.
    auto scaled = [scale](int value) { return static_cast<int>(value * scale); };
    return {scaled(logical.x), scaled(logical.y), scaled(logical.width), scaled(logical.height)};
}

std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme)
        return std::nullopt;
    // A value of 0 gives true (dark), and 1 or any other value gives false.
    return *appsUseLightTheme == 0;
}

} // namespace trevando::win
