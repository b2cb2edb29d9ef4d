/*
 * Implements the engine operations for the Qt program. An OvrinEngine copies its run properties.
 * Creating a view controller resolves the app library's entry point, makes an EngineView and calls
 * the entry point, during which runApp() installs the app's root widget. While the entry point
 * runs, the engine is startingEngine; afterwards it is runningEngine, the engine that the app's
 * delegate calls reach. Frames are drawn from a zero-delay timer, and a waiting next-frame
 * callback fires once after a draw; destroying the controller deletes the view, frees the engine
 * and clears the host services.
 */
#include "platform/ui/engine.h"

#include "platform/ui/host_services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string pathText(const OvrinPathChar *path)
{
    // A null path becomes an empty string.
    return path ? std::string(path) : std::string();
}

// Holds the app's root view and keeps it filling the view.
class EngineView : public QWidget
{
public:
    explicit EngineView(QSize size, std::function<void()> painted) : painted_(std::move(painted))
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        // Holds the keys for its root, but is no stop for Tab: nothing shows it.
        setFocusPolicy(Qt::ClickFocus);
        resize(size);
    }

    void setRoot(QWidget *root)
    {
        // Setting a root again deletes the previous one; the QPointer reads null if a root was
        // deleted elsewhere, so the delete is then a no-op.
        delete root_;
        root_ = root;
        root_->setParent(this);
        root_->setGeometry(rect());
        root_->show();
        setFocusProxy(root_);
    }

    QWidget *root() const { return root_; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (root_)
            root_->setGeometry(rect());
    }

    // A paint only asks the engine to schedule a frame; the view draws nothing itself.
    void paintEvent(QPaintEvent *) override { painted_(); }

private:
    QPointer<QWidget> root_;
    std::function<void()> painted_;
};

} // namespace

struct OvrinEngine
{
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::string entryPoint;
    std::vector<std::string> arguments;
    int32_t options[4] = {};
    uint8_t flag = 0;

    std::map<std::string, std::unique_ptr<OvrinPluginRegistrar>> registrars;
    OvrinFrameCallback frameCallback = nullptr;
    void *frameUserData = nullptr;
    // frameScheduled folds repeated requests into one timer, and drawing stops the paint caused by
    // drawFrame's own repaint from scheduling yet another frame.
    bool frameScheduled = false;
    bool drawing = false;
    QPointer<EngineView> view;
    std::map<int, ovrin::TopLevelMessageDelegate> delegates;
    int nextDelegateId = 1;

    void scheduleFrame();
    void drawFrame();
};

struct OvrinViewController
{
    OvrinEngine *engine = nullptr;
};

namespace {

// The one engine that has a view; the app's calls reach it.
OvrinEngine *runningEngine = nullptr;
// The engine whose entry point is running, for runApp().
OvrinEngine *startingEngine = nullptr;

void publishService(OvrinPluginRegistrar *self, void *service)
{
    ovrin::hostServices().publish(self->name ? self->name : "", service);
}

QString resolvedPath(const std::string &path)
{
    const QString p = QString::fromStdString(path);
    if (QDir::isAbsolutePath(p))
        return p;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(p);
}

} // namespace

void OvrinEngine::scheduleFrame()
{
    if (frameScheduled)
        return;
    frameScheduled = true;
    // The view is the timer's context, so if the view is deleted before the timer fires, the draw
    // is not made.
    QTimer::singleShot(0, view.data(), [this] { drawFrame(); });
}

