#include "win_services.h"

#include "window_rules.h"

#include <cstdio>
#include <dwmapi.h>
#include <io.h>
#include <iostream>

namespace trevando::win {

namespace {

// The desktop window manager's attribute for a dark title bar (DWMWA_USE_IMMERSIVE_DARK_MODE); older
// SDKs do not name it.
constexpr DWORD immersiveDarkModeAttribute = 20;

constexpr wchar_t personalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t appsUseLightThemeValue[] = L"AppsUseLightTheme";

bool isConnected(FILE* stream) {
    const int descriptor = _fileno(stream);
    return descriptor >= 0 && _get_osfhandle(descriptor) != -1;
}

void reopenOnConsole(bool onlyUnconnected) {
    if (!onlyUnconnected || !isConnected(stdout)) {
        if (!std::freopen("CONOUT$", "w", stdout))
            _dup2(_fileno(stderr), 1);
    }
    if (!onlyUnconnected || !isConnected(stderr)) {
        if (!std::freopen("CONOUT$", "w", stderr))
            _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
}

} // namespace

void attachConsole() {
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Streams the parent redirected to a file or a pipe stay where they are.
        reopenOnConsole(true);
    } else if (::IsDebuggerPresent() && ::AllocConsole()) {
        reopenOnConsole(false);
    }
}

ComApartment::ComApartment() {
    // S_FALSE (already initialised on this thread) also has to be balanced by CoUninitialize.
    m_initialized = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment() {
    if (m_initialized)
        ::CoUninitialize();
}

unsigned dpiOfMonitorNearest(POINT point) {
    HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    // GetDpiForMonitor lives in shcore.dll, which older systems lack: look it up when needed.
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
    if (!shcore)
        return defaultDpi;
    unsigned dpi = defaultDpi;
    auto getDpiForMonitor = reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0;
    UINT y = 0;
    constexpr int effectiveDpi = 0; // MDT_EFFECTIVE_DPI
    if (getDpiForMonitor && SUCCEEDED(getDpiForMonitor(monitor, effectiveDpi, &x, &y)) && x > 0)
        dpi = x;
    ::FreeLibrary(shcore);
    return dpi;
}

void placeWindow(HWND window) {
    const POINT origin{logicalWindowRect.x, logicalWindowRect.y};
    const WindowRect rect = physicalWindowRect(dpiOfMonitorNearest(origin));
    ::SetWindowPos(window, nullptr, rect.x, rect.y, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<std::uint32_t> readAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, personalizeKey, appsUseLightThemeValue,
                                          RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return std::uint32_t(value);
}

void applyTitleBarTheme(HWND window) {
    const std::optional<bool> dark = darkTitleBarFor(readAppsUseLightTheme());
    if (!dark)
        return;
    const BOOL enabled = *dark ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &enabled, sizeof(enabled));
}

bool isThemeChangeMessage(UINT message, LPARAM lParam) {
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED)
        return true;
    // Switching apps between light and dark announces itself as a change of "ImmersiveColorSet".
    if (message == WM_SETTINGCHANGE && lParam) {
        const auto* area = reinterpret_cast<const wchar_t*>(lParam);
        return ::lstrcmpiW(area, L"ImmersiveColorSet") == 0;
    }
    return false;
}

} // namespace trevando::win
