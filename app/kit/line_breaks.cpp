#include "line_breaks.h"

#include "i18n.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <map>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>

namespace ovrin {

namespace {

enum class Kind { line, word };

// Making a break iterator loads rules and dictionaries; one per locale and
// kind is kept and reused. Callers hold the lock while they use it.
QMutex iteratorsLock;

icu::BreakIterator *iterator(Kind kind, const std::string &locale)
{
    static std::map<std::pair<Kind, std::string>, std::unique_ptr<icu::BreakIterator>> made;
    auto &slot = made[{kind, locale}];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale l(locale.c_str());
        slot.reset(kind == Kind::line ? icu::BreakIterator::createLineInstance(l, status)
                                      : icu::BreakIterator::createWordInstance(l, status));
        if (U_FAILURE(status))
            slot.reset();
    }
    return slot.get();
}

std::vector<qsizetype> boundaries(icu::BreakIterator &it, const icu::UnicodeString &text)
{
    std::vector<qsizetype> out;
    it.setText(text);
    for (int32_t p = it.next(); p != icu::BreakIterator::DONE; p = it.next())
        out.push_back(p);
    return out;
}

bool isDigit(QChar c) { return c.isDigit(); }
bool isWordChar(QChar c) { return c.isLetter(); }

// A number stays on the line of the word it counts or follows: no break
// between them, with or without blanks in between.
bool splitsNumber(const QString &text, qsizetype at)
{
    qsizetype before = at;
    while (before > 0 && text[before - 1].isSpace() && text[before - 1] != QChar::Nbsp)
        --before;
    if (before == 0 || at >= text.size())
        return false;
    const QChar last = text[before - 1];
    const QChar next = text[at];
    return (isDigit(last) && isWordChar(next)) || (isWordChar(last) && isDigit(next));
}

} // namespace

std::vector<qsizetype> lineBreaks(const QString &text)
{
    if (text.isEmpty())
        return {0};
    const LocaleTag &tag = language().locale;
    const bool japanese = tag.language == u"ja";
    // Chinese and Korean words are not set apart by the line breaker, which
    // would break between any two characters; their words are kept whole.
    const bool wholeWords = tag.language == u"zh" || tag.language == u"ko";
    std::string locale = tag.language.toStdString();
    if (!tag.script.isEmpty())
        locale += "_" + tag.script.toStdString();
    if (japanese)
        locale += "@lw=phrase";

    const icu::UnicodeString u(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    std::vector<qsizetype> candidates;
    {
        QMutexLocker hold(&iteratorsLock);
        icu::BreakIterator *lines = iterator(Kind::line, locale);
        if (!lines)
            return {text.size()};
        candidates = boundaries(*lines, u);
        if (wholeWords) {
            if (icu::BreakIterator *words = iterator(Kind::word, locale)) {
                const std::vector<qsizetype> ends = boundaries(*words, u);
                std::erase_if(candidates, [&](qsizetype p) {
                    return !std::binary_search(ends.begin(), ends.end(), p);
                });
            }
        }
    }
    std::erase_if(candidates, [&](qsizetype p) { return p < text.size() && splitsNumber(text, p); });
    if (candidates.empty() || candidates.back() != text.size())
        candidates.push_back(text.size());
    return candidates;
}

} // namespace ovrin
