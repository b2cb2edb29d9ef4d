#include "journal/db/text_merge.h"

#include "l10n/l10n.h"

#include <QByteArray>
#include <QLibrary>
#include <QList>
#include <git2/errors.h>
#include <git2/global.h>
#include <git2/merge.h>
#include <git2/version.h>
#include <memory>
#include <optional>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ovrin {

namespace {

struct FileMerge
{
    QByteArray text;
    bool clean = false;
};

// libgit2, with the TLS, SSH and HTTP libraries it needs, takes longer to load than
// all the program's other libraries together, and only a merge uses it: it is loaded
// on the first merge rather than with the program.
struct Git
{
    decltype(&git_merge_file) mergeFile = nullptr;
    decltype(&git_merge_file_result_free) resultFree = nullptr;
};

const Git *git()
{
    static const std::optional<Git> loaded = []() -> std::optional<Git> {
        QLibrary library(QStringLiteral("git2"), QStringLiteral(LIBGIT2_SOVERSION));
        const auto init = reinterpret_cast<decltype(&git_libgit2_init)>(library.resolve("git_libgit2_init"));
        Git g{reinterpret_cast<decltype(&git_merge_file)>(library.resolve("git_merge_file")),
              reinterpret_cast<decltype(&git_merge_file_result_free)>(library.resolve("git_merge_file_result_free"))};
        if (!init || !g.mergeFile || !g.resultFree) {
            qWarning("merge: %s", qUtf8Printable(library.errorString()));
            return std::nullopt;
        }
        init();
        return g;
    }();
    return loaded ? &*loaded : nullptr;
}

// None when the library could not merge at all.
std::optional<FileMerge> mergeFiles(const QByteArray &base, const QByteArray &ours, const QByteArray &theirs)
{
    const Git *lib = git();
    if (!lib)
        return std::nullopt;
    git_merge_file_input b = GIT_MERGE_FILE_INPUT_INIT;
    git_merge_file_input o = GIT_MERGE_FILE_INPUT_INIT;
    git_merge_file_input t = GIT_MERGE_FILE_INPUT_INIT;
    b.ptr = base.constData();
    b.size = size_t(base.size());
    o.ptr = ours.constData();
    o.size = size_t(ours.size());
    t.ptr = theirs.constData();
    t.size = size_t(theirs.size());
    git_merge_file_options options = GIT_MERGE_FILE_OPTIONS_INIT;
    // The base of each conflict is needed to tell an insertion from a replacement; this
    // style also keeps a conflict whole rather than splitting it at the words both share.
    options.flags = GIT_MERGE_FILE_STYLE_DIFF3;
    git_merge_file_result result = {};
    if (lib->mergeFile(&result, &b, &o, &t, &options) != 0)
        return std::nullopt;
    FileMerge out{QByteArray(result.ptr, qsizetype(result.len)), result.automergeable != 0};
    lib->resultFree(&result);
    return out;
}

// The text in words, spaces and punctuation, as ICU's word breaks cut it: dictionary
// breaks for scripts written without spaces.
QStringList words(const QString &text)
{
    thread_local std::unique_ptr<icu::BreakIterator> proto;
    UErrorCode status = U_ZERO_ERROR;
    if (!proto) {
        proto.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            proto.reset();
    }
    QStringList out;
    if (!proto) {
        for (const QChar c : text)
            out << QString(c);
        return out;
    }
    const icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    proto->setText(u);
    int32_t from = proto->first();
    for (int32_t to = proto->next(); to != icu::BreakIterator::DONE; from = to, to = proto->next())
        out << text.mid(from, to - from);
    return out;
}

// One word per line, so that the line merge merges words. Every line starts with
// '.', so that no word is taken for a conflict marker.
QByteArray asLines(const QStringList &tokens)
{
    QString out;
    for (const QString &w : tokens) {
        out += u'.';
        for (const QChar c : w) {
            if (c == u'\\')
                out += QStringLiteral("\\\\");
            else if (c == u'\n')
                out += QStringLiteral("\\n");
            else if (c == u'\r')
                out += QStringLiteral("\\r");
            else
                out += c;
        }
        out += u'\n';
    }
    return out.toUtf8();
}

QString fromLine(const QString &line)
{
    QString out;
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size()) {
            const QChar n = line[++i];
            out += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
        } else {
            out += line[i];
        }
    }
    return out;
}

QString leadingSpace(const QString &s)
{
    qsizetype n = 0;
    while (n < s.size() && s[n].isSpace())
        ++n;
    return s.left(n);
}

QString trailingSpace(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.mid(n);
}

// A stretch both sides changed from `base`.
QString settle(const QString &base, const QString &ours, const QString &theirs, bool &marked)
{
    if (ours == theirs || theirs == base)
        return ours;
    if (ours == base)
        return theirs;
    // Both only added here: each addition stays whole, one after the other, unless one
    // side's holds the other's already (a text that went round and came back grown).
    if (base.isEmpty()) {
        if (theirs.contains(ours))
            return theirs;
        if (ours.contains(theirs))
            return ours;
        return ours + theirs;
    }
    // Words one side deleted and the other rewrote: the rewrite is what someone typed.
    if (ours.trimmed().isEmpty())
        return theirs;
    if (theirs.trimmed().isEmpty())
        return ours;
    marked = true;
    const QString lead = leadingSpace(ours).size() <= leadingSpace(theirs).size() ? leadingSpace(ours)
                                                                                   : leadingSpace(theirs);
    const QString trail = trailingSpace(ours).size() <= trailingSpace(theirs).size() ? trailingSpace(ours)
                                                                                      : trailingSpace(theirs);
    return lead + l10n().noteChangedBothWays(ours.trimmed(), theirs.trimmed()) + trail;
}

// The word merge's result with its conflicts settled.
QString settled(const QByteArray &merged, bool &marked)
{
    enum class Part { common, ours, base, theirs };
    Part part = Part::common;
    QString out, ours, base, theirs;
    const QList<QByteArray> lines = merged.split('\n');
    for (const QByteArray &raw : lines) {
        if (raw.isEmpty())
            continue;
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(u'.')) {
            const QString word = fromLine(line);
            switch (part) {
            case Part::common: out += word; break;
            case Part::ours: ours += word; break;
            case Part::base: base += word; break;
            case Part::theirs: theirs += word; break;
            }
            continue;
        }
        if (line.startsWith(QLatin1String("<<<<<<<"))) {
            part = Part::ours;
            ours.clear();
            base.clear();
            theirs.clear();
        } else if (line.startsWith(QLatin1String("|||||||"))) {
            part = Part::base;
        } else if (line.startsWith(QLatin1String("======="))) {
            part = Part::theirs;
        } else if (line.startsWith(QLatin1String(">>>>>>>"))) {
            out += settle(base, ours, theirs, marked);
            part = Part::common;
        }
    }
    return out;
}

} // namespace

TextMerge mergeText(const QString &base, const QString &ours, const QString &theirs)
{
    if (ours == theirs || theirs == base)
        return {ours, false};
    if (ours == base)
        return {theirs, false};
    if (const auto lines = mergeFiles(base.toUtf8(), ours.toUtf8(), theirs.toUtf8()); lines && lines->clean)
        return {QString::fromUtf8(lines->text), false};
    TextMerge out;
    if (const auto byWord = mergeFiles(asLines(words(base)), asLines(words(ours)), asLines(words(theirs))))
        out.text = settled(byWord->text, out.marked);
    else
        out.text = settle(base, ours, theirs, out.marked);
    return out;
}

} // namespace ovrin