void OvrinEngine::drawFrame()
{
    frameScheduled = false;
    if (!view)
        return;
    // A hidden view still draws, off screen, so the window can wait for content
    // without ever showing blank.
    drawing = true;
    if (view->isVisible()) {
        // A visible view paints now, synchronously, so the frame exists before the callback below
        // runs.
        view->repaint();
    } else if (!view->size().isEmpty()) {
        QImage frame(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&frame);
        // Rendering lays out what was waiting for its first size with updates
        // turned off, and what a page built anew for that size (a narrow
        // window's week) would keep them off: never painted once shown.
        for (QWidget *w : view->findChildren<QWidget *>())
            if (!w->updatesEnabled() && !w->isWindow() && !w->testAttribute(Qt::WA_ForceUpdatesDisabled)
                && w->parentWidget()->updatesEnabled())
                w->setUpdatesEnabled(true);
    }
    drawing = false;
    // Both values are cleared before the call, so a callback that sets a new one for the following
    // frame does not lose it.
    if (auto callback = std::exchange(frameCallback, nullptr))
        callback(std::exchange(frameUserData, nullptr));
}

namespace ovrin {

void runApp(QWidget *root)
{
    // With no engine inside its entry point, the root has no view to go into and is deleted.
    if (!startingEngine || !startingEngine->view) {
        delete root;
        return;
    }
    startingEngine->view->setRoot(root);
}

int addTopLevelMessageDelegate(TopLevelMessageDelegate delegate)
{
    // During the entry point the starting engine takes delegates; ids start at 1, and 0 means no
    // delegate was added.
    OvrinEngine *engine = runningEngine ? runningEngine : startingEngine;
    if (!engine)
        return 0;
    const int id = engine->nextDelegateId++;
    engine->delegates.emplace(id, std::move(delegate));
    return id;
}

void removeTopLevelMessageDelegate(int id)
{
    if (runningEngine)
        runningEngine->delegates.erase(id);
}

} // namespace ovrin

