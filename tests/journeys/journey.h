#pragma once

// The real main window with every part the app puts in it, on a journal and
// settings of its own, driven the way a user drives it: the mouse goes
// through the window (so a press moves the focus before the control sees
// it), and keys go to whatever holds the focus.
#include "app_slots.h"
#include "core/clock.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "support/env.h"
#include "support/printers.h"
#include "support/wait_for.h"
#include "support/widgets.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QProcessEnvironment>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace ovrin::test {

// The environment of a program whose folders all lie in `home`: a null value
// clears the variable, so a start-up page, date, layer or pop-over set in the
// developer's shell cannot start the program elsewhere.
QList<std::pair<const char *, QString>> homeEnvironment(const QTemporaryDir &home);
// `env` with homeEnvironment(home) applied, for a program started as a process.
QProcessEnvironment withHome(QProcessEnvironment env, const QTemporaryDir &home);
// The settings of a user past the onboarding, in `home`; an empty language
// leaves the program's own choice.
void writeSettings(const QTemporaryDir &home, const QString &language = {}, bool onboarded = true);
// The texts of a day's outline rows, in order.
QStringList rowTexts(const Day &day);

class Journey : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the journal before the app opens it.
    void seed(const std::function<void(Store &)> &write);
    void seedToday(const std::function<void(Day &)> &write);
    // Starts the app as the program does, with the window shown and active;
    // a first run starts at the onboarding.
    void start(const QString &language = QStringLiteral("en"), bool firstRun = false, QSize size = {1280, 860});

    App &app() const { return *root->app(); }
    ShellView &shell() const { return *app().shell(); }
    Services &services() const { return root->services(); }
    QWidget *window() const { return root.get(); }
    Page *page() const;
    template <typename T> T *pageAs() const { return dynamic_cast<T *>(page()); }

    // A press and release at `pos` in `w` (its centre by default), delivered
    // through the window to whatever lies there.
    void click(QWidget *w, QPoint pos = {});
    // Keys to the focus widget (to the window when nothing holds the focus).
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void type(const QString &text);
    // Lets deferred work, layouts, timers and animations run for `ms`.
    void settle(int ms = 60);

    // From the week page: opens today's only exercise card and types `reps`
    // over the reps of its first set, leaving the card open and the field
    // focused.
    void editFirstSet(const QString &reps);

    // Ctrl+Q: the exit code the event loop was left with, or none.
    std::optional<int> quitByKey();
    // Closes the app as the process's end does, then reads the saved journal.
    std::unique_ptr<Store> reopen();

    QString focusName() const;

    QTemporaryDir tmp;
    ScopedEnv env;
    std::unique_ptr<RootView> root;
    QDate today = QDate::currentDate();
};

} // namespace ovrin::test
