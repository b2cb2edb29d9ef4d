/*
 * Drives the real main window for the journey tests, each on its own temporary home. SetUp points
 * every folder variable into `tmp` and clears the start-up overrides; seed writes the journal
 * before start creates and activates the window. key, type and click deliver input to the focus
 * widget or through the window, each followed by settle so deferred work runs before the next
 * check. Defining this before the QTest include sends QTest's mouse events through the window, so
 * a press moves the focus as a user's would.
 */
#define QTEST_QPA_MOUSE_HANDLING
#include "journey.h"

#include "kit/motion/motion.h"
#include "pages/training/exercise_card.h"
#include "pages/training/exercise_parts.h"
#include "pages/training/training_view.h"
#include "planner/week/week_side.h"
#include "planner/week/week_view.h"
#include "shell/page_area.h"

#include <QTest>
#include <QTimer>

namespace ovrin::test {

QStringList rowTexts(const Day &day)
{
    QStringList out;
    for (const Item &i : day.items)
        out << i.text;
    return out;
}

// A null value, as for the start-up page, date, layer and pop-over, means the variable is removed
// rather than set to an empty string.
QList<std::pair<const char *, QString>> homeEnvironment(const QTemporaryDir &home)
{
    return {
        {"PENDREL_DIR", home.filePath("data")},
        {"APPDATA", home.filePath("appdata")},
        {"HOME", home.path()},
        {"XDG_CONFIG_HOME", home.filePath("config")},
        {"XDG_DATA_HOME", home.filePath("xdg")},
        {"PENDREL_PAGE", {}},
        {"PENDREL_DATE", {}},
        {"PENDREL_LAYER", {}},
        {"PENDREL_POPOVER", {}},
    };
}

QProcessEnvironment withHome(QProcessEnvironment env, const QTemporaryDir &home)
{
    for (const auto &[name, value] : homeEnvironment(home)) {
        if (value.isNull())
            env.remove(QString::fromLatin1(name));
        else
            env.insert(QString::fromLatin1(name), value);
    }
    return env;
}

void writeSettings(const QTemporaryDir &home, const QString &language, bool onboarded)
{
    // This path under the `appdata` folder is where the program finds its settings once APPDATA
    // points there.
    auto settings = Settings::at(home.filePath("appdata/Pendrel/settings.json"));
    settings->onboarded = onboarded;
    if (!language.isEmpty())
        settings->language = language;
    settings->save();
}

void Journey::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    // Applied through ScopedEnv, unlike withHome, which edits an environment for a separate
    // process.
    for (const auto &[name, value] : homeEnvironment(tmp)) {
        if (value.isNull())
            env.unset(name);
        else
            env.set(name, value.toUtf8());
    }
}

void Journey::TearDown()
{
    // The window goes first, while the temporary home and environment still exist, so anything it
    // saves on closing lands there.
    root.reset();
    settle(0);
}

void Journey::seed(const std::function<void(Store &)> &write)
{
    Store store(tmp.filePath("data"), tmp.filePath("data"));
    write(store);
    store.save();
}

void Journey::seedToday(const std::function<void(Day &)> &write)
{
    seed([&](Store &s) {
        write(s.day(today));
        // Marking the week changed is what makes the following save write the edited day.
        s.changed(WeekId::of(today));
    });
}

void Journey::start(const QString &language, bool firstRun, QSize size)
{
    // The settings must be on disk before RootView starts, since start reads them; a first run
    // writes onboarded as false.
    writeSettings(tmp, language, !firstRun);
    root = std::make_unique<RootView>();
    root->resize(size);
    root->start(appSlots(), Clock::system());
    root->show();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    ASSERT_TRUE(root->app() && (firstRun || root->app()->shell()));
    settle();
}

Page *Journey::page() const
{
    return shell().pageArea()->page();
}

void Journey::click(QWidget *w, QPoint pos)
{
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible()) << "clicking a hidden " << w->metaObject()->className();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, pos.isNull() ? w->rect().center() : pos);
    settle(0);
}

void Journey::key(int k, Qt::KeyboardModifiers mods)
{
    QWidget *target = QApplication::focusWidget();
    // With no focus widget the key goes to the active window, and to the root window only when no
    // window is active.
    if (!target)
        target = QApplication::activeWindow() ? QApplication::activeWindow() : root.get();
    QTest::keyClick(target, Qt::Key(k), mods);
    settle(0);
}

void Journey::type(const QString &text)
{
    for (const QChar c : text) {
        // The focus is read again for each character, so typing follows the focus when an earlier
        // key moves it.
        QWidget *target = QApplication::focusWidget();
        ASSERT_TRUE(target) << "typing " << text.toStdString() << " with nothing focused";
        QTest::keyClicks(target, QString(c));
    }
    settle(0);
}

void Journey::settle(int ms)
{
    // Five passes let events posted by other events run even when `ms` is zero.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    if (ms > 0) {
        QTest::qWait(ms);
        QApplication::processEvents();
    }
}

void Journey::editFirstSet(const QString &reps)
{
    click(pageAs<WeekView>()->trainingCard());
    ASSERT_EQ(services().nav->screen(), Screen::training);
    settle();
    ASSERT_EQ(pageAs<TrainingView>()->cards().size(), 1u);
    click(pageAs<TrainingView>()->cards()[0]->pencilButton());
    settle();
    ExerciseCard *card = pageAs<TrainingView>()->cards()[0];
    ASSERT_TRUE(card->editing());
    ASSERT_TRUE(card->field("r0"));
    click(card->field("r0"));
    // Ctrl+A selects the field's whole text, so `reps` replaces it instead of being added.
    key(Qt::Key_A, Qt::ControlModifier);
    type(reps);
}

std::optional<int> Journey::quitByKey()
{
    // The application's own loop, as the program runs it: a quit ends it with
    // its code (a nested QEventLoop would refuse to run after the first quit).
    QTimer::singleShot(0, qApp, [this] { key(Qt::Key_Q, Qt::ControlModifier); });
    QTimer guard;
    guard.setSingleShot(true);
    // If Ctrl+Q has not ended the loop within three seconds, the guard exits with -999, which is
    // reported as no exit code.
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-999); });
    guard.start(3000);
    const int code = QCoreApplication::exec();
    if (code == -999)
        return std::nullopt;
    return code;
}

std::unique_ptr<Store> Journey::reopen()
{
    // The window is destroyed first so the new Store reads what it saved on closing.
    root.reset();
    settle(0);
    return std::make_unique<Store>(tmp.filePath("data"), tmp.filePath("data"));
}

QString Journey::focusName() const
{
    QWidget *f = QApplication::focusWidget();
    if (!f)
        return QStringLiteral("nothing");
    QString chain;
    // Walks from the focus widget up to its top-level parent, each type name followed by '<',
    // giving for instance "RowField<WeekView<…".
    for (QWidget *w = f; w; w = w->parentWidget())
        chain += typeName(w) + QLatin1Char('<');
    return chain;
}

} // namespace ovrin::test
