#pragma once

#include "kit/text/edited_text.h"

#include <QPoint>
#include <functional>

class QMenu;
class QWidget;

namespace ovrin {

class FieldEditing;

// The context menu of the app's own text fields, as desktop text fields have
// it: Undo, Redo, Cut, Copy, Paste, Delete and Select all, each enabled only
// where it can act, each doing what its key does, and that key shown beside it.
class TextMenu
{
public:
    enum class Action { undo, redo, cut, copy, paste, erase, selectAll };

    // A field whose keys reach its owner first hands the owner the menu's
    // actions first too.
    struct Owner
    {
        // Answers whether the owner took the action.
        std::function<bool(Action)> take;
        // Whether the owner can act where the field alone cannot.
        std::function<bool(Action)> can;
    };

    // `text` gives the text the field edits, or none once it is gone: an
    // action chosen after that does nothing. `editing` lives as long as
    // `field`, which owns the menu.
    TextMenu(QWidget *field, std::function<EditedText *()> text, FieldEditing &editing, Owner owner = {});

    bool can(Action action) const;
    void run(Action action) const;
    // A right click at `offset`: outside the selection the caret moves there,
    // inside it the selection stays.
    void pointAt(int offset) const;
    // The menu, a child of the field that goes when it closes; none while an
    // input method composes.
    QMenu *build() const;
    // Shows the menu at `global` without waiting for it.
    void popup(const QPoint &global) const;

private:
    QWidget *field;
    std::function<EditedText *()> text;
    FieldEditing *editing;
    Owner owner;
};

} // namespace ovrin
