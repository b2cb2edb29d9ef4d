#pragma once

#include <QString>
#include <map>
#include <vector>

namespace ovrin {

// The notes of one released version.
struct ReleaseNote
{
    QString notes;
    QString version;
    bool operator==(const ReleaseNote &) const = default;
};

// The folder of the release-note files "<version>.md" among the app's assets
// (beside the program, else the source tree); empty when there is none.
QString releaseNotesDir();

// The notes of the versions up to `current` (all of them when it is empty),
// newest first, at most ten, each cut to the section of `languageCode`, else
// "en", else whole. Empty when any file cannot be read.
std::vector<ReleaseNote> releaseNotes(const QString &dir, const QString &current, const QString &languageCode);

// A note file's sections by language code: each "# <code>" line starts one,
// a later section of the same code wins, and text before the first is dropped.
std::map<QString, QString> noteSections(const QString &text);

} // namespace ovrin
