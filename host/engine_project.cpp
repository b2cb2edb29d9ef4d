/*
 * Describes an engine run by the paths under one folder and loads the engine's operations from a
 * shared library. EngineProperties keeps pointers into the project's strings and its own argv_,
 * not copies of the text, so the project must outlive it and stay unchanged while get() is in use.
 */
#include "engine_project.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace ovrin::host {

EngineProject::EngineProject(const std::string &folder)
    : assetsPath(folder + "/quillet_assets"), icuDataPath(folder + "/icudtl.dat"),
      appLibraryPath(folder + "/app.so")
{
}

EngineProperties::EngineProperties(const EngineProject &project)
{
    for (const auto &argument : project.entryPointArguments)
        argv_.push_back(argument.c_str());
    // The list ends in a null pointer, as a C argv does; entry_point_argc counts only the real
    // arguments.
    argv_.push_back(nullptr);
    properties_.assets_path = project.assetsPath.c_str();
    properties_.icu_data_path = project.icuDataPath.c_str();
    properties_.app_library_path = project.appLibraryPath.c_str();
    properties_.entry_point = project.entryPoint.c_str();
    properties_.entry_point_argc = int(project.entryPointArguments.size());
    properties_.entry_point_argv = argv_.data();
    std::copy(std::begin(project.options), std::end(project.options), properties_.options);
    properties_.flag = project.flag;
}

std::optional<OvrinEngineApi> loadEngine(const QString &libraryPath)
{
    const QString path = QDir::isAbsolutePath(libraryPath)
                             ? libraryPath
                             : QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(libraryPath);
    // Not unloaded when it goes out of scope; the engine lives until the process ends.
    QLibrary library(path);
    if (!library.load())
        return std::nullopt;
    OvrinEngineApi api{};
    // The library reaches the resolver through the void pointer given to ovrin_engine_api_resolve,
    // so the lambda captures nothing and converts to a plain function pointer.
    const auto lookup = [](void *lib, const char *name) -> void * {
        return reinterpret_cast<void *>(static_cast<QLibrary *>(lib)->resolve(name));
    };
    // False here means one of the operations could not be resolved.
    if (!ovrin_engine_api_resolve(&api, lookup, &library))
        return std::nullopt;
    return api;
}

} // namespace ovrin::host
