#pragma once

// The Windows services of the host program, written against Win32 alone (no Qt), so that they can be
// compiled and checked with any Windows toolchain. Windows only.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <cstdint>
#include <optional>
#include <windows.h>

namespace trevando::win {

// Standard output and error go to the console of the parent process when there is one (a start from
// a command prompt), or to a new console when a debugger is attached; otherwise nothing changes.
void attachConsole();

// COM for the calling thread, apartment-threaded, for the lifetime of the object.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_initialized = false;
};

// The DPI of the monitor nearest to a point of the desktop; 96 when it cannot be known.
unsigned dpiOfMonitorNearest(POINT point);

// Places a window that is not shown yet at the logical origin and size, scaled for the DPI of the
// monitor nearest to the origin.
void placeWindow(HWND window);

// "AppsUseLightTheme" of the current user, or nothing when it is missing or unreadable.
std::optional<std::uint32_t> readAppsUseLightTheme();

// Dark title bar when apps use the dark theme; nothing changes when the setting cannot be read.
void applyTitleBarTheme(HWND window);

// Whether a top-level window message reports a change of the colours or of the light/dark setting.
bool isThemeChangeMessage(UINT message, LPARAM lParam);

} // namespace trevando::win
