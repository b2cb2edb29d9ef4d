#include "engine.h"
#include "host_window.h"
#include "utils.h"

#include <windows.h>

#include <objbase.h>

int APIENTRY wWinMain(_In_ HINSTANCE, _In_opt_ HINSTANCE, _In_ wchar_t *, _In_ int)
{
    // A program started from a console writes to it; under a debugger without
    // one it gets a console of its own.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        AttachDebugConsole();

    // COM is ready on the main thread for the engine and the plug-ins.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project(L"data");
    project.options[3] = 2;
    project.entry_point_arguments = CommandLineArgumentsUtf8();

    auto *window = new HostWindow(project);
    if (!window->CreateTopLevel(L"Ovrin", Win32Window::Point{10, 10}, Win32Window::Size{1280, 720})) {
        delete window;
        return EXIT_FAILURE;
    }
    window->SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    delete window;
    return EXIT_SUCCESS;
}
