#pragma once

#include "win32_window.h"

#include "platform/engine_api.h"

#include <string>
#include <vector>

// The description of one engine run.
struct EngineProject
{
    // The three paths under folder; the rest at their defaults.
    explicit EngineProject(const std::wstring &folder);

    std::wstring assets_path;
    std::wstring icu_data_path;
    std::wstring app_library_path;
    std::string entry_point;
    std::vector<std::string> entry_point_arguments;
    int32_t options[4] = {};
    uint8_t flag = 0;
};

// The window that hosts the engine: it makes the view controller when the
// window is created, registers the plug-ins, puts the engine's view in and
// shows itself on the engine's first frame.
class HostWindow : public Win32Window
{
public:
    explicit HostWindow(const EngineProject &project);
    ~HostWindow() override;

protected:
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;

private:
    void RegisterNativePlugins(OvrinEngineRef engine);

    EngineProject project_;
    OvrinViewControllerRef view_controller_ = nullptr;
};
