/*
 * Splits a note's text into styled pieces for display and holds the text that a note's fields
 * share. highlightPieces reads the text line by line and trims blanks from both ends of each line.
 * It asks the grammar's line function once for each trimmed line, and asks its word function for
 * each word only when the line gets no style. Blanks and newlines are always unstyled.
 * HighlightController stores the grammar, the text and the input method's text, and notifies only
 * when a value really changes.
 */
#include "kit/text/highlight.h"

#include "kit/palette.h"

namespace ovrin {

namespace {

// ECMAScript's white space and line terminators, as the grammars' patterns read \s.
bool blank(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

} // namespace

std::vector<HighlightPiece> highlightPieces(const QString &text, const NoteGrammar &grammar)
{
    // Read by hand rather than by patterns: the pieces of a chunk are taken
    // each time it is laid out.
    std::vector<HighlightPiece> pieces;
    const QStringView all(text);
    qsizetype from = 0;
    for (;;) {
        const qsizetype breakAt = all.indexOf(u'\n', from);
        // Worked example: "a b\n" gives "a", " ", "b", "\n"; the empty line after the final
        // newline adds no piece, so the joined pieces equal the text.
        const QStringView line = all.mid(from, (breakAt < 0 ? all.size() : breakAt) - from);
        qsizetype start = 0, end = line.size();
        while (start < end && blank(line[start]))
            ++start;
        while (end > start && blank(line[end - 1]))
            --end;
        // An empty or blank-only line skips the line function and leaves whole empty.
        const std::optional<TextStyle> whole =
            grammar.line && end > start ? grammar.line(line.mid(start, end - start).toString()) : std::nullopt;
        for (qsizetype i = 0; i < line.size();) {
            const bool space = blank(line[i]);
            // Each token is a run of all-blank or all-non-blank characters, so a "\r" before a
            // newline becomes its own blank token.
            qsizetype j = i + 1;
            while (j < line.size() && blank(line[j]) == space)
                ++j;
            const QString token = line.mid(i, j - i).toString();
            if (space || whole)
                pieces.push_back({token, space ? std::nullopt : whole});
            else
                pieces.push_back({token, grammar.word ? grammar.word(token) : std::nullopt});
            i = j;
        }
        if (breakAt < 0)
            break;
        pieces.push_back({QStringLiteral("\n"), std::nullopt});
        from = breakAt + 1;
    }
    return pieces;
}

HighlightController::HighlightController(NoteGrammar grammar, QString text, QObject *parent)
    : Notifier(parent), style(std::move(grammar)), value(std::move(text))
{
}

void HighlightController::setText(const QString &text)
{
    // Equal text returns before notify, so listeners hear only real changes.
    if (text == value)
        return;
    value = text;
    notify();
}

void HighlightController::setPreedit(const QString &text)
{
    if (text == composingText)
        return;
    composingText = text;
    notify();
}

bool composing(const HighlightController &controller) { return !controller.preedit().isEmpty(); }

TextStyle noteHeading()
{
    // Built on the first call and kept; each call returns a copy.
    static const TextStyle s = t(16, 800, palette::yellow);
    return s;
}

TextStyle noteNumber()
{
    static const TextStyle s = t(16, 600, palette::peach);
    return s;
}

TextStyle noteDetail()
{
    static const TextStyle s = t(16, 400, palette::faded);
    return s;
}

} // namespace ovrin
