#pragma once

#include "core/notifier.h"
#include "kit/text/text_style.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace ovrin {

// The page's grammar: a style for a whole line, trimmed at both ends (a
// heading), else one for each of its words; no style keeps the field's own.
// A line is read once, however many words it has.
struct NoteGrammar
{
    std::function<std::optional<TextStyle>(const QString &line)> line;
    std::function<std::optional<TextStyle>(const QString &word)> word;
};

struct HighlightPiece
{
    QString text;
    std::optional<TextStyle> style;
    bool operator==(const HighlightPiece &) const = default;
};

// The display of a note's text as styled pieces that, joined, are exactly the
// text, so the caret and the selection line up with what is shown.
std::vector<HighlightPiece> highlightPieces(const QString &text, const NoteGrammar &grammar);

// A note's text shared by every field that shows it (the small note and its
// large editor), with the page's grammar and the input method's state.
// Fields write their edits here and follow its changes.
class HighlightController : public Notifier
{
public:
    explicit HighlightController(NoteGrammar grammar, QString text = {}, QObject *parent = nullptr);

    const QString &text() const { return value; }
    // Notifies only when the text differs.
    void setText(const QString &text);
    const NoteGrammar &grammar() const { return style; }

    // The input method's uncommitted text; while it is not empty nothing is
    // coloured and the kit's keys stay out of the way.
    const QString &preedit() const { return composingText; }
    void setPreedit(const QString &text);

private:
    NoteGrammar style;
    QString value;
    QString composingText;
};

// True while an input method composes text in a field of this controller.
bool composing(const HighlightController &controller);

// The note text styles the pages' grammars return.
TextStyle noteHeading();
TextStyle noteNumber();
TextStyle noteDetail();

} // namespace ovrin
