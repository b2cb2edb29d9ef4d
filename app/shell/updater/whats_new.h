#pragma once

#include "shell/updater/release_notes.h"
#include "shell/updater/update_dialog_parts.h"

#include <QWidget>
#include <functional>
#include <vector>

namespace ovrin {

class Press;
class TextLabel;
class Updater;

// The release notes of the running version and the ones before it, newest
// first; the running version's carries a "You have this" mark.
class WhatsNew : public DialogColumn
{
    Q_OBJECT
public:
    WhatsNew(const Updater &updater, std::function<void()> close, QWidget *parent = nullptr);

    const std::vector<ReleaseNote> &notes() const { return shown; }
    // The version headings in order, and the one marked as the running version.
    QStringList versionLines() const;
    int markedIndex() const { return marked; }
    Press *okButton() const { return ok; }

private:
    void rebuild() override;

    const Updater &updater;
    std::function<void()> close;
    std::vector<ReleaseNote> shown;
    std::vector<TextLabel *> headings;
    int marked = -1;
    Press *ok = nullptr;
};

// Opens the release notes over context's window.
void showWhatsNew(QWidget *context, const Updater &updater);

} // namespace ovrin
