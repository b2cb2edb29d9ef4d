#pragma once
// Where the app may end a line of text it wraps itself. UI-free.
#include <QString>
#include <vector>

namespace ovrin {

// The offsets at which a line may end, ascending and ending with the text's
// length, for the current UI language: ICU's line breaker for the UI locale,
// with Japanese, Chinese and Korean words kept whole, and never between a
// number and the word beside it ("Rekord 22", "22 Tage", "最高22日").
std::vector<qsizetype> lineBreaks(const QString &text);

// Where a piece wider than a whole line may still be cut: wherever the line
// breaker of the UI locale allows, inside words too, but never before closing
// punctuation ("。", "、", "」"). May hold no offset inside a word of a
// language that spaces its words.
std::vector<qsizetype> lastResortBreaks(const QString &text);

} // namespace ovrin
