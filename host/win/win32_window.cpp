/*
 * Implements Win32Window on a window class that a process-wide registry registers lazily and
 * unregisters once no Win32Window objects remain. CreateTopLevel scales the logical origin and
 * size by the engine's DPI of the nearest monitor. It passes the object through CreateWindowExW so
 * WindowProcedure can store it in GWLP_USERDATA on WM_NCCREATE and route later messages to the
 * virtual HandleMessage. Subclasses hook creation and teardown through OnWindowCreated and
 * OnWindowDestroyed. DestroyTopLevel also runs at the start of CreateTopLevel, so
 * OnWindowDestroyed is called even when no window exists yet.
 */
#include "win32_window.h"

#include "engine.h"

#include <dwmapi.h>

namespace {

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
// Defined here for SDK headers that lack this attribute name.
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

constexpr const wchar_t kWindowClassName[] = L"QUILLET_RUNNER_WIN32_WINDOW";
constexpr const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
// Resource id of the icon that the window class loads from the executable.
constexpr int kAppIcon = 101;

// Counts live Win32Window objects, not open windows: only the constructor and destructor change
// it.
int active_window_count = 0;

using EnableNonClientDpiScalingFn = BOOL(WINAPI *)(HWND);

// Caption and borders scale with the monitor's DPI where the system offers it.
void EnableFullDpiSupportIfAvailable(HWND window)
{
    // Resolved at run time so the program still runs where User32 has no
    // EnableNonClientDpiScaling; when it is absent the non-client area is simply not scaled.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

class WindowClassRegistry
{
public:
    static WindowClassRegistry &Instance()
    {
        static WindowClassRegistry registry;
        return registry;
    }

    const wchar_t *GetWindowClass()
    {
        // The class is registered on first use, and again after UnregisterWindowClass clears the
        // flag.
        if (!registered_) {
            WNDCLASSW window_class{};
            window_class.style = CS_HREDRAW | CS_VREDRAW;
            window_class.lpfnWndProc = Win32Window::WindowProcedure;
            window_class.cbClsExtra = 0;
            window_class.cbWndExtra = 0;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kAppIcon));
            window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            // With no background brush, DefWindowProc erases nothing on WM_ERASEBKGND.
            window_class.hbrBackground = nullptr;
            window_class.lpszMenuName = nullptr;
            window_class.lpszClassName = kWindowClassName;
            RegisterClassW(&window_class);
            registered_ = true;
        }
        return kWindowClassName;
    }

    void UnregisterWindowClass()
    {
        UnregisterClassW(kWindowClassName, nullptr);
        registered_ = false;
    }

private:
    bool registered_ = false;
};

} // namespace

Win32Window::Win32Window()
{
    ++active_window_count;
}

Win32Window::~Win32Window()
{
    --active_window_count;
    DestroyTopLevel();
}

int Win32Window::Scale(unsigned int value, double scale)
{
    // Truncates toward zero: 1280 at 1.25 gives 1600, and 7 at 1.5 gives 10, the .5 dropped.
    return static_cast<int>(value * scale);
}

bool Win32Window::CreateTopLevel(const std::wstring &title, const Point &origin, const Size &size)
{
    // A second call first tears down the window this object already has.
    DestroyTopLevel();

    const wchar_t *window_class = WindowClassRegistry::Instance().GetWindowClass();

    const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
    // 96 DPI is the 100% baseline, so a monitor at 144 DPI gives a scale of 1.5; with no engine
    // loaded the scale is 1.
    const double scale = EngineMonitorDpi(monitor) / 96.0;

    // WS_OVERLAPPEDWINDOW has no WS_VISIBLE, so the window starts hidden; this object travels as
    // the creation parameter.
    HWND window = CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                                  Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale),
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;

    ApplyTitleBarTheme(window);
    return OnWindowCreated();
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // WM_NCCREATE arrives before CreateWindowExW returns, so the object is tied to the handle
    // here, and messages sent during creation already reach HandleMessage.
    if (message == WM_NCCREATE) {
        auto *create_struct = reinterpret_cast<CREATESTRUCTW *>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
        EnableFullDpiSupportIfAvailable(window);
        static_cast<Win32Window *>(create_struct->lpCreateParams)->window_handle_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto *that = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return that->HandleMessage(window, message, wparam, lparam);
    // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet and get the
    // default handling.
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // The window is already being destroyed, so the handle is cleared first, and
        // DestroyTopLevel then skips its own DestroyWindow.
        window_handle_ = nullptr;
        DestroyTopLevel();
        if (quit_when_closed_)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // lparam holds the rectangle Windows suggests for the new DPI; using it keeps the window
        // the same logical size.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        // The child is resized on every size change so that it keeps filling the client area.
        if (child_content_) {
            const RECT frame = ClientRect();
            MoveWindow(child_content_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                       TRUE);
        }
        return 0;
    }
    case WM_ACTIVATE:
        // Each activation hands the keyboard focus back to the child content.
        if (child_content_)
            SetFocus(child_content_);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(window);
        return 0;
    }
    return DefWindowProcW(window_handle_, message, wparam, lparam);
}

void Win32Window::DestroyTopLevel()
{
    // OnWindowDestroyed runs before DestroyWindow here, while this object's handle is still set.
    OnWindowDestroyed();
    if (window_handle_) {
        DestroyWindow(window_handle_);
        window_handle_ = nullptr;
    }
    // During the last object's destructor the count is already 0, so the class is unregistered
    // then.
    if (active_window_count == 0)
        WindowClassRegistry::Instance().UnregisterWindowClass();
}

RECT Win32Window::ClientRect() const
{
    RECT frame{};
    GetClientRect(window_handle_, &frame);
    return frame;
}

void Win32Window::AttachChildView(HWND child)
{
    child_content_ = child;
    // The engine's view becomes a child of this window, then is sized to the client area and given
    // the focus.
    SetParent(child, window_handle_);
    const RECT frame = ClientRect();
    MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(child_content_);
}

void Win32Window::SetQuitWhenClosed(bool quit_when_closed)
{
    quit_when_closed_ = quit_when_closed;
}

void Win32Window::ShowNormal()
{
    ShowWindow(window_handle_, SW_SHOWNORMAL);
}

bool Win32Window::OnWindowCreated()
{
    return true;
}

void Win32Window::OnWindowDestroyed() {}

void Win32Window::ApplyTitleBarTheme(HWND window)
{
    // A missing value or read failure leaves the title bar as it is.
    DWORD light_mode = 0;
    DWORD size = sizeof(light_mode);
    const LSTATUS result = RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr,
                                        &light_mode, &size);
    if (result == ERROR_SUCCESS) {
        // AppsUseLightTheme 0 means dark apps, so 0 turns dark mode on and any other value turns
        // it off; WM_DWMCOLORIZATIONCOLORCHANGED reapplies it.
        BOOL enable_dark_mode = light_mode == 0;
        DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &enable_dark_mode, sizeof(enable_dark_mode));
    }
}
