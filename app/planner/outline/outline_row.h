#pragma once

#include "kit/text/edited_text.h"

#include <QString>
#include <algorithm>
#include <functional>

namespace ovrin {

enum class KeyResult { handled, ignored };

// A key as the outline reads it: the logical key and its modifiers, with
// Control and Meta both counting as `mod`.
struct KeyPress
{
    enum class Key { other, a, c, v, x, z, enter, tab, backspace, del, escape, up, down };
    Key key = Key::other;
    bool mod = false;
    bool shift = false;
    bool release = false;
};

// The view side of one row: its field shows the value and takes the focus.
class RowPort
{
public:
    virtual ~RowPort() = default;
    virtual void showValue() = 0;
    // Text pasted in place of the selection (or at the caret), as one step of the row's text undo.
    virtual void paste(const QString &text) = 0;
    // Whether the row's own text undo has a step to take back (`redo`: to make again).
    virtual bool hasTextSteps(bool redo) const = 0;
};

// One row of the outline (an item's or the ghost row): the field's value,
// whether its field has the keyboard focus, and whether it is awake (a field)
// or asleep (plain text). Every change of the value runs the listener that
// the outline put on it, also when only the selection moved.
class OutlineRow : public EditedText
{
public:
    static constexpr int ghostId = -1;

    explicit OutlineRow(int itemId) : itemId(itemId) {}
    OutlineRow(const OutlineRow &) = delete;
    OutlineRow &operator=(const OutlineRow &) = delete;

    const TextValue &value() const override { return current; }
    void setValue(const TextValue &v) override;
    const QString &text() const { return current.text; }
    // Replaces the whole value: no valid selection, no composing range.
    void setText(const QString &text) { setValue(TextValue{text}); }

    int id() const { return itemId; }
    // Its place in the last build of the rows; -1 when that build left it out.
    int builtAt() const { return builtIndex; }
    bool awake() const { return isAwake; }
    bool focused() const { return hasFocus; }
    RowPort *port() const { return view; }
    void attach(RowPort *port) { view = port; }

private:
    friend class OutlineState;
    TextValue current;
    int itemId;
    bool isAwake = false;
    bool hasFocus = false;
    quint64 builtIn = 0; // the last build that met the row's item
    int builtIndex = -1;
    RowPort *view = nullptr;
    std::function<void()> listener;
    std::function<KeyResult(const KeyPress &)> keys;
};

} // namespace ovrin
