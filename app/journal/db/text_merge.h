#pragma once

#include <QString>

namespace ovrin {

// Free text two devices changed from one base: a three-way merge, line by line,
// and word by word where a line changed on both sides, so that a note of one long
// line keeps what each side wrote. Never drops what either side added: where both
// replaced the same words, both versions stay, in the catalog's mark; where one
// side deleted words the other changed, the changed words stay.
struct TextMerge
{
    QString text;
    bool marked = false; // some words changed both ways and are kept both, marked
};

// `ours` comes first wherever both sides' words are kept side by side.
TextMerge mergeText(const QString &base, const QString &ours, const QString &theirs);

} // namespace ovrin
