// The text fields' editing (FieldEditing over a value, laid out in chunks as a
// field shows it) under keys, clicks, input-method events, pastes, cuts and
// undos, against a plain model of the text: after every step the field holds
// the model's text as valid UTF-16, and every place the caret stops at lies
// between two characters.
//
// The input is a program: its first byte picks the width, then each step is
// an operation byte and its arguments. Texts are made of units (letters,
// emoji, a letter and its mark, flags, Hangul as letters, right-to-left
// script) so that the search needs few bytes for them, and one operation
// pastes a unit thousands of times: a line longer than a chunk.

#include "core/clock.h"
#include "input.h"
#include "kit/text/chunked_layout.h"
#include "kit/text/field_editing.h"
#include "kit/text/field_history.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <memory>
#include <vector>

using namespace ovrin;

namespace {

const QString &unit(uint8_t i)
{
    static const QString units[] = {
        QStringLiteral("a"),
        QStringLiteral("b"),
        QStringLiteral(" "),
        QStringLiteral("\n"),
        QString::fromUcs4(U"\U0001F600"),           // an emoji: two units
        QStringLiteral("e\u0301"),                  // a letter and its mark
        QStringLiteral("\u0301"),                   // a mark alone
        QString::fromUcs4(U"\U0001F1EF\U0001F1F5"), // a flag: two pairs
        QStringLiteral("日"),
        QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467"), // joined emoji
        QStringLiteral("\u1100\u1161\u11A8"),                             // a Hangul syllable as its letters
        QString::fromUcs4(U"\U0001D400"),                                 // a letter outside the 16-bit range
        QStringLiteral("\u05D0"),                                         // right to left
        QStringLiteral("\u0E01\u0E34"),                                   // Thai with a vowel mark
        QStringLiteral("\t"),
        QStringLiteral("x\uFE0F"),
    };
    return units[i % std::size(units)];
}

// The bytes, read as they are asked for; zero once they run out.
struct Program
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
    QString text()
    {
        QString s;
        for (int n = next() % 6; n > 0; --n)
            s += unit(next());
        return s;
    }
};

// The field's value, as a field keeps it.
class Value : public EditedText
{
public:
    const TextValue &value() const override { return current; }
    void setValue(const TextValue &v) override { current = v; }
    TextValue current = TextValue::caret({}, 0);
};

constexpr int kMaxText = 24'000;

// Qt's own segmentation depends on what comes before: flags pair up
// otherwise after an emoji, and emoji that open a run of Thai fall apart into
// units. A chunk's layout starts afresh, so in such a text the chunks and the
// whole text may differ on where a character ends.
bool quirky(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c >= 0x0E00 && c <= 0x0E7F)
            || (c == 0xD83C && i + 1 < text.size() && text.at(i + 1).unicode() >= 0xDDE6
                && text.at(i + 1).unicode() <= 0xDDFF))
            return true;
    }
    return false;
}

bool between(const QString &text, int at)
{
    if (at <= 0 || at >= text.size())
        return at == 0 || at == text.size();
    const bool halves = text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate();
    if (quirky(text))
        return !halves;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(at);
    if (characters.isAtBoundary())
        return true;
    // A character longer than a chunk's reach (a letter under hundreds of
    // marks) may be cut where a chunk ends, between two code points.
    const qsizetype start = characters.toPreviousBoundary();
    characters.setPosition(at);
    const qsizetype end = characters.toNextBoundary();
    return end - start > 200 && !halves;
}

int previousCharacter(const QString &text, int at)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(at);
    return int(std::max<qsizetype>(0, characters.toPreviousBoundary()));
}

int nextCharacter(const QString &text, int at)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(at);
    const qsizetype n = characters.toNextBoundary();
    return n < 0 ? int(text.size()) : int(n);
}

// `at` moved back off the middle of a surrogate pair.
int whole(const QString &text, int at)
{
    at = std::clamp(at, 0, int(text.size()));
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate())
        --at;
    return at;
}

// The plain model: the text, the selection, what is composed, and an undo
// history of whole texts, a step per change (the fuzzer's clock pauses
// between steps, so no typing runs together).
struct Model
{
    QString text;
    int base = 0, extent = 0;
    int composeStart = -1, composeEnd = -1;
    std::vector<QString> undos, redos;
    QString clipboard;

