#pragma once

#include "core/notifier.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QTranslator;

namespace ovrin {

// Sends every widget below root, depth first, a LanguageChange event and a
// repaint. Screens read the catalog and the formatting functions while they
// build, so this walk is what makes them show a new language.
void rebuildAll(QWidget *root);

// Applies the language setting and follows it: on creation, on every change
// of the settings and on every change of the system's locales it resolves the
// language again, and when that changes anything it rebuilds every screen
// below root and notifies. Notifications that leave the language as it is do
// nothing.
class LanguageScope : public Notifier
{
public:
    LanguageScope(std::function<QString()> code, Notifier *settings, QWidget *root = nullptr,
                  QObject *parent = nullptr);
    ~LanguageScope() override;

    void setRoot(QWidget *root);
    // Resolves and applies the language now; true when it changed.
    bool refresh();
    // How many times the screens were rebuilt (diagnostics and tests).
    int rebuilds() const { return rebuildCount; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void applyToolkitLocale();

    std::function<QString()> code;
    // Qt's own texts (file dialogs, standard buttons) in the current language;
    // none where Qt has no translation for it.
    std::unique_ptr<QTranslator> toolkitTexts;
    bool swappingTexts = false;
    QPointer<QWidget> root;
    bool refreshQueued = false;
    int rebuildCount = 0;
};

} // namespace ovrin
