#include "kit/text/line_breaks.h"

#include "kit/text/i18n.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <map>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uscript.h>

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

enum class Script { other, hiragana, katakana, kanji };

Script scriptOf(char32_t c)
{
    if (c == 0x30FC) // the long-vowel mark lengthens the kana before it
        return Script::katakana;
    if (c == 0x3005) // 々 repeats the kanji before it
        return Script::kanji;
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(UChar32(c), &status)) {
    case USCRIPT_HIRAGANA: return Script::hiragana;
    case USCRIPT_KATAKANA: return Script::katakana;
    case USCRIPT_HAN: return Script::kanji;
    default: return Script::other;
    }
}

char32_t codePointBefore(const QString &text, qsizetype at)
{
    if (at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
    return text[at - 1].unicode();
}

char32_t codePointAt(const QString &text, qsizetype at)
{
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    return text[at].unicode();
}

bool honorific(char32_t c) { return c == U'お' || c == U'ご'; }

// Particles that end a phrase written in kana ("自分で|つけよう").
bool particle(char32_t c)
{
    return c == U'を' || c == U'は' || c == U'が' || c == U'に' || c == U'で' || c == U'と' || c == U'も' || c == U'へ'
           || c == U'の' || c == U'や';
}

// Japanese sets no spaces between words, and the dictionary that ICU uses
// for them splits verbs from their endings ("動|かします"); a phrase there
// starts where the script turns from kana to kanji or katakana. So a line
// never breaks before hiragana that follows a word (okurigana, particles,
// endings), inside a run of kanji or of katakana, or after an honorific
// prefix ("お|見せ"); it may break just before one. Between two kana it
// breaks only after a particle where ICU's phrase breaker ends a phrase.
bool splitsJapaneseWord(const QString &text, qsizetype at, const std::vector<qsizetype> &phrases)
{
    const char32_t before = codePointBefore(text, at);
    const char32_t after = codePointAt(text, at);
    const Script a = scriptOf(before);
    const Script b = scriptOf(after);
    const QChar::Category afterCategory = QChar::category(after);
    const bool afterIsWord = b != Script::other || QChar::isLetterOrNumber(after);
    const bool beforeIsWord = a != Script::other || QChar::isLetterOrNumber(before);
    if (!beforeIsWord || !afterIsWord || afterCategory == QChar::Separator_Space)
        return false;
    if (b == Script::hiragana) {
        if (honorific(after) && at + 1 < text.size() && scriptOf(codePointAt(text, at + 1)) == Script::kanji)
            return false;
        return !(a == Script::hiragana && particle(before) && std::binary_search(phrases.begin(), phrases.end(), at));
    }
    if (a == Script::hiragana && honorific(before) && b == Script::kanji)
        return true;
    return a == b && a != Script::other;
}

std::string icuLocale(const LocaleTag &tag)
{
    std::string locale = tag.language.toStdString();
    if (!tag.script.isEmpty())
        locale += "_" + tag.script.toStdString();
    return locale;
}

std::vector<qsizetype> lineBoundaries(const std::string &locale, const icu::UnicodeString &u)
{
    icu::BreakIterator *lines = iterator(Kind::line, locale);
    return lines ? boundaries(*lines, u) : std::vector<qsizetype>{};
}

} // namespace

std::vector<qsizetype> lineBreaks(const QString &text)
{
    if (text.isEmpty())
        return {0};
    const LocaleTag &tag = language().locale;
    const bool japanese = tag.language == u"ja";
    // Chinese, Japanese and Korean words are not set apart by the line
    // breaker, which would break between any two characters; their words
    // are kept whole.
    const bool wholeWords = japanese || tag.language == u"zh" || tag.language == u"ko";
    const std::string locale = icuLocale(tag);

    const icu::UnicodeString u(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    std::vector<qsizetype> candidates;
    std::vector<qsizetype> phrases;
    {
        QMutexLocker hold(&iteratorsLock);
        candidates = lineBoundaries(locale, u);
        if (japanese)
            phrases = lineBoundaries(locale + "@lw=phrase", u);
        if (candidates.empty())
            return {text.size()};
        if (wholeWords) {
            if (icu::BreakIterator *words = iterator(Kind::word, locale)) {
                const std::vector<qsizetype> ends = boundaries(*words, u);
                std::erase_if(candidates, [&](qsizetype p) {
                    return !std::binary_search(ends.begin(), ends.end(), p);
                });
            }
        }
    }
    std::erase_if(candidates, [&](qsizetype p) {
        return p < text.size() && (splitsNumber(text, p) || (japanese && splitsJapaneseWord(text, p, phrases)));
    });
    if (candidates.empty() || candidates.back() != text.size())
        candidates.push_back(text.size());
    return candidates;
}

std::vector<qsizetype> lastResortBreaks(const QString &text)
{
    if (text.isEmpty())
        return {0};
    const icu::UnicodeString u(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    std::vector<qsizetype> out;
    {
        QMutexLocker hold(&iteratorsLock);
        out = lineBoundaries(icuLocale(language().locale), u);
    }
    if (out.empty() || out.back() != text.size())
        out.push_back(text.size());
    return out;
}

} // namespace ovrin
