#pragma once
// Where the app may end a line of text it wraps itself. UI-free.
#include <QString>
#include <vector>

namespace ovrin {

// The offsets at which a line may end, ascending and ending with the text's
// length, for the current UI language: ICU's line breaker for the UI locale
// (Japanese by phrase, Chinese and Korean only where a word ends), never
// between a number and the word beside it ("Rekord 22", "22 Tage", "最高22日").
std::vector<qsizetype> lineBreaks(const QString &text);

} // namespace ovrin
