#pragma once

#include <QString>
#include <vector>

namespace ovrin {

// Free text two devices changed from one base: a three-way merge, line by line,
// and word by word where a line changed on both sides, so that a note of one long
// line keeps what each side wrote. Never drops what either side added: what one side
// only inserted stays whole where it was put, also when the other inserted at the
// same place, and also a word still being typed against the next; where both
// replaced the same words, both versions stay, in the catalog's mark (never a mark
// within a mark); where one side deleted words the other changed, the changed words stay.
struct TextMerge
{
    QString text;
    bool marked = false; // some words changed both ways and are kept both, marked
};

// `ours` comes first wherever both sides' words are kept side by side.
TextMerge mergeText(const QString &base, const QString &ours, const QString &theirs);

// Whether `later` keeps every change `changed` made to `base`, word by word: the words
// it put in are there, in its order, and the words it took out are gone, as in any
// version made from `changed` by someone who left its words alone. A word still being
// typed in `changed` may have had another's letters typed into it or against it there,
// glued; the letters it added still stand beside those they were typed against, or
// make a finished word.
bool keepsChanges(const QString &base, const QString &changed, const QString &later);

// One change of a text: at `at`, `removed` characters gave way to `inserted` ones.
struct TextChange
{
    int at = 0;
    int removed = 0;
    int inserted = 0;
    bool operator==(const TextChange &) const = default;
};

// The changes, in order and apart, that make `after` of `before`, found word by
// word. An insertion that could stand at several places (the letters around it
// repeat) stands at `keep` when that is one of them, else where it splits and
// glues the fewest words.
std::vector<TextChange> changesBetween(const QString &before, const QString &after, int keep = -1);

} // namespace ovrin
