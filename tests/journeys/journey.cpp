#define QTEST_QPA_MOUSE_HANDLING
#include "journey.h"

#include "kit/motion.h"
#include "shell/page_area.h"

#include <QTest>
#include <QTimer>
#include <cxxabi.h>
#include <typeinfo>

namespace ovrin::test {

QWidget *named(QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->accessibleName() == name && w->isVisible())
            return w;
    return nullptr;
}

void Journey::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    env.set("PENDREL_DIR", tmp.filePath("data").toUtf8())
        .set("APPDATA", tmp.filePath("appdata").toUtf8())
        .set("HOME", tmp.path().toUtf8())
        .set("XDG_CONFIG_HOME", tmp.filePath("config").toUtf8())
        .set("XDG_DATA_HOME", tmp.filePath("xdg").toUtf8())
        .unset("PENDREL_PAGE")
        .unset("PENDREL_DATE")
        .unset("PENDREL_LAYER")
        .unset("PENDREL_POPOVER");
}

void Journey::TearDown()
{
    root.reset();
    settle(0);
}

void Journey::seed(const std::function<void(Store &)> &write)
{
    Store store(tmp.filePath("data"), tmp.filePath("data"));
    write(store);
    store.save();
}

void Journey::start(const QString &language)
{
    {
        auto settings = Settings::at(tmp.filePath("appdata/Pendrel/settings.json"));
        settings->onboarded = true;
        settings->language = language;
        settings->save();
    }
    root = std::make_unique<RootView>();
    root->resize(1280, 860);
    root->start(appSlots(), Clock::system());
    root->show();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    ASSERT_TRUE(root->app() && root->app()->shell());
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
    if (!target)
        target = QApplication::activeWindow() ? QApplication::activeWindow() : root.get();
    QTest::keyClick(target, Qt::Key(k), mods);
    settle(0);
}

void Journey::type(const QString &text)
{
    for (const QChar c : text) {
        QWidget *target = QApplication::focusWidget();
        ASSERT_TRUE(target) << "typing " << text.toStdString() << " with nothing focused";
        QTest::keyClicks(target, QString(c));
    }
    settle(0);
}

void Journey::settle(int ms)
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    if (ms > 0) {
        QTest::qWait(ms);
        QApplication::processEvents();
    }
}

std::optional<int> Journey::quitByKey()
{
    // The application's own loop, as the program runs it: a quit ends it with
    // its code (a nested QEventLoop would refuse to run after the first quit).
    QTimer::singleShot(0, qApp, [this] { key(Qt::Key_Q, Qt::ControlModifier); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-999); });
    guard.start(3000);
    const int code = QCoreApplication::exec();
    if (code == -999)
        return std::nullopt;
    return code;
}

std::unique_ptr<Store> Journey::reopen()
{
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
    for (QWidget *w = f; w; w = w->parentWidget())
        chain += QString::fromLatin1(abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, nullptr)) + QLatin1Char('<');
    return chain;
}

} // namespace ovrin::test