namespace ovrin::engine {

OvrinEngineRef create(const OvrinEngineProperties *properties)
{
    if (!properties)
        return nullptr;
    auto engine = std::make_unique<OvrinEngine>();
    engine->assetsPath = pathText(properties->assets_path);
    engine->icuDataPath = pathText(properties->icu_data_path);
    engine->appLibraryPath = pathText(properties->app_library_path);
    engine->entryPoint = properties->entry_point ? properties->entry_point : "";
    for (int i = 0; i < properties->entry_point_argc; ++i) {
        const char *argument = properties->entry_point_argv ? properties->entry_point_argv[i] : nullptr;
        engine->arguments.emplace_back(argument ? argument : "");
    }
    std::copy(std::begin(properties->options), std::end(properties->options), engine->options);
    engine->flag = properties->flag;
    return engine.release();
}

OvrinViewControllerRef createViewController(int32_t width, int32_t height, OvrinEngineRef engine)
{
    // Owns the engine from here on: every failure path frees it along with owned, as the header
    // says, and only success hands it to the controller.
    std::unique_ptr<OvrinEngine> owned(engine);
    auto fail = [] {
        std::fputs(OVRIN_VIEW_CONTROLLER_FAILURE, stderr);
        std::fflush(stderr);
        return nullptr;
    };
    if (!owned || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return fail();

    const char *name = owned->entryPoint.empty() ? OVRIN_DEFAULT_ENTRY_POINT : owned->entryPoint.c_str();
    // A relative library path is resolved against the executable's folder, and the default entry
    // name applies when none was given.
    auto entryPoint = reinterpret_cast<OvrinEntryPoint>(QLibrary::resolve(resolvedPath(owned->appLibraryPath), name));
    if (!entryPoint)
        return fail();

    OvrinEngine *e = owned.get();
    // Width and height are clamped to at least 1. The paint hook schedules a frame only while a
    // next-frame callback is waiting and no draw is under way.
    e->view = new EngineView(QSize(std::max(width, 1), std::max(height, 1)), [e] {
        if (e->frameCallback && !e->drawing)
            e->scheduleFrame();
    });

    std::vector<const char *> argv;
    for (const auto &argument : e->arguments)
        argv.push_back(argument.c_str());
    // argv ends with a null entry, but argc counts only the real arguments; the strings belong to
    // the engine, so they outlive the call.
    argv.push_back(nullptr);
    startingEngine = e;
    try {
        entryPoint(int(e->arguments.size()), argv.data());
    } catch (...) {
        startingEngine = nullptr;
        // An exception from the entry point deletes the view, and the engine goes with owned.
        delete e->view;
        return fail();
    }
    startingEngine = nullptr;
    runningEngine = e;

    auto *controller = new OvrinViewController;
    controller->engine = owned.release();
    return controller;
}

OvrinEngineRef engineOf(OvrinViewControllerRef controller)
{
    return controller ? controller->engine : nullptr;
}

OvrinViewRef viewOf(OvrinViewControllerRef controller)
{
    if (!controller || !controller->engine || !controller->engine->view)
        return nullptr;
    return reinterpret_cast<OvrinViewRef>(controller->engine->view.data());
}

void *nativeHandle(OvrinViewRef view)
{
    return static_cast<QWidget *>(reinterpret_cast<EngineView *>(view));
}

OvrinPluginRegistrar *registrar(OvrinEngineRef engine, const char *name)
{
    if (!engine || !name || !*name)
        return nullptr;
    auto &slot = engine->registrars[name];
    if (!slot) {
        slot = std::make_unique<OvrinPluginRegistrar>();
        // The name points at the map's own key, which stays where it is for as long as the entry
        // exists, since std::map nodes never move.
        slot->name = engine->registrars.find(name)->first.c_str();
        slot->engine_data = engine;
        slot->publish = publishService;
    }
    return slot.get();
}

void setNextFrameCallback(OvrinEngineRef engine, OvrinFrameCallback callback, void *userData)
{
    if (!engine)
        return;
    // A later call replaces a callback that has not yet run, and a null callback cancels it; it
    // fires only after some frame is drawn.
    engine->frameCallback = callback;
    engine->frameUserData = userData;
}

void forceRedraw(OvrinViewControllerRef controller)
{
    if (controller && controller->engine && controller->engine->view) {
        controller->engine->view->update();
        controller->engine->scheduleFrame();
    }
}

bool handleTopLevelMessage(OvrinViewControllerRef controller, const OvrinWindowMessage *message, intptr_t *result)
{
    if (!controller || !controller->engine || !message)
        return false;
    // Copy: a delegate may remove itself.
    const auto delegates = controller->engine->delegates;
    // Delegates are asked in ascending id order, which is the order they were added; the first one
    // that answers ends the search and supplies the result.
    for (const auto &[id, delegate] : delegates) {
        if (auto answer = delegate(*message)) {
            if (result)
                *result = *answer;
            return true;
        }
    }
    return false;
}

void reloadSystemFonts(OvrinEngineRef engine)
{
    if (!engine || !engine->view)
        return;
    // Text measured with the old fonts is laid out again.
    QList<QWidget *> widgets = engine->view->findChildren<QWidget *>();
    // The view is put first so that it hears of the change before its children do.
    widgets.prepend(engine->view);
    for (QWidget *widget : widgets) {
        QEvent change(QEvent::FontChange);
        QCoreApplication::sendEvent(widget, &change);
        widget->updateGeometry();
        widget->update();
    }
}

uint32_t monitorDpi(void *monitor)
{
    auto *screen = static_cast<QScreen *>(monitor);
    if (!screen && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        screen = QGuiApplication::primaryScreen();
    // Logical DPI from the pixel ratio: a ratio of 1.5 gives 144. With no screen, as when there is
    // no GUI application, the answer is 96.
    return screen ? uint32_t(qRound(96.0 * screen->devicePixelRatio())) : 96u;
}

void syncOutputStreams()
{
    std::ios::sync_with_stdio(true);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

void destroy(OvrinViewControllerRef controller)
{
    if (!controller)
        return;
    std::unique_ptr<OvrinViewController> owned(controller);
    std::unique_ptr<OvrinEngine> engine(controller->engine);
    if (engine) {
        // Deleting the view deletes the app's root with it. The host services are cleared only
        // when the engine being destroyed is the running one.
        delete engine->view;
        if (runningEngine == engine.get()) {
            runningEngine = nullptr;
            ovrin::hostServices().clear();
        }
    }
}

} // namespace ovrin::engine
