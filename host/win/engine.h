#pragma once

#include "platform/engine_api.h"

#include <windows.h>

#include <string>

// The engine operations, from the application library that the project names.
// Loaded once; relative paths count from the program's folder.
const OvrinEngineApi *LoadEngine(const std::wstring &library_path);
// What LoadEngine found, or null.
const OvrinEngineApi *LoadedEngine();
// Asks the engine to resynchronise its output streams with the process's, now
// or as soon as it is loaded.
void SyncEngineOutputStreams();
// The engine's DPI of a monitor; 96 while no engine is loaded.
UINT EngineMonitorDpi(HMONITOR monitor);
