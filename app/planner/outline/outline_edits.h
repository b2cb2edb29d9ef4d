#pragma once

#include "journal/rows/model.h"
#include "journal/store/stats.h"

#include <QList>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

namespace ovrin {

class Clipboard;
class OutlinePort;
class OutlineRow;
class OutlineState;
class Store;

// The outline's structural edits: each one changes the day as one undo step,
// tells the Store and puts the caret where the edit leaves it.
class OutlineEdits
{
public:
    // A paste of more lines is read over several frames, this many lines in
    // each. Its first lines land at once, and each part read after them lands
    // once the Store has saved the ones before, so that a crash amid a long
    // paste keeps what was read of it; all of it is one undo step.
    static constexpr int pasteLinesPerTurn = 4000;

    OutlineEdits(OutlineState &state, Store &store, OutlinePort &port, Clipboard &clipboard);

    // One structural edit; answers whether an undo entry was recorded.
    bool edit(const std::function<void(Day &)> &change, std::optional<int> focusId = {},
              std::optional<int> offset = {});
    void deleteRows(int first, int last, bool focus = true);
    // Splits the row at offset, or outdents it when it is empty and indented.
    void enter(int index, int offset);
    // Backspace at the start of a row: removes it when empty, else outdents it
    // or joins it to the row above; answers whether it did anything.
    bool backspace(int index);
    // Toggles a to-do's done from its check box.
    void toggleDone(int itemId);

    // Pastes the clipboard's text into `target` (null: rows are selected) at
    // `index`, replacing `replace` rows; `text` in place of the clipboard's
    // (the primary selection, which the middle button pastes). Pastes land in
    // the order they were made.
    void paste(OutlineRow *target, int index, int replace = 0, std::optional<QString> text = {});
    // Pastes still being read land now, without a step of history or a
    // rebuild: the outline goes, or turns to another date.
    void landPastesNow();
    // Pastes still being read land now as the edits they would have been,
    // the caret left alone: the focus left the rows, and a quit saves next.
    void finishPastes();
    bool pasting() const { return inHand || !pastes.empty(); }
    // Whether a paste has rows on the day and more still to come.
    bool pasteLanding() const { return !inHand && !pastes.empty() && pastes.front().started; }
    // The selected rows as list text on the clipboard.
    void copySelection();

    // The carry-over offer for this day: none unless the day is empty, not
    // in the past, and the day before has open to-dos.
    std::optional<CarryOver> carryOffer() const;
    // Appends the offer's copies (and for a move takes them off the day
    // before) as one undo entry; nothing when the day got rows meanwhile.
    bool carry(const CarryOver &offer, bool move);

private:
    struct PendingPaste
    {
        std::optional<int> targetId;
        QList<int> replaced;
        int replace = 0;
        QString text;
        bool oneLine = false;
        qsizetype read = 0; // how much of `text` is in `rows`
        QList<Item> rows;   // read and not landed yet
        // Once its first rows landed: the rest goes in after the last of them
        // (`landedIds`), deeper by `shift`, and its undo step grows with it
        // while it is the last step (`step`), to take back all since `before`.
        bool started = false;
        int shift = 0;
        QList<int> landedIds;
        std::optional<quint64> step;
        QList<Item> before;
        // The row that held the caret as the paste landed, and the rows the
        // caret was sent to since: it reaches a far row only once it is built.
        QList<int> caretRows;
    };
    void applyPaste(std::optional<int> targetId, const QList<int> &replaced, int replace, const QString &text);
    void readPastes();
    // Every paste still being read, the rest of its text read at once.
    void landAll(bool quietly, bool moveCaret);
    void land(PendingPaste &paste, bool quietly, bool moveCaret = true);
    // The rows of a started paste read since its last landing go in after its rows.
    void landMore(PendingPaste &paste, bool quietly, bool moveCaret);
    // Whether the rows read of the front paste land in this part.
    bool landingDue(const PendingPaste &paste) const;
    // The Store is told of rows landed, and asked to save them now.
    void handOver(bool quietly);

    OutlineState &state;
    Store &store;
    OutlinePort &port;
    Clipboard &clipboard;
    std::deque<PendingPaste> pastes;
    // Whether the Store has saved the rows last landed; `saves` carries its word.
    bool savedUp = true;
    bool inHand = false; // a part of readPastes() holds the front paste
    QObject saves;
};

} // namespace ovrin
