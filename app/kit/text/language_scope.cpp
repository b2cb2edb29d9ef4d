#include "kit/text/language_scope.h"

#include "kit/text/i18n.h"
#include "kit/text/text_style.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

namespace ovrin {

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
    // The system's locale changes reach every widget; one refresh serves them all.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    useLanguage(resolveLanguage(code ? code() : QString()));
    applyToolkitLocale();
    if (settings)
        connect(settings, &Notifier::changed, this, [this] { refresh(); });
}

LanguageScope::~LanguageScope()
{
    if (toolkitTexts) {
        swappingTexts = true;
        QCoreApplication::removeTranslator(toolkitTexts.get());
    }
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void LanguageScope::applyToolkitLocale()
{
    const QLocale locale(language().locale.name());
    QLocale::setDefault(locale);
    // Installing or removing a translator makes Qt walk every window with a
    // language change of its own; the scope's rebuild is the one walk wanted.
    swappingTexts = true;
    if (toolkitTexts) {
        QCoreApplication::removeTranslator(toolkitTexts.get());
        toolkitTexts.reset();
    }
    auto texts = std::make_unique<QTranslator>();
    // An empty catalog (Qt's English one) is installed all the same but
    // reported as not installed; it is not kept.
    if (texts->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && !texts->isEmpty()) {
        QCoreApplication::installTranslator(texts.get());
        toolkitTexts = std::move(texts);
    }
    texts.reset(); // a dropped translator takes itself out, with one more language change
    refreshFontFallbacks();
    swappingTexts = false;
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
    if (swappingTexts && e->type() == QEvent::LanguageChange && watched == QCoreApplication::instance())
        return true;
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
