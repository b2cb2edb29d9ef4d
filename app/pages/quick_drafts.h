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
    QuickDrafts(Settings &settings, QString page);

    std::optional<QString> get(const QDate &date) const;
    // Keeps `text` for the day, or forgets the day's draft when it is none.
    // When the file cannot be written (or is too large to be rewritten) the
    // drafts stay in memory for the rest of the run, every page's and day's,
    // and the settings carry why; the next write that gets through takes them
    // all to the file.
    void put(const QDate &date, const std::optional<QString> &text) const;

private:
    Settings &settings;
    QString path;
    QString page;
};

} // namespace ovrin
