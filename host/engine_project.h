#pragma once

#include "platform/engine_api.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace ovrin::host {

// The description of one engine run.
struct EngineProject
{
    // The three paths under folder; the rest at their defaults.
    explicit EngineProject(const std::string &folder);

    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::string entryPoint; // "" means the app library's default entry point
    std::vector<std::string> entryPointArguments;
    int32_t options[4] = {};
    uint8_t flag = 0;
};

// The project as the engine operations take it; borrows from the project.
class EngineProperties
{
public:
    explicit EngineProperties(const EngineProject &project);
    const OvrinEngineProperties *get() const { return &properties_; }

private:
    std::vector<const char *> argv_;
    OvrinEngineProperties properties_{};
};

// The engine operations of the application library at path (relative paths
// count from the executable's folder); nullopt when it cannot be loaded or
// lacks one of them.
std::optional<OvrinEngineApi> loadEngine(const QString &libraryPath);

} // namespace ovrin::host
