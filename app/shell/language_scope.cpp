#include "language_scope.h"

#include "i18n.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QTimer>

namespace ovrin {

namespace {

void applyToolkitLocale()
{
    const LocaleTag &tag = language().locale;
    QLocale::setDefault(QLocale(tag.name()));
}

} // namespace

void rebuildAll(QWidget *root)
{
    if (!root)
        return;
    // A widget passes LanguageChange on to its children after its own
    // changeEvent and repaints, so one event per child walks the tree.
    for (QObject *o : root->children())
        if (auto *child = qobject_cast<QWidget *>(o)) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(child, &change);
        }
}

LanguageScope::LanguageScope(std::function<QString()> c, Notifier *settings, QWidget *r, QObject *parent)
    : Notifier(parent), code(std::move(c)), root(r)
{
    useLanguage(resolveLanguage(code ? code() : QString()));
    applyToolkitLocale();
    if (settings)
        connect(settings, &Notifier::changed, this, [this] { refresh(); });
    // The system's locale changes reach every widget; one refresh serves them all.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

LanguageScope::~LanguageScope()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void LanguageScope::setRoot(QWidget *r) { root = r; }

bool LanguageScope::refresh()
{
    if (!useLanguage(resolveLanguage(code ? code() : QString())))
        return false;
    applyToolkitLocale();
    ++rebuildCount;
    rebuildAll(root);
    notify();
    return true;
}

bool LanguageScope::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::LocaleChange && !refreshQueued) {
        refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            refreshQueued = false;
            refresh();
        });
    }
    return Notifier::eventFilter(watched, e);
}

} // namespace ovrin
