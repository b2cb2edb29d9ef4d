/*
 * Finds the release-note folder among a few candidate places, reads the Markdown files named by
 * version, and returns each note cut to one language's section. releaseNotes lists the files,
 * keeps the versions up to the current one, and orders them newest first with
 * Updater::compareVersions. It then hands each file's text to noteSections to pick a language. The
 * only state shared between calls is the section regex, which is built once.
 */
#include "shell/updater/release_notes.h"

#include "core/regex.h"
#include "shell/updater/updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifndef OVRIN_SOURCE_ASSETS
#define OVRIN_SOURCE_ASSETS ""
#endif

namespace ovrin {

namespace {
constexpr int mostNotes = 10;
const QString notesFolder = QStringLiteral("release-notes/windows-linux");
} // namespace

QString releaseNotesDir()
{
    const QString app = QCoreApplication::applicationDirPath();
    // Checked in this order, and the first folder that exists wins, so an installed copy is used
    // before the source tree.
    const QStringList candidates = {
        app + "/data/quillet_assets/" + notesFolder,
        app + "/../data/quillet_assets/" + notesFolder,
        QStringLiteral(OVRIN_SOURCE_ASSETS "/") + notesFolder,
    };
    for (const QString &c : candidates)
        if (QFileInfo(c).isDir())
            return QDir(c).absolutePath();
    return {};
}

std::vector<ReleaseNote> releaseNotes(const QString &dir, const QString &current, const QString &languageCode)
{
    if (dir.isEmpty())
        return {};
    std::vector<std::pair<QString, QString>> found; // version, path
    const QDir folder(dir);
    // completeBaseName drops only the last suffix, so "1.2.3.md" gives the version "1.2.3".
    for (const QFileInfo &f : folder.entryInfoList({QStringLiteral("*.md")}, QDir::Files)) {
        const QString version = f.completeBaseName();
        if (version.isEmpty())
            continue;
        // Notes of versions newer than the running one are left out.
        if (current.isEmpty() || Updater::compareVersions(version, current) <= 0)
            found.emplace_back(version, f.absoluteFilePath());
    }
    // A stable sort keeps the folder's order for versions that compareVersions calls equal.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return Updater::compareVersions(a.first, b.first) > 0;
    });
    // With 14 matching files, only the 10 newest are kept.
    if (found.size() > mostNotes)
        found.resize(mostNotes);

    std::vector<ReleaseNote> notes;
    for (const auto &[version, path] : found) {
        QFile file(path);
        // One unreadable file empties the whole result instead of leaving a gap in it.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromUtf8(file.readAll());
        const auto sections = noteSections(text);
        QString chosen = text;
        // The requested language comes first, then "en". With neither, the whole file is used,
        // including its "# <code>" lines.
        if (auto it = sections.find(languageCode); it != sections.end())
            chosen = it->second;
        else if (auto en = sections.find(QStringLiteral("en")); en != sections.end())
            chosen = en->second;
        notes.push_back({chosen.trimmed(), version});
    }
    return notes;
}

std::map<QString, QString> noteSections(const QString &text)
{
    // Only "#", one space, a code without spaces and trailing blanks make a section line, so "##
    // fr" and "# en notes" stay as body text.
    static const Regex sectionLine(QStringLiteral("^# (\\S+)[ \\t]*$"));
    QString normal = text;
    // Files saved on Windows read the same as any other.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));

    std::map<QString, QString> sections;
    QString code;
    QStringList body;
    // Before the first section line the code is empty, so nothing is stored. A repeated code
    // overwrites the earlier body.
    auto close = [&] {
        if (!code.isEmpty())
            sections[code] = body.join(QLatin1Char('\n')).trimmed();
    };
    for (const QString &line : normal.split(QLatin1Char('\n'))) {
        const auto m = sectionLine.match(line);
        if (m.hasMatch()) {
            close();
            code = m.captured(1);
            body.clear();
        } else if (!code.isEmpty()) {
            // For "intro\n# en\nHi\n# de\nHallo" the result is {"en": "Hi", "de": "Hallo"}, and
            // "intro" is dropped.
            body << line;
        }
    }
    close();
    return sections;
}

} // namespace ovrin
