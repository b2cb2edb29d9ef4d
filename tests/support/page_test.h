#pragma once

#include "core/clock.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/motion/motion.h"
#include "shell/nav.h"
#include "shell/shell_slots.h"

#include <QSize>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace ovrin::test {

// Motions run on `clock` while this lives, on the system clock again after,
// even when an assertion ends the test early.
class MotionClock
{
public:
    explicit MotionClock(Clock &clock) { AnimationDriver::instance().setClock(&clock); }
    ~MotionClock() { AnimationDriver::instance().setClock(nullptr); }
    MotionClock(const MotionClock &) = delete;
    MotionClock &operator=(const MotionClock &) = delete;
};

// A page in a top-level window of its own, which a test may destroy as the
// engine does when the app quits.
template <typename P> struct PageWindow
{
    std::unique_ptr<QWidget> window;
    P *page = nullptr;
};

// What a page needs from the shell: an in-memory store on a manual clock set
// to `now`, settings in a folder of their own, and a nav that opens nothing.
class PageTest : public ::testing::Test
{
protected:
    explicit PageTest(const QDateTime &now) : clock(now) {}

    QTemporaryDir dir;
    ManualClock clock;
    Store store{QString(), QString(), {}, clock};
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"));
    Nav nav{clock, {}, [](const QString &) {}};
    SyncLink sync;
    ShellContext context{store, *settings, nav, sync};

    // Shown, and rebuilt on every change of the store as the shell does; the
    // caller activates the window.
    template <typename P> PageWindow<P> inOwnWindow(QSize size)
    {
        PageWindow<P> out;
        out.window = std::make_unique<QWidget>();
        out.window->resize(size);
        out.page = new P(context, out.window.get());
        out.page->resize(size);
        QObject::connect(&store, &Notifier::changed, out.page, [page = out.page] { page->rebuild(); });
        out.window->show();
        return out;
    }
};

} // namespace ovrin::test
