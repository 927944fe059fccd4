#pragma once

// The decisions of the Windows layer that need no operating system: window geometry from the monitor's
// DPI and the title-bar theme from the registry value. Plain C++ so that they are tested on any system.

#include <cstdint>
#include <optional>

namespace trevando::win {

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The window's place and size in logical pixels (96 DPI).
inline constexpr WindowRect logicalWindowRect{10, 10, 1280, 720};
inline constexpr unsigned defaultDpi = 96;

// Logical to physical pixels for a monitor of the given DPI; an unknown DPI (0) counts as 96.
double scaleForDpi(unsigned dpi);

// The logical window rectangle in physical pixels on a monitor of the given DPI, truncated toward zero
// as window creation does: 144 DPI gives (15, 15) and 1920 × 1080.
WindowRect physicalWindowRect(unsigned dpi, WindowRect logical = logicalWindowRect);

// What the title bar should be for the value of "AppsUseLightTheme": dark when the value is 0, light
// for any other value, and no change at all when the value could not be read.
std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme);

} // namespace trevando::win
