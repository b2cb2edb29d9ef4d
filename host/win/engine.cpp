/*
 * Loads the engine library at most once and keeps its resolved function table in file-level state
 * that the other functions read. An output-stream sync asked for before loading is remembered in
 * sync_pending and carried out right after a successful load. A failed load is not tried again:
 * attempted stays true and LoadedEngine keeps returning null.
 */
#include "engine.h"

namespace {

bool attempted = false;
bool loaded = false;
bool sync_pending = false;
OvrinEngineApi api{};

std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    // When the path does not fit, GetModuleFileNameW truncates and returns the buffer size, so the
    // buffer doubles until it fits: a 300-character path fails at 260 and fits at 520.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return L"";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}

bool IsRelative(const std::wstring &path)
{
    // A ':' as second character marks a drive path such as C:\x.so, and a leading slash marks a
    // rooted one; anything else is joined to the program folder.
    const bool drive = path.size() > 1 && path[1] == L':';
    const bool rooted = !path.empty() && (path[0] == L'\\' || path[0] == L'/');
    return !drive && !rooted;
}

void *Lookup(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

} // namespace

const OvrinEngineApi *LoadEngine(const std::wstring &library_path)
{
    if (!attempted) {
        attempted = true;
        const std::wstring path = IsRelative(library_path) ? ProgramFolder() + L"\\" + library_path : library_path;
        // Its own dependencies are looked for beside it.
        HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        // Both the library and every lookup must succeed; otherwise loaded stays false for good.
        loaded = library && ovrin_engine_api_resolve(&api, Lookup, library);
        if (loaded && sync_pending)
            api.engine_sync_output_streams();
    }
    return LoadedEngine();
}

const OvrinEngineApi *LoadedEngine()
{
    return loaded ? &api : nullptr;
}

void SyncEngineOutputStreams()
{
    if (loaded)
        api.engine_sync_output_streams();
    else
        sync_pending = true;
}

UINT EngineMonitorDpi(HMONITOR monitor)
{
    const OvrinEngineApi *engine = LoadedEngine();
    return engine ? engine->get_dpi_for_monitor(monitor) : 96;
}
