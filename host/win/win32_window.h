#pragma once

#include <windows.h>

#include <string>

// A top-level window that registers its class once per process, is created
// scaled to its monitor's DPI, follows the light or dark title-bar theme, keeps
// one child window (the content) filling its client area and focused, and
// routes every message to HandleMessage.
class Win32Window
{
public:
    struct Point
    {
        unsigned int x;
        unsigned int y;
    };
    struct Size
    {
        unsigned int width;
        unsigned int height;
    };

    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Origin and size in logical pixels; created hidden.
    bool CreateTopLevel(const std::wstring &title, const Point &origin, const Size &size);
    void DestroyTopLevel();
    RECT ClientRect() const;
    void AttachChildView(HWND child);
    void SetQuitWhenClosed(bool quit_when_closed);
    void ShowNormal();
    HWND GetHandle() const { return window_handle_; }

    static void ApplyTitleBarTheme(HWND window);
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    // A logical length at a scale factor, truncated toward zero.
    static int Scale(unsigned int value, double scale);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

private:
    bool quit_when_closed_ = false;
    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;
};
