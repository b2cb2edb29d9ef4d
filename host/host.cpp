#include "host.h"

#include "arguments.h"
#include "host_window.h"
#include "quit_signals.h"

#include <QApplication>

#include <cstdio>

namespace ovrin::host {

int runHost(int argc, char **argv)
{
    // Every argument belongs to the app, so Qt sees only the program name and
    // takes none of them for its own options.
    std::vector<std::string> arguments = commandLineArgumentsUtf8(argc, argv);
    char programName[] = "Ovrin";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : programName, nullptr};
    int qtArgc = 1;
    QApplication application(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    // A logout, a shutdown or Ctrl+C in a terminal ends the program as its
    // quit does, once the loop runs.
    HostWindow *quitting = nullptr;
    QuitSignals quitSignals([&quitting](int) {
        if (quitting)
            quitting->requestQuit();
        else
            QCoreApplication::exit(0);
    });

    EngineProject project("data");
    project.options[3] = 2;
    project.entryPointArguments = std::move(arguments);

    const auto api = loadEngine(QString::fromStdString(project.appLibraryPath));
    if (!api) {
        std::fputs(OVRIN_VIEW_CONTROLLER_FAILURE, stderr);
        return 1;
    }
    auto window = std::make_unique<HostWindow>(*api, project);
    if (!window->createTopLevel(QStringLiteral("Ovrin"), QPoint(10, 10), QSize(1280, 720)))
        return 1;
    window->setQuitWhenClosed(true);
    quitting = window.get();
    QApplication::exec();
    quitting = nullptr;
    window.reset();
    return 0;
}

} // namespace ovrin::host
