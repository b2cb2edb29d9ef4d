#include "kit/text/highlight.h"

#include "core/regex.h"
#include "kit/palette.h"

namespace ovrin {

std::vector<HighlightPiece> highlightPieces(const QString &text, const NoteGrammar &grammar)
{
    std::vector<HighlightPiece> pieces;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const Regex tokens(QStringLiteral("\\s+|\\S+"));
    static const Regex edges(QStringLiteral("^\\s+|\\s+$"));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString &line = lines[n];
        const QString trimmed = edges.replaceAll(line, QString());
        const std::optional<TextStyle> whole = grammar.line && !trimmed.isEmpty() ? grammar.line(trimmed) : std::nullopt;
        auto it = tokens.globalMatch(line);
        while (it.hasNext()) {
            const QString token = it.next().captured();
            if (edges.replaceAll(token, QString()).isEmpty())
                pieces.push_back({token, std::nullopt});
            else if (whole)
                pieces.push_back({token, whole});
            else
                pieces.push_back({token, grammar.word ? grammar.word(token) : std::nullopt});
        }
        if (n + 1 < lines.size())
            pieces.push_back({QStringLiteral("\n"), std::nullopt});
    }
    return pieces;
}

HighlightController::HighlightController(NoteGrammar grammar, QString text, QObject *parent)
    : Notifier(parent), style(std::move(grammar)), value(std::move(text))
{
}

void HighlightController::setText(const QString &text)
{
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
