// An application library for the tests: the real engine operations with an
// entry point that records what it was given and what the program registered.
// With OVRIN_PROBE_OUT set it writes that as JSON once the window shows, and
// with OVRIN_PROBE_CLOSE=1 it then closes the window through window control.
#include "platform/ui/engine.h"
#include "platform/ui/host_services.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

QJsonArray receivedArguments;
QByteArray report;

QJsonObject state(QWidget *root)
{
    auto &services = ovrin::hostServices();
    QJsonObject o;
    o["arguments"] = receivedArguments;
    o["registered"] = QJsonArray::fromStringList(services.registered());
    o["windowControl"] = services.windowControl() != nullptr;
    o["fileDialogs"] = services.fileDialogs() != nullptr;
    o["screenInfo"] = services.screenInfo() != nullptr;
    o["urlLauncher"] = services.urlLauncher() != nullptr;
    o["bringToFront"] = services.bringToFront() != nullptr;
    if (auto *window = services.windowControl()) {
        const QRect b = window->bounds();
        o["bounds"] = QJsonArray{b.x(), b.y(), b.width(), b.height()};
        o["visible"] = window->isVisible();
        o["maximized"] = window->isMaximized();
    }
    if (root) {
        o["title"] = root->window()->windowTitle();
        o["minimized"] = root->window()->isMinimized();
        o["rootSize"] = QJsonArray{root->width(), root->height()};
    }
    return o;
}

class ProbeRoot : public QWidget
{
protected:
    void showEvent(QShowEvent *) override
    {
        if (reported_ || qEnvironmentVariableIsEmpty("OVRIN_PROBE_OUT"))
            return;
        reported_ = true;
        QTimer::singleShot(0, this, [this] {
            QFile out(qEnvironmentVariable("OVRIN_PROBE_OUT"));
            if (out.open(QIODevice::WriteOnly))
                out.write(QJsonDocument(state(this)).toJson());
            out.close();
            if (qEnvironmentVariable("OVRIN_PROBE_CLOSE") == QLatin1String("1"))
                ovrin::hostServices().windowControl()->close();
        });
    }

private:
    bool reported_ = false;
};

} // namespace

extern "C" OVRIN_ENGINE_EXPORT void ovrin_main(int argc, const char *const *argv)
{
    receivedArguments = {};
    for (int i = 0; i < argc; ++i)
        receivedArguments.append(QString::fromUtf8(argv[i]));
    // Answers message 0x7fff itself, as the engine's own handlers would. With
    // OVRIN_PROBE_QUIT naming a file it also takes the program's quit request,
    // as the app does: it notes it there and ends the loop.
    ovrin::addTopLevelMessageDelegate([](const OvrinWindowMessage &message) -> std::optional<intptr_t> {
        if (message.message == 0x7fff)
            return 42;
        const QString quitNote = qEnvironmentVariable("OVRIN_PROBE_QUIT");
        if (message.message == QEvent::Quit && !quitNote.isEmpty()) {
            QFile note(quitNote);
            if (note.open(QIODevice::WriteOnly))
                note.write("quit asked");
            note.close();
            QCoreApplication::exit(0);
            return 0;
        }
        return std::nullopt;
    });
    ovrin::runApp(new ProbeRoot);
}

extern "C" OVRIN_ENGINE_EXPORT const char *probe_report()
{
    report = QJsonDocument(state(nullptr)).toJson(QJsonDocument::Compact);
    return report.constData();
}
