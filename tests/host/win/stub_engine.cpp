// A stand-in engine for the Windows program's tests, laid out as data\app.so.
// Its view is a child window; it reports its first frame 150 ms after a redraw
// is forced, then exercises the window and closes it. What it sees goes, one
// line each, to the file OVRIN_STUB_REPORT names.
//   OVRIN_STUB_FAIL_VIEW=1  the view controller cannot be made
//   OVRIN_STUB_DPI=n        the DPI of every monitor (else 96)
#include "platform/engine_api.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The stub engine's state. The frame callback waits for the first timer, registrars are owned per
// name, and font reloads are counted for the report.
struct OvrinEngine
{
    OvrinFrameCallback frame_callback = nullptr;
    void *frame_data = nullptr;
    // Map nodes keep their keys in place, so a registrar's name can point at its own key's
    // c_str().
    std::map<std::string, std::unique_ptr<OvrinPluginRegistrar>> registrars;
    int font_reloads = 0;
};

// Takes over the engine once the view exists. The view is the child window that carries the timer.
struct OvrinViewController
{
    std::unique_ptr<OvrinEngine> engine;
    HWND view = nullptr;
};

namespace {

// The only message ovrin_view_controller_handle_top_level_message claims; everything else is left
// to the program.
constexpr UINT kHandledMessage = WM_APP + 7;
constexpr wchar_t kViewClass[] = L"OvrinStubView";

std::string Env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Opens, appends one line and closes each time, so every line is on disk even if the process is
// killed. It does nothing when OVRIN_STUB_REPORT is unset.
void Report(const std::string &line)
{
    const std::string path = Env("OVRIN_STUB_REPORT");
    if (path.empty())
        return;
    if (FILE *out = std::fopen(path.c_str(), "ab")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
}

std::string Rect(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Compares widths and heights only. Client rectangles start at 0,0 in each window's own
// coordinates, so the size is all they can show.
bool SameSize(const RECT &a, const RECT &b)
{
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

// Runs once from the timer. Visibility is reported before the frame callback runs, because the
// test expects the window to be hidden until then and shown by it. The callback is cleared before
// it is called, so it fires at most once.
void FirstFrame(HWND view, OvrinViewController *controller)
{
    HWND root = GetAncestor(view, GA_ROOT);
    Report("hidden-before-frame=" + std::to_string(!IsWindowVisible(root)));
    OvrinEngine &engine = *controller->engine;
    if (auto callback = engine.frame_callback) {
        engine.frame_callback = nullptr;
        callback(engine.frame_data);
    }

    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(root, &placement);
    RECT window{}, client{}, content{};
    GetWindowRect(root, &window);
    GetClientRect(root, &client);
    GetClientRect(view, &content);
    wchar_t title[64] = {};
    GetWindowTextW(root, title, 64);
    char title8[64] = {};
    WideCharToMultiByte(CP_UTF8, 0, title, -1, title8, sizeof title8, nullptr, nullptr);
    Report("visible=" + std::to_string(IsWindowVisible(root) != 0));
    Report("show=" + std::to_string(placement.showCmd));
    Report("rect=" + Rect(window));
    Report(std::string("title=") + title8);
    Report("view-parent=" + std::to_string(GetParent(view) == root));
    Report("view-fills-client=" + std::to_string(SameSize(client, content)));

    // SendMessageW returns only after the program has handled the message, so font_reloads is read
    // after any reload it started.
    SendMessageW(root, WM_FONTCHANGE, 0, 0);
    Report("font-reloads=" + std::to_string(engine.font_reloads));
    Report("handled=" + std::to_string(SendMessageW(root, kHandledMessage, 0, 0)));
    // Resizes the top window without moving it, then checks that the view's client size still
    // equals the window's.
    SetWindowPos(root, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(root, &client);
    GetClientRect(view, &content);
    Report("view-follows=" + std::to_string(SameSize(client, content)));

    // Moved to a monitor of another scale: Windows suggests the new rectangle.
    RECT suggested{100, 80, 100 + 1500, 80 + 900};
    // 144 DPI goes in both halves of wparam, and lparam points at the suggested rectangle, as
    // Windows sends them.
    SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    GetWindowRect(root, &window);
    GetClientRect(root, &client);
    GetClientRect(view, &content);
    Report("dpi-changed-rect=" + Rect(window));
    Report("dpi-changed-view-follows=" + std::to_string(SameSize(client, content)));

    // Posted, not sent, so the close is handled after this timer handler returns. The program then
    // destroys the window and the test expects exit code 0.
    PostMessageW(root, WM_CLOSE, 0, 0);
}

// The controller comes from GWLP_USERDATA and is null until it is stored after CreateWindowExW.
LRESULT CALLBACK ViewProcedure(HWND view, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto *controller = reinterpret_cast<OvrinViewController *>(GetWindowLongPtrW(view, GWLP_USERDATA));
    switch (message) {
    case WM_TIMER:
        // Killed first, so the timer delivers only one WM_TIMER.
        KillTimer(view, wparam);
        if (controller)
            FirstFrame(view, controller);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(view, &paint);
        HBRUSH background = CreateSolidBrush(RGB(0xF4, 0xF1, 0xFF));
        FillRect(dc, &paint.rcPaint, background);
        DeleteObject(background);
        EndPaint(view, &paint);
        return 0;
    }
    }
    return DefWindowProcW(view, message, wparam, lparam);
}

// The handle of the module this code is in, taken from the address of this function, so the view
// class is registered to the engine library rather than the executable. With the
// unchanged-refcount flag there is no reference to release.
HMODULE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// Each call writes one registrar line, which the host test collects in order.
void Publish(OvrinPluginRegistrar *self, void *)
{
    Report(std::string("registrar=") + self->name);
}

} // namespace

extern "C" {

// Reports the engine's argv joined with '|', its count and options[3], then hands back a fresh
// engine for the controller to take over.
OvrinEngineRef ovrin_engine_create(const OvrinEngineProperties *properties)
{
    std::string arguments;
    for (int i = 0; i < properties->entry_point_argc; ++i)
        arguments += (i ? "|" : "") + std::string(properties->entry_point_argv[i]);
    Report("args=" + arguments);
    Report("argc=" + std::to_string(properties->entry_point_argc));
    Report("option3=" + std::to_string(properties->options[3]));
    return new OvrinEngine;
}

OvrinViewControllerRef ovrin_view_controller_create(int32_t width, int32_t height, OvrinEngineRef engine)
{
    // Owned from the start, so the engine is deleted on every early return below.
    std::unique_ptr<OvrinEngine> owned(engine);
    if (Env("OVRIN_STUB_FAIL_VIEW") == "1") {
        std::fputs(OVRIN_VIEW_CONTROLLER_FAILURE, stderr);
        std::fflush(stderr);
        return nullptr;
    }
    WNDCLASSW view_class{};
    view_class.lpfnWndProc = ViewProcedure;
    view_class.hInstance = ThisModule();
    view_class.lpszClassName = kViewClass;
    // A second registration of the same class fails; the result is ignored because the class is
    // already registered either way.
    RegisterClassW(&view_class);
    auto controller = std::make_unique<OvrinViewController>();
    // Created under HWND_MESSAGE; the host test's view-parent check expects it to end up as a
    // child of the top window.
    controller->view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                                       nullptr, ThisModule(), nullptr);
    if (!controller->view) {
        std::fputs(OVRIN_VIEW_CONTROLLER_FAILURE, stderr);
        return nullptr;
    }
    // Stored before returning, so the controller is in place before the force-redraw timer can
    // fire.
    SetWindowLongPtrW(controller->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller.get()));
    Report("view-size=" + std::to_string(width) + "," + std::to_string(height));
    // The engine moves in only once the view exists, and release hands the whole controller to the
    // caller.
    controller->engine = std::move(owned);
    return controller.release();
}

OvrinEngineRef ovrin_view_controller_get_engine(OvrinViewControllerRef controller)
{
    return controller->engine.get();
}

OvrinViewRef ovrin_view_controller_get_view(OvrinViewControllerRef controller)
{
    return reinterpret_cast<OvrinViewRef>(controller->view);
}

void *ovrin_view_get_native_handle(OvrinViewRef view)
{
    return view;
}

// Made on the first request for a name; later requests for that name return the same pointer.
OvrinPluginRegistrar *ovrin_engine_get_plugin_registrar(OvrinEngineRef engine, const char *name)
{
    auto &slot = engine->registrars[name];
    if (!slot) {
        slot = std::make_unique<OvrinPluginRegistrar>();
        // Points at the map's own key, which lives as long as the engine.
        slot->name = engine->registrars.find(name)->first.c_str();
        slot->engine_data = engine;
        slot->publish = Publish;
    }
    return slot.get();
}

void ovrin_engine_set_next_frame_callback(OvrinEngineRef engine, OvrinFrameCallback callback, void *user_data)
{
    engine->frame_callback = callback;
    engine->frame_data = user_data;
}

// Only starts timer 1 for 150 ms; FirstFrame runs when it fires.
void ovrin_view_controller_force_redraw(OvrinViewControllerRef controller)
{
    SetTimer(controller->view, 1, 150, nullptr);
}

// Answers 1234 for kHandledMessage and returns false for everything else, leaving those messages
// to the program.
bool ovrin_view_controller_handle_top_level_message(OvrinViewControllerRef, const OvrinWindowMessage *message,
                                                    intptr_t *result)
{
    if (message->message != kHandledMessage)
        return false;
    *result = 1234;
    return true;
}

void ovrin_engine_reload_system_fonts(OvrinEngineRef engine)
{
    ++engine->font_reloads;
}

// Reads OVRIN_STUB_DPI on each call and falls back to 96 when it is unset. std::stoul throws on
// text that is not a number.
uint32_t ovrin_get_dpi_for_monitor(void *)
{
    const std::string dpi = Env("OVRIN_STUB_DPI");
    return dpi.empty() ? 96u : uint32_t(std::stoul(dpi));
}

void ovrin_engine_sync_output_streams(void) {}

// Reports first, then destroys the view only if it still exists, since it may already have been
// destroyed along with its parent.
void ovrin_view_controller_destroy(OvrinViewControllerRef controller)
{
    Report("destroyed");
    if (IsWindow(controller->view))
        DestroyWindow(controller->view);
    delete controller;
}

} // extern "C"
