/*
 * Builds the right-click menu of the app's text fields. Each of seven actions is enabled by can
 * and carried out by run, which first offers it to the Owner and otherwise hands it to
 * FieldEditing on the EditedText that the text callback returns. pointAt moves the caret for the
 * click before the menu is built. can, run, pointAt and build all fetch the text again and do
 * nothing while it is gone or being composed, so a menu left open after the text changes does
 * nothing.
 */
#include "kit/text/text_menu.h"

#include "kit/text/field_editing.h"
#include "l10n/l10n.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

namespace ovrin {

namespace {

// The platform's standard key for an item, shown in the menu's shortcut
// column as the desktop's own text fields show it; Delete has none.
QString shortcutColumn(TextMenu::Action action)
{
    // With this application attribute set, no item shows a key.
    if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
        return {};
    QKeySequence::StandardKey key;
    switch (action) {
    case TextMenu::Action::undo: key = QKeySequence::Undo; break;
    case TextMenu::Action::redo: key = QKeySequence::Redo; break;
    case TextMenu::Action::cut: key = QKeySequence::Cut; break;
    case TextMenu::Action::copy: key = QKeySequence::Copy; break;
    case TextMenu::Action::paste: key = QKeySequence::Paste; break;
    case TextMenu::Action::selectAll: key = QKeySequence::SelectAll; break;
    case TextMenu::Action::erase: return {};
    }
    const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
    // QMenu shows whatever follows a tab in an action's text in the shortcut column.
    return keys.isEmpty() ? QString() : u'\t' + keys;
}

} // namespace

TextMenu::TextMenu(QWidget *field, std::function<EditedText *()> text, FieldEditing &editing, Owner owner)
    : field(field), text(std::move(text)), editing(&editing), owner(std::move(owner))
{
}

bool TextMenu::can(Action action) const
{
    const EditedText *t = text();
    if (!t || t->composing())
        return false;
    // The owner can only enable an action, never disable one the field allows.
    if (owner.can && owner.can(action))
        return true;
    const TextValue &v = t->value();
    switch (action) {
    case Action::undo: return editing->canUndo();
    case Action::redo: return editing->canRedo();
    case Action::cut:
    case Action::copy:
    case Action::erase: return FieldEditing::hasSelection(v);
    case Action::paste: return FieldEditing::canPaste();
    // Select all is offered only on a non-empty text that is not already wholly selected.
    case Action::selectAll: return !v.text.isEmpty() && !(v.valid() && v.start() == 0 && v.end() == v.text.size());
    }
    return false;
}

void TextMenu::run(Action action) const
{
    // The text may have changed since the menu opened.
    if (!can(action))
        return;
    // An action the owner takes never reaches the field's own editing.
    if (owner.take && owner.take(action))
        return;
    EditedText *t = text();
    if (!t)
        return;
    switch (action) {
    case Action::undo: editing->undo(*t); break;
    case Action::redo: editing->redo(*t); break;
    case Action::cut: editing->cut(*t); break;
    case Action::copy: editing->copy(*t); break;
    case Action::paste: editing->paste(*t); break;
    case Action::erase: editing->deleteSelection(*t); break;
    case Action::selectAll: editing->selectAll(*t); break;
    }
}

void TextMenu::pointAt(int offset) const
{
    EditedText *t = text();
    if (!t || t->composing())
        return;
    const TextValue &v = t->value();
    // A click inside the selection, its ends included, keeps it.
    if (FieldEditing::hasSelection(v) && offset >= v.start() && offset <= v.end())
        return;
    editing->moveCaret(*t, offset, false);
}

QMenu *TextMenu::build() const
{
    const EditedText *t = text();
    if (!t || t->composing())
        return nullptr;
    auto *menu = new QMenu(field);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const AppLocalizations &l = l10n();
    const auto add = [&](const QString &label, Action action) {
        QAction *a = menu->addAction(label + shortcutColumn(action));
        // Enabled state is fixed when the menu is built; run checks again when the item is chosen.
        a->setEnabled(can(action));
        // Queued: the menu is gone before the edit, which may rebuild the
        // field's owner; and nothing runs once the field is gone.
        QObject::connect(
            a, &QAction::triggered, field, [self = *this, action] { self.run(action); }, Qt::QueuedConnection);
    };
    add(l.textMenuUndo(), Action::undo);
    add(l.textMenuRedo(), Action::redo);
    menu->addSeparator();
    add(l.textMenuCut(), Action::cut);
    add(l.textMenuCopy(), Action::copy);
    add(l.textMenuPaste(), Action::paste);
    add(l.textMenuDelete(), Action::erase);
    menu->addSeparator();
    add(l.textMenuSelectAll(), Action::selectAll);
    return menu;
}

void TextMenu::popup(const QPoint &global) const
{
    if (QMenu *menu = build())
        menu->popup(global);
}

} // namespace ovrin
