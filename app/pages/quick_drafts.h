#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace ovrin {

class Settings;

// The quick sheets' unsaved texts, one per page and day, kept in
// "drafts.json" beside "settings.json" rather than in the journal: a draft is
// not the day's text until the user saves it, yet it must outlive the page
// that holds it, a change of page or day, and the end of the process. A page
// that shows a day again finds what it left there.
class QuickDrafts
{
public:
    // Beside the settings file; nowhere when the settings have no file.
    QuickDrafts(const Settings &settings, QString page);

    std::optional<QString> get(const QDate &date) const;
    // Keeps `text` for the day, or forgets the day's draft when it is none.
    // A file that cannot be written is reported and otherwise left alone:
    // the draft is still in the page.
    void put(const QDate &date, const std::optional<QString> &text) const;

private:
    QString path;
    QString page;
};

} // namespace ovrin
