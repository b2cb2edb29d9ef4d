#pragma once

// Looking into a widget tree from a test. Most widgets of the app carry no
// meta-object of their own, so findChild cannot tell them apart: these go by
// the C++ type instead.
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QPaintEvent>
#include <QRegion>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <cxxabi.h>
#include <string>
#include <typeinfo>
#include <vector>

namespace ovrin::test {

// Every widget of type T under root, in findChildren's order.
template <typename T> std::vector<T *> childrenOf(const QWidget *root)
{
    std::vector<T *> out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *t = dynamic_cast<T *>(w))
            out.push_back(t);
    return out;
}

// The first widget of type T under root, shown or not.
template <typename T> T *firstOf(const QWidget *root)
{
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *t = dynamic_cast<T *>(w))
            return t;
    return nullptr;
}

// A widget of type T under root, a visible one when there is one.
template <typename T> T *find(const QWidget *root)
{
    T *hidden = nullptr;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (auto *t = dynamic_cast<T *>(w)) {
            if (w->isVisible())
                return t;
            hidden = hidden ? hidden : t;
        }
    }
    return hidden;
}

// The first visible widget under root with the accessible name.
inline QWidget *named(const QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->accessibleName() == name && w->isVisible())
            return w;
    return nullptr;
}

// The C++ type of `o`, as a message names it.
inline QString typeName(const QObject *o)
{
    const char *raw = typeid(*o).name();
    char *plain = abi::__cxa_demangle(raw, nullptr, nullptr, nullptr);
    const QString out = QString::fromLatin1(plain ? plain : raw);
    std::free(plain);
    return out;
}

// The paint events the application delivers while this lives: which kinds
// of widget were painted, and where.
class Paints : public QObject
{
public:
    Paints() { qApp->installEventFilter(this); }
    ~Paints() override { qApp->removeEventFilter(this); }
    // The C++ types of the widgets painted, each once, sorted.
    QStringList types() const
    {
        QStringList out = byType.keys();
        out.sort();
        return out;
    }
    int count(const QString &type) const { return byType.value(type); }
    // What was painted of `w`, in its own coordinates.
    QRegion region(const QWidget *w) const { return regions.value(w); }
    void clear()
    {
        byType.clear();
        regions.clear();
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            ++byType[typeName(o)];
            regions[static_cast<QWidget *>(o)] += static_cast<QPaintEvent *>(e)->region();
        }
        return false;
    }

private:
    QMap<QString, int> byType;
    QHash<const QWidget *, QRegion> regions;
};

// `rounds` turns of the event loop, each followed by the deletions it queued.
inline void settleEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Makes `window` the active window as in a session, so fields get focus-in and
// focus-out events; false when it did not become active.
[[nodiscard]] inline bool activate(QWidget *window)
{
    QApplication::setActiveWindow(window);
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Every top-level window but `own` that shows while this lives: such a window
// takes the activation from the one the user works in. Each is kept as its type
// and accessible name at show time, as it may be gone before a failure message
// is built.
class ShownWindows : public QObject
{
public:
    enum class Tooltips { counted, ignored };

    explicit ShownWindows(const QWidget *own, Tooltips tooltips = Tooltips::counted) : own(own), tooltips(tooltips)
    {
        qApp->installEventFilter(this);
    }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    ShownWindows(const ShownWindows &) = delete;
    ShownWindows &operator=(const ShownWindows &) = delete;

    bool empty() const { return shown.isEmpty(); }
    std::string text() const { return shown.join(QStringLiteral(", ")).toStdString(); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Show || !o->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(o);
        // By its type: every window's flags share bits with Qt::ToolTip.
        if (w->isWindow() && w != own && !(tooltips == Tooltips::ignored && w->windowType() == Qt::ToolTip))
            shown << typeName(w) + QStringLiteral(" \"") + w->accessibleName() + QLatin1Char('"');
        return false;
    }

private:
    const QWidget *own;
    Tooltips tooltips;
    QStringList shown;
};

// How many of a widget's pixels are the neutral grey of the platform's own
// look (a default scroll bar), where the app draws in its own colours.
inline int platformGreyPixels(QWidget *w)
{
    const QImage look = w->grab().toImage();
    int grey = 0;
    for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x) {
            const QColor c = look.pixelColor(x, y);
            grey += c.alpha() > 128 && std::abs(c.red() - c.green()) < 6 && std::abs(c.green() - c.blue()) < 6
                    && c.red() < 235;
        }
    return grey;
}

} // namespace ovrin::test
