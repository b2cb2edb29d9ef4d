/*
 * Windows helpers for the entry point: opening a debug console, and turning the command line into
 * UTF-8 strings.
 */
#include "utils.h"

#include "engine.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

void AttachDebugConsole()
{
    // This fails when the process already has a console, and the streams are then left as they
    // were.
    if (!AllocConsole())
        return;
    FILE *unused;
    if (freopen_s(&unused, "CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    // Once the C streams are reopened, the C++ streams are synced with them, and the engine is
    // asked to do the same.
    std::ios::sync_with_stdio();
    SyncEngineOutputStreams();
}

std::vector<std::string> CommandLineArgumentsUtf8()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    // Starting at 1 skips the program name.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(WideToUtf8(argv[i]));
    LocalFree(argv);
    return arguments;
}

std::string WideToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // The length is capped at 32767 characters, so longer text is cut there.
    const int length = static_cast<int>(wcsnlen(text, 32767));
    // This first call only sizes the output; WC_ERR_INVALID_CHARS makes it return 0, and so "",
    // for an unpaired surrogate.
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    std::string utf8(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), needed, nullptr, nullptr) == 0)
        return {};
    return utf8;
}
