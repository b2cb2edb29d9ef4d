#include "journal/db/text_merge.h"

#include "core/text.h"
#include "l10n/l10n.h"

#include <QByteArray>
#include <QLibrary>
#include <QRegularExpression>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <git2/diff.h>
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
    decltype(&git_diff_buffers) diffBuffers = nullptr;
};

const Git *git()
{
    static const std::optional<Git> loaded = []() -> std::optional<Git> {
        QLibrary library(QStringLiteral("git2"), QStringLiteral(LIBGIT2_SOVERSION));
        const auto init = reinterpret_cast<decltype(&git_libgit2_init)>(library.resolve("git_libgit2_init"));
        Git g{reinterpret_cast<decltype(&git_merge_file)>(library.resolve("git_merge_file")),
              reinterpret_cast<decltype(&git_merge_file_result_free)>(library.resolve("git_merge_file_result_free")),
              reinterpret_cast<decltype(&git_diff_buffers)>(library.resolve("git_diff_buffers"))};
        if (!init || !g.mergeFile || !g.resultFree || !g.diffBuffers) {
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

// A stretch where two lists of tokens differ: `count` tokens from `at` of the first
// gave way to `sideCount` tokens from `sideAt` of the second.
struct Hunk
{
    qsizetype at = 0;
    qsizetype count = 0;
    qsizetype sideAt = 0;
    qsizetype sideCount = 0;
};

// Without the library: the one stretch between what both lists start and end with.
std::vector<Hunk> hunkBetweenEnds(const QStringList &a, const QStringList &b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype head = 0;
    while (head < shorter && a[head] == b[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    if (head == a.size() && head == b.size())
        return {};
    return {{head, a.size() - head - tail, head, b.size() - head - tail}};
}

std::vector<Hunk> diffTokens(const QStringList &a, const QStringList &b)
{
    if (a == b)
        return {};
    const Git *lib = git();
    if (!lib)
        return hunkBetweenEnds(a, b);
    const QByteArray x = asLines(a);
    const QByteArray y = asLines(b);
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    options.flags = GIT_DIFF_FORCE_TEXT;
    options.context_lines = 0;
    options.interhunk_lines = 0;
    std::vector<Hunk> out;
    const git_diff_hunk_cb each = [](const git_diff_delta *, const git_diff_hunk *h, void *payload) -> int {
        // A side without lines names the line the other side's follow.
        static_cast<std::vector<Hunk> *>(payload)->push_back({h->old_lines ? h->old_start - 1 : h->old_start,
                                                              h->old_lines,
                                                              h->new_lines ? h->new_start - 1 : h->new_start,
                                                              h->new_lines});
        return 0;
    };
    if (lib->diffBuffers(x.constData(), size_t(x.size()), nullptr, y.constData(), size_t(y.size()), nullptr,
                         &options, nullptr, nullptr, each, nullptr, &out)
        != 0)
        return hunkBetweenEnds(a, b);
    return out;
}

bool wordy(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

// A letter of a word in a script that puts spaces between words.
bool spaced(QChar c)
{
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
    case QChar::Script_Tibetan:
        return false;
    default:
        return wordy(c);
    }
}

// Some base text, with the letters that stand just before and after it (none at
// the text's ends).
struct Stretch
{
    QString text;
    QChar before;
    QChar after;

    QChar left(qsizetype at) const { return at > 0 ? text[at - 1] : before; }
    QChar right(qsizetype at) const { return at < text.size() ? text[at] : after; }
    // What is inserted at `at` would glue to the word that follows, or to the one before.
    bool gluesOn(qsizetype at, const QString &put) const { return wordy(right(at)) && wordy(put.back()); }
    bool gluesBack(qsizetype at, const QString &put) const { return wordy(left(at)) && wordy(put.front()); }
    // How many words `put` splits or glues to, inserted at `at`.
    int cost(qsizetype at, const QString &put) const
    {
        const int splits = wordy(left(at)) && wordy(right(at)) ? 2 : 0;
        return splits + (gluesBack(at, put) ? 1 : 0) + (gluesOn(at, put) ? 1 : 0);
    }
};

// `from` to `to` of the base gave way to `text`; an insertion where they meet.
struct Edit
{
    qsizetype from = 0;
    qsizetype to = 0;
    QString text;

    bool inserts() const { return from == to; }
};

// The insertions that make `grown` of `was`, letter by letter; none when `was` did
// not stay whole in it. So a word typed against another, or into one, is an insertion.
std::optional<std::vector<Edit>> insertionsInto(const QString &was, const QString &grown)
{
    if (grown.size() <= was.size())
        return std::nullopt;
    const qsizetype head = commonStart(QStringView(was), QStringView(grown));
    const qsizetype tail = commonEnd(QStringView(was), QStringView(grown), was.size() - head);
    if (head + tail >= was.size())
        return std::vector<Edit>{{head, head, grown.mid(head, grown.size() - was.size())}};
    // Typed in more than one place, as where two words being typed on two devices
    // glued into one: the letters are lined up, for a word not too long.
    constexpr qsizetype kLettersMost = 2000;
    if (grown.size() > kLettersMost)
        return std::nullopt;
    QStringList a, b;
    for (const QChar c : was)
        a << QString(c);
    for (const QChar c : grown)
        b << QString(c);
    std::vector<Edit> out;
    for (const Hunk &h : diffTokens(a, b)) {
        if (h.count != 0)
            return std::nullopt;
        out.push_back({h.at, h.at, grown.mid(h.sideAt, h.sideCount)});
    }
    return out;
}

bool splitsPair(const QString &text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

// An insertion whose letters repeat what stands beside it could stand a few places
// along, between `lo` and `hi`: it goes to `keep` when that is one of them, else to
// where it splits and glues the fewest words, the last such place.
void place(const Stretch &s, Edit &e, qsizetype lo, qsizetype hi, qsizetype keep)
{
    constexpr int kMostSteps = 256;
    if (e.text.isEmpty())
        return;
    struct Place
    {
        qsizetype at;
        QString put;
    };
    std::vector<Place> places{{e.from, e.text}};
    {
        Place p = places.front();
        for (int i = 0; i < kMostSteps && p.at > lo && s.text[p.at - 1] == p.put.back(); ++i) {
            p.put = s.text[p.at - 1] + p.put.chopped(1);
            --p.at;
            places.push_back(p);
        }
    }
    {
        Place p = places.front();
        for (int i = 0; i < kMostSteps && p.at < hi && s.text[p.at] == p.put.front(); ++i) {
            p.put = p.put.mid(1) + s.text[p.at];
            ++p.at;
            places.push_back(p);
        }
    }
    const Place *best = nullptr;
    for (const Place &p : places) {
        if (splitsPair(s.text, p.at) || p.put.front().isLowSurrogate() || p.put.back().isHighSurrogate())
            continue;
        if (p.at == keep) {
            best = &p;
            break;
        }
        const int c = s.cost(p.at, p.put);
        if (!best || c < s.cost(best->at, best->put) || (c == s.cost(best->at, best->put) && p.at > best->at))
            best = &p;
    }
    if (best) {
        e.from = e.to = best->at;
        e.text = best->put;
    }
}

// What one side did to the base's tokens, as edits of the base's text, in order and apart.
std::vector<Edit> editsOf(const Stretch &s, const QStringList &base, const QStringList &side, qsizetype keep)
{
    std::vector<qsizetype> offset(size_t(base.size()) + 1, 0);
    for (qsizetype i = 0; i < base.size(); ++i)
        offset[size_t(i) + 1] = offset[size_t(i)] + base[i].size();
    std::vector<Edit> out;
    for (const Hunk &h : diffTokens(base, side)) {
        const qsizetype from = offset[size_t(h.at)];
        const qsizetype to = offset[size_t(h.at + h.count)];
        QString put;
        for (qsizetype i = h.sideAt; i < h.sideAt + h.sideCount; ++i)
            put += side[i];
        // A word grown by what was typed against it or into it (a word still being typed
        // glues to the next; two being typed on two devices glue into one) is insertions.
        if (h.count == 1) {
            if (const auto grown = insertionsInto(base[h.at], put)) {
                for (const Edit &e : *grown)
                    out.push_back({from + e.from, from + e.from, e.text});
                continue;
            }
        }
        out.push_back({from, to, put});
    }
    for (size_t i = 0; i < out.size(); ++i) {
        if (!out[i].inserts())
            continue;
        const qsizetype lo = i > 0 ? out[i - 1].to : 0;
        const qsizetype hi = i + 1 < out.size() ? out[i + 1].from : s.text.size();
        place(s, out[i], lo, hi, keep);
    }
    return out;
}

// Whether the text holds a mark of some earlier merge. A mark is written in the
// language of the device that merged, so it is known by its shape, which every
// catalog gives it: "[", a few words and a colon, the first version, " / ", the
// second, "]". Ordinary text of that shape only has its words joined rather than marked.
bool holdsMark(const QString &text)
{
    static const QRegularExpression shape(
        QStringLiteral("\\[[^\\[\\]\\n:\\x{FF1A}]{1,60}[:\\x{FF1A}][^\\n]* / [^\\n]*\\]"));
    return shape.match(text).hasMatch();
}

// The text's words, each with the spaces after it (spaces before the first word on
// their own), and the words alone, by which two texts are lined up.
struct Units
{
    QStringList units;
    QStringList keys;
};

Units units(const QString &text)
{
    Units out;
    for (const QString &w : words(text)) {
        if (!out.units.isEmpty() && w.trimmed().isEmpty()) {
            out.units.back() += w;
            continue;
        }
        out.units << w;
        out.keys << w.trimmed();
    }
    return out;
}

// Both texts in one, their common words once and in order, each one's own words
// where they stood, `ours` first.
QString together(const QString &ours, const QString &theirs)
{
    const Units a = units(ours), b = units(theirs);
    QString out;
    bool lastOurs = true;
    // Where one side's words meet the other's, a space keeps two words apart (in
    // scripts written with spaces).
    const auto add = [&](const QString &unit, bool fromOurs) {
        if (fromOurs != lastOurs && !out.isEmpty() && !unit.isEmpty() && spaced(out.back()) && spaced(unit.front()))
            out += u' ';
        out += unit;
        lastOurs = fromOurs;
    };
    qsizetype at = 0;
    for (const Hunk &h : diffTokens(a.keys, b.keys)) {
        for (; at < h.at + h.count; ++at)
            add(a.units[at], true);
        for (qsizetype i = h.sideAt; i < h.sideAt + h.sideCount; ++i)
            add(b.units[i], false);
    }
    for (; at < a.units.size(); ++at)
        add(a.units[at], true);
    return out;
}

// The same base text both sides changed, each its own way.
QString bothChanged(const QString &ours, const QString &theirs, bool &marked)
{
    if (ours == theirs)
        return ours;
    // Words one side deleted and the other rewrote: the rewrite is what someone typed.
    if (ours.trimmed().isEmpty())
        return theirs;
    if (theirs.trimmed().isEmpty())
        return ours;
    // A mark that comes round again holds the versions already: what is new on the
    // other side joins them where it stands, rather than a mark around the mark.
    if (holdsMark(ours) || holdsMark(theirs))
        return together(ours, theirs);
    marked = true;
    const QString lead = leadingSpace(ours).size() <= leadingSpace(theirs).size() ? leadingSpace(ours)
                                                                                   : leadingSpace(theirs);
    const QString trail = trailingSpace(ours).size() <= trailingSpace(theirs).size() ? trailingSpace(ours)
                                                                                      : trailingSpace(theirs);
    return lead + l10n().noteChangedBothWays(ours.trimmed(), theirs.trimmed()) + trail;
}

// What both sides inserted at one place, each whole: the one that glues to the next
// word (a word still being typed against it) goes last, the one that glues to the
// word before goes first; otherwise `ours` first. The same words from both, once.
QString bothInserted(const Stretch &s, qsizetype at, const QString &ours, const QString &theirs)
{
    if (ours.isEmpty())
        return theirs;
    if (theirs.isEmpty() || ours.simplified() == theirs.simplified())
        return ours;
    bool theirsFirst = false;
    if (s.gluesOn(at, ours) != s.gluesOn(at, theirs))
        theirsFirst = s.gluesOn(at, ours);
    else if (s.gluesBack(at, ours) != s.gluesBack(at, theirs))
        theirsFirst = s.gluesBack(at, theirs);
    const QString &first = theirsFirst ? theirs : ours;
    const QString &second = theirsFirst ? ours : theirs;
    // Two words that meet, neither one being typed against the text around: a space
    // keeps them apart. A word still being typed is left as it is, for its space to come.
    const bool typing = s.gluesOn(at, ours) || s.gluesOn(at, theirs) || s.gluesBack(at, ours)
                        || s.gluesBack(at, theirs);
    if (!typing && spaced(first.back()) && spaced(second.front()))
        return first + u' ' + second;
    return first + second;
}

// A stretch both sides changed from its base: the edits of each that touch none of
// the other's are made as they are; where they overlap, bothChanged() settles it.
QString settle(const Stretch &s, const QStringList &base, const QStringList &ours, const QStringList &theirs,
               bool &marked)
{
    struct Side
    {
        const Edit *edit;
        bool ours;
    };
    const std::vector<Edit> mine = editsOf(s, base, ours, -1);
    const std::vector<Edit> other = editsOf(s, base, theirs, -1);
    std::vector<Side> all;
    all.reserve(mine.size() + other.size());
    for (const Edit &e : mine)
        all.push_back({&e, true});
    for (const Edit &e : other)
        all.push_back({&e, false});
    // An insertion comes before a replacement that starts where it stands.
    std::stable_sort(all.begin(), all.end(), [](const Side &a, const Side &b) {
        return a.edit->from != b.edit->from ? a.edit->from < b.edit->from : a.edit->to < b.edit->to;
    });
    const auto made = [&](size_t from, size_t until, bool side, qsizetype lo, qsizetype hi) {
        QString out;
        qsizetype at = lo;
        for (size_t k = from; k < until; ++k) {
            if (all[k].ours != side)
                continue;
            out += s.text.mid(at, all[k].edit->from - at) + all[k].edit->text;
            at = all[k].edit->to;
        }
        return out + s.text.mid(at, hi - at);
    };
    QString out;
    qsizetype at = 0;
    for (size_t i = 0; i < all.size();) {
        const Edit &first = *all[i].edit;
        out += s.text.mid(at, first.from - at);
        size_t j = i + 1;
        if (first.inserts()) {
            while (j < all.size() && all[j].edit->inserts() && all[j].edit->from == first.from)
                ++j;
            out += bothInserted(s, first.from, made(i, j, true, first.from, first.from),
                                made(i, j, false, first.from, first.from));
            at = first.from;
        } else {
            // Whatever starts within a replacement overlaps it, and so on along.
            qsizetype hi = first.to;
            bool mixed = false;
            for (; j < all.size() && all[j].edit->from < hi; ++j) {
                hi = std::max(hi, all[j].edit->to);
                mixed = mixed || all[j].ours != all[i].ours;
            }
            out += mixed ? bothChanged(made(i, j, true, first.from, hi), made(i, j, false, first.from, hi), marked)
                         : made(i, j, all[i].ours, first.from, hi);
            at = hi;
        }
        i = j;
    }
    return out + s.text.mid(at);
}

// The word merge's result with its conflicts settled.
QString settled(const QByteArray &merged, bool &marked)
{
    struct Segment
    {
        QStringList common;
        QStringList base, ours, theirs;
        bool conflict = false;
    };
    enum class Part { common, ours, base, theirs };
    Part part = Part::common;
    std::vector<Segment> segments(1);
    for (const QByteArray &raw : merged.split('\n')) {
        if (raw.isEmpty())
            continue;
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(u'.')) {
            Segment &now = segments.back();
            const QString word = fromLine(line);
            switch (part) {
            case Part::common: now.common << word; break;
            case Part::ours: now.ours << word; break;
            case Part::base: now.base << word; break;
            case Part::theirs: now.theirs << word; break;
            }
            continue;
        }
        if (line.startsWith(QLatin1String("<<<<<<<"))) {
            segments.push_back({{}, {}, {}, {}, true});
            part = Part::ours;
        } else if (line.startsWith(QLatin1String("|||||||"))) {
            part = Part::base;
        } else if (line.startsWith(QLatin1String("======="))) {
            part = Part::theirs;
        } else if (line.startsWith(QLatin1String(">>>>>>>"))) {
            segments.push_back({});
            part = Part::common;
        }
    }
    QString out;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment &g = segments[i];
        if (!g.conflict) {
            out += g.common.join(QString());
            continue;
        }
        Stretch s{g.base.join(QString()), out.isEmpty() ? QChar() : out.back(), QChar()};
        if (i + 1 < segments.size() && !segments[i + 1].common.isEmpty())
            s.after = segments[i + 1].common.front().front();
        out += settle(s, g.base, g.ours, g.theirs, marked);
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
        out.text = settle(Stretch{base, QChar(), QChar()}, words(base), words(ours), words(theirs), out.marked);
    return out;
}

namespace {

// Where each letter of `from` stands in `into`, matched in order from the left or from
// the right; none when not all of them are there.
std::optional<std::vector<qsizetype>> lineUp(const QString &from, const QString &into, bool fromRight)
{
    std::vector<qsizetype> at(size_t(from.size()));
    qsizetype j = fromRight ? into.size() - 1 : 0;
    for (qsizetype k = 0; k < from.size(); ++k) {
        const qsizetype i = fromRight ? from.size() - 1 - k : k;
        while (j >= 0 && j < into.size() && into[j] != from[i])
            j += fromRight ? -1 : 1;
        if (j < 0 || j >= into.size())
            return std::nullopt;
        at[size_t(i)] = j;
        j += fromRight ? -1 : 1;
    }
    return at;
}

// Whether `grown`, words `was` with letters typed into them, is still in `now`, perhaps
// with more typed into it: each run of the letters it added whole, and either a word
// finished or still against a letter of `was` it was typed beside. Letters cut off from
// those are more likely the same ones typed in another word.
bool stillTypedInto(const QString &was, const QString &grown, const QString &now)
{
    const auto at = lineUp(grown, now, false);
    if (!at)
        return false;
    const auto together = [&](qsizetype i) { return (*at)[size_t(i)] == (*at)[size_t(i) - 1] + 1; };
    // Which letters it added is told from either end: a word typed before one like it
    // lines up only from the right.
    for (const bool fromRight : {false, true}) {
        const auto kept = lineUp(was, grown, fromRight);
        if (!kept)
            return false;
        std::vector<bool> added(size_t(grown.size()), true);
        for (const qsizetype k : *kept)
            added[size_t(k)] = false;
        bool holds = true;
        for (qsizetype i = 0; holds && i < grown.size();) {
            if (!added[size_t(i)]) {
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            bool space = grown[i].isSpace(), letter = wordy(grown[i]);
            for (; end < grown.size() && added[size_t(end)]; ++end) {
                holds = holds && together(end);
                space = space || grown[end].isSpace();
                letter = letter || wordy(grown[end]);
            }
            holds = holds && ((space && letter) || (i > 0 && together(i)) || (end < grown.size() && together(end)));
            i = end;
        }
        if (holds)
            return true;
    }
    return false;
}

} // namespace

bool keepsChanges(const QString &base, const QString &changed, const QString &later)
{
    const QStringList b = words(base), c = words(changed), l = words(later);
    // Which tokens of `from` the way to `to` takes out, each with the hunk that does.
    const auto takenOut = [](const QStringList &from, const QStringList &to, std::vector<Hunk> &hunks) {
        hunks = diffTokens(from, to);
        std::vector<const Hunk *> out(size_t(from.size()), nullptr);
        for (const Hunk &h : hunks)
            std::fill_n(out.begin() + h.at, h.count, &h);
        return out;
    };
    std::vector<Hunk> toLater, baseToLater;
    const std::vector<const Hunk *> changedLost = takenOut(c, l, toLater);
    const std::vector<const Hunk *> baseGone = takenOut(b, l, baseToLater);
    const auto offsets = [](const QStringList &tokens) {
        std::vector<qsizetype> out(size_t(tokens.size()) + 1, 0);
        for (qsizetype i = 0; i < tokens.size(); ++i)
            out[size_t(i) + 1] = out[size_t(i)] + tokens[i].size();
        return out;
    };
    const std::vector<qsizetype> cAt = offsets(c), lAt = offsets(l);
    const auto charAt = [](const QString &text, qsizetype at) {
        return at >= 0 && at < text.size() ? text[at] : QChar();
    };
    // A token of `changed` still whole where the hunk that took it out put others, with
    // what stood on one side of it still there: another device typed against it, glued.
    const auto standsIn = [&](qsizetype i, const Hunk &h) {
        const QString &token = c[i];
        const QChar before = charAt(changed, cAt[size_t(i)] - 1), after = charAt(changed, cAt[size_t(i) + 1]);
        const qsizetype until = lAt[size_t(h.sideAt + h.sideCount)];
        for (qsizetype at = later.indexOf(token, lAt[size_t(h.sideAt)]); at >= 0 && at + token.size() <= until;
             at = later.indexOf(token, at + 1))
            if (charAt(later, at - 1) == before || charAt(later, at + token.size()) == after)
                return true;
        return false;
    };
    const auto joined = [](const QStringList &tokens, qsizetype at, qsizetype count) {
        return tokens.mid(at, count).join(QString());
    };
    // Where a boundary between tokens of `changed` falls in `later`: as a stretch's end,
    // after whatever was put there; inside a stretch taken out, at its start or end.
    const auto inLater = [&](qsizetype k, bool end) {
        qsizetype shift = 0;
        for (const Hunk &h : toLater) {
            if (h.at > k)
                break;
            if (h.at == k) {
                if (h.count == 0 && end)
                    return h.sideAt + h.sideCount;
                break;
            }
            if (h.at + h.count > k)
                return end ? h.sideAt + h.sideCount : h.sideAt;
            shift = h.sideAt + h.sideCount - h.at - h.count;
        }
        return k + shift;
    };
    for (const Hunk &h : diffTokens(b, c)) {
        // Words sent while still being typed may have been typed on there: on one device
        // a word's own, on the other one being typed beside it, glued.
        const QString was = joined(b, h.at, h.count), became = joined(c, h.sideAt, h.sideCount);
        const bool grown = was.size() < became.size() && lineUp(was, became, false);
        if (grown) {
            const qsizetype from = lAt[size_t(inLater(h.sideAt, false))];
            const qsizetype to = lAt[size_t(inLater(h.sideAt + h.sideCount, true))];
            if (stillTypedInto(was, became, later.mid(from, to - from)))
                continue;
        }
        for (qsizetype i = h.sideAt; i < h.sideAt + h.sideCount; ++i)
            if (const Hunk *lost = changedLost[size_t(i)]; lost && !standsIn(i, *lost))
                return false;
        if (grown)
            continue;
        for (qsizetype i = h.at; i < h.at + h.count; ++i)
            if (!baseGone[size_t(i)])
                return false;
    }
    return true;
}

std::vector<TextChange> changesBetween(const QString &before, const QString &after, int keep)
{
    if (before == after)
        return {};
    // Only the stretch between what both share at their ends is looked at word by word,
    // from the start of its first word to the end of its last: a long note costs what
    // changed in it.
    qsizetype from = commonStart(QStringView(before), QStringView(after));
    qsizetype tail = commonEnd(QStringView(before), QStringView(after), std::min(before.size(), after.size()) - from);
    while (from > 0 && !before[from - 1].isSpace())
        --from;
    while (tail > 0 && !before[before.size() - tail].isSpace())
        --tail;
    const QString was = before.mid(from, before.size() - tail - from);
    const QString now = after.mid(from, after.size() - tail - from);
    const Stretch s{was, from > 0 ? before[from - 1] : QChar(), tail > 0 ? before[before.size() - tail] : QChar()};
    std::vector<TextChange> out;
    for (const Edit &e : editsOf(s, words(was), words(now), keep >= from ? keep - from : -1))
        out.push_back({int(from + e.from), int(e.to - e.from), int(e.text.size())});
    return out;
}

} // namespace ovrin
