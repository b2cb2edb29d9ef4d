#pragma once

#include "journal/settings/settings.h"
#include "planner/year/year_testing.h"
#include "shell/nav.h"
#include "shell/shell_slots.h"

#include <QTemporaryDir>
#include <initializer_list>
#include <memory>

namespace ovrin::test {

// A planner page on a journal in memory with its own settings, kept current as
// the shell keeps it: every notification rebuilds the page shown.
template <class View, class Cache>
struct PlannerPage
{
    PlannerPage(const QDate &today, Screen screen)
    {
        j.clock.set(QDateTime(today, QTime(9, 0)));
        nav.go(screen, today);
    }

    // Makes the page `width` × 1400 and shows it, not yet laid out.
    View &make(int width)
    {
        view = std::make_unique<View>(context, cache);
        view->resize(width, 1400);
        view->show();
        for (Notifier *n : std::initializer_list<Notifier *>{&j.store, &nav, settings.get()})
            QObject::connect(n, &Notifier::changed, view.get(), [this] { view->rebuild(); });
        return *view;
    }

    YearJournal j;
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"));
    Nav nav{j.clock, {}, [](const QString &) {}};
    SyncLink sync;
    ShellContext context{j.store, *settings, nav, sync};
    Cache cache;
    std::unique_ptr<View> view;
};

} // namespace ovrin::test