    bool composing() const { return composeStart >= 0; }
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    QString committed() const { return composing() ? text.left(composeStart) + text.mid(composeEnd) : text; }
    void changed(const QString &before)
    {
        if (before == committed())
            return;
        undos.push_back(before);
        if (undos.size() > FieldHistory::limit)
            undos.erase(undos.begin());
        redos.clear();
    }
    void replace(int from, int to, const QString &with)
    {
        const QString before = committed();
        text = text.left(from) + with + text.mid(to);
        base = extent = from + int(with.size());
        composeStart = composeEnd = -1;
        changed(before);
    }
    void replaceSelection(const QString &with) { replace(start(), end(), with); }
};

struct Fuzz
{
    explicit Fuzz(double width)
        : history(clock), editing(history, [this, width]() -> const ChunkedLayout & {
              const TextValue &v = row.current;
              layout.update(v.text, font, width, 24, v.composing() ? v.composeStart : -1,
                            v.composing() ? v.composeEnd : -1);
              return layout;
          })
    {
        font.setPixelSize(16);
    }

    void key(int key, Qt::KeyboardModifiers mods = {}, const QString &text = {})
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        editing.key(row, &e);
    }

    QString describe() const
    {
        return QStringLiteral("field: %1 [%2,%3]\nmodel: %4 [%5,%6]")
            .arg(row.current.text.left(200))
            .arg(row.current.base)
            .arg(row.current.extent)
            .arg(model.text.left(200))
            .arg(model.base)
            .arg(model.extent);
    }

    void fail(bool ok, const char *what)
    {
        if (ok)
            return;
        fuzz::check(false, what, QStringLiteral("step %1 (operation %2)").arg(step).arg(op), describe());
    }

    void paste(const QString &s)
    {
        QGuiApplication::clipboard()->setText(s);
        model.clipboard = s;
        key(Qt::Key_V, Qt::ControlModifier);
        if (!model.composing())
            model.replaceSelection(s);
    }

    void follow()
    {
        // Where the field put the caret, the model takes it.
        model.base = row.current.base;
        model.extent = row.current.extent;
    }

    void run(Program &p)
    {
        while (!p.done() && step < 400) {
            ++step;
            clock.advance(2 * FieldHistory::pauseMs);
            op = p.next() % 14;
            const TextValue before = row.current;
            const int n = int(model.text.size());
            switch (op) {
            case 0: { // typing
                const QString s = p.text();
                bool printable = !s.isEmpty();
                for (QChar c : s)
                    printable = printable && c.category() != QChar::Other_Control;
                key(Qt::Key_unknown, {}, s);
                if (printable && !model.composing())
                    model.replaceSelection(s);
                break;
            }
            case 1: // Enter, as the note field types it
                if (!row.composing()) {
                    editing.replaceSelection(row, QStringLiteral("\n"), true);
                    model.replaceSelection(QStringLiteral("\n"));
                }
                break;
            case 2: { // caret keys
                static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home,
                                           Qt::Key_End,  Qt::Key_Up,    Qt::Key_Down};
                const uint8_t how = p.next();
                Qt::KeyboardModifiers mods;
                if (how & 1)
                    mods |= Qt::ShiftModifier;
                if (how & 2)
                    mods |= Qt::ControlModifier;
                key(keys[(how >> 2) % std::size(keys)], mods);
                fail(row.current.text == before.text, "a caret key changes no text");
                // Where the caret went (Up and Down leave it to the field's owner;
                // Left and Right without Shift go to an end of a selection, wherever
                // the owner put it).
                const int pressed = keys[(how >> 2) % std::size(keys)];
                const bool toSelectionEnd = (pressed == Qt::Key_Left || pressed == Qt::Key_Right)
                                            && !(mods & Qt::ShiftModifier) && before.base != before.extent;
                if (!model.composing() && row.current.extent != before.extent && !toSelectionEnd) {
                    fail(between(model.text, row.current.extent), "the caret stops between characters");
                    if (!(mods & Qt::ShiftModifier))
                        fail(between(model.text, row.current.base), "the selection starts between characters");
                }
                follow();
                break;
            }
            case 3: { // Backspace and Delete
                const uint8_t how = p.next();
                const bool back = how & 1;
                const bool word = how & 2;
                key(back ? Qt::Key_Backspace : Qt::Key_Delete, word ? Qt::ControlModifier : Qt::KeyboardModifiers());
                if (model.composing())
                    break;
                if (model.start() != model.end()) {
                    model.replaceSelection({});
                    break;
                }
                const int caret = model.extent;
                const int removed = n - int(row.current.text.size());
                const int from = back ? caret - removed : caret;
                const int to = back ? caret : caret + removed;
                fail(removed >= 0 && from >= 0 && to <= n, "deleting removes text by the caret");
                if (!word) {
                    // One whole character, or the part of one up to where between() lets it be cut.
                    const bool one = back ? (caret == 0 || from == previousCharacter(model.text, caret))
                                          : (caret == n || to == nextCharacter(model.text, caret));
                    const bool part = back ? from > previousCharacter(model.text, caret) && between(model.text, from)
                                           : to < nextCharacter(model.text, caret) && between(model.text, to);
                    const bool quirk = quirky(model.text) && between(model.text, from) && between(model.text, to);
                    fail(one || part || quirk, "deleting takes one whole character");
                } else {
                    // The caret may have been put inside a character; the other end is not.
                    fail(between(model.text, back ? from : to), "a word's deletion ends between characters");
                }
                if (removed > 0)
                    model.replace(from, to, {});
                break;
            }
            case 4: { // the owner or a click sets the selection, anywhere or by a chunk's edge
                const uint8_t where = p.next();
                const int b =
                    std::clamp((where & 0x80) ? (where & 0x0F) * ChunkedLayout::chunkChars / 2 + p.next() % 9 - 4
                                              : where * 257 % (n + 1),
                               0, n);
                const int e = std::clamp(b + int(int8_t(p.next())) / 16, 0, n);
                row.setSelection(b, e);
                model.base = whole(model.text, b);
                model.extent = whole(model.text, e);
                break;
            }
            case 5: { // a double click
                const int at = n ? p.next() * 257 % (n + 1) : 0;
                editing.selectWord(row, between(model.text, at) ? at : previousCharacter(model.text, at));
                fail(row.current.text == before.text, "a double click changes no text");
                fail(between(model.text, row.current.base) && between(model.text, row.current.extent),
                     "a word is selected from one character to another");
                follow();
                break;
            }
            case 6: // a paste
                paste(p.text());
                break;
            case 7: { // a long paste: one line longer than a chunk
                const QString &u = unit(p.next());
                const int times = (1 + p.next() % 8) * ChunkedLayout::chunkChars / 2 / int(u.size());
                if (u == QStringLiteral("\n") || n + times * u.size() > kMaxText)
                    break;
                paste(QStringLiteral("x") + u.repeated(times));
                break;
            }
            case 8: { // cut or copy
                const bool cut = p.next() & 1;
                QGuiApplication::clipboard()->setText(QStringLiteral("before"));
                model.clipboard = QStringLiteral("before");
                key(cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
                if (!model.composing() && model.start() != model.end()) {
                    model.clipboard = model.text.mid(model.start(), model.end() - model.start());
                    if (cut)
                        model.replaceSelection({});
                }
                fail(QGuiApplication::clipboard()->text() == model.clipboard, "the clipboard holds the selection");
                break;
            }
            case 9: { // undo and redo
                const bool redo = p.next() & 1;
                key(Qt::Key_Z, redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
                if (model.composing())
                    break;
                std::vector<QString> &from = redo ? model.redos : model.undos;
                std::vector<QString> &to = redo ? model.undos : model.redos;
                if (!from.empty()) {
                    to.push_back(model.text);
                    model.text = from.back();
                    from.pop_back();
                }
                follow();
                break;
            }
            case 10:
            case 11: { // an input method composes, or commits (and perhaps goes on)
                const bool commit = op == 11;
                const QString committed = commit ? p.text() : QString();
                const QString preedit = !commit || (p.next() & 1) ? p.text() : QString();
                const int replaceFrom = commit ? int(int8_t(p.next())) % 8 : 0;
                const int replaceLength = commit ? p.next() % 6 : 0;
                const int cursorAt = p.next() % 8;
                QList<QInputMethodEvent::Attribute> attributes;
                if (cursorAt < 7)
                    attributes.append({QInputMethodEvent::Cursor, cursorAt, 1});
                QInputMethodEvent e(preedit, attributes);
                if (commit)
                    e.setCommitString(committed, replaceFrom, replaceLength);
                editing.inputMethod(row, &e);
                inputMethod(committed, preedit, replaceFrom, replaceLength, cursorAt < 7 ? cursorAt : -1);
                break;
            }
            case 12: // select all
                key(Qt::Key_A, Qt::ControlModifier);
                if (!model.composing()) {
                    model.base = 0;
                    model.extent = n;
                }
                break;
            case 13: { // a drop: the text where it lands
                if (model.composing())
                    break;
                const QString s = p.text();
                const int at = n ? p.next() * 257 % (n + 1) : 0;
                editing.moveCaret(row, whole(model.text, at), false);
                editing.replaceSelection(row, s);
                const int to = whole(model.text, at);
                model.base = model.extent = to;
                if (!s.isEmpty())
                    model.replaceSelection(s);
                break;
            }
            }
            // FIELD_FUZZ_TRACE=1 shows each step of an input run alone.
            static const bool trace = qEnvironmentVariableIsSet("FIELD_FUZZ_TRACE");
            if (trace)
                std::fprintf(stderr, "step %d, operation %d: %d units, selection %d,%d -> %d,%d\n", step, op,
                             int(row.current.text.size()), before.base, before.extent, row.current.base,
                             row.current.extent);
            fail(row.current.text == model.text, "the field holds the model's text");
            fail(row.current.text.isValidUtf16(), "the text is valid UTF-16");
            const int size = int(row.current.text.size());
            const TextValue &v = row.current;
            fail(v.base >= 0 && v.base <= size && v.extent >= 0 && v.extent <= size, "the selection lies in the text");
            fail(v.composing() == model.composing(), "composing as the model");
            if (v.composing())
                fail(v.composeStart == model.composeStart && v.composeEnd == model.composeEnd,
                     "composing where the model does");
            if (model.text.size() > kMaxText)
                break;
        }
    }

    // What an input method's event does: what was composed goes, or else the
    // selection when something comes; the replaced range goes (never half a
    // character); the committed text goes in, then what is now composed.
    void inputMethod(const QString &commit, const QString &preedit, int replaceFrom, int replaceLength, int cursorAt)
    {
        const QString before = model.committed();
        QString t = model.text;
        int cursor = model.extent;
        if (model.composing()) {
            t.remove(model.composeStart, model.composeEnd - model.composeStart);
            cursor = model.composeStart;
        } else if (model.start() != model.end() && (!commit.isEmpty() || !preedit.isEmpty())) {
            t.remove(model.start(), model.end() - model.start());
            cursor = model.start();
        }
        if (replaceLength > 0) {
            const int from = whole(t, cursor + replaceFrom);
            int to = std::clamp(from + replaceLength, from, int(t.size()));
            if (whole(t, to) != to)
                ++to;
            t.remove(from, to - from);
            cursor = from;
        }
        t.insert(cursor, commit);
        cursor += int(commit.size());
        t.insert(cursor, preedit);
        model.text = t;
        model.composeStart = preedit.isEmpty() ? -1 : cursor;
        model.composeEnd = preedit.isEmpty() ? -1 : cursor + int(preedit.size());
        model.base = model.extent =
            cursor + (cursorAt >= 0 ? std::clamp(cursorAt, 0, int(preedit.size())) : int(preedit.size()));
        model.changed(before);
    }

    ManualClock clock;
    QFont font;
    Value row;
    ChunkedLayout layout;
    FieldHistory history;
    FieldEditing editing;
    Model model;
    int step = 0;
    int op = -1;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The clipboard and the fonts need an application; no display. It lives
    // until the process ends: Qt's input devices do not outlive its teardown
    // among the exit handlers.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > fuzz::kMaxInput)
        return 0;
    Program p{data, size};
    static const double widths[] = {300, 40, 1200};
    Fuzz f(widths[p.next() % std::size(widths)]);
    f.run(p);
    return 0;
}
