/*
 * Gives the kit's own widgets accessibility interfaces through a factory installed once with Qt.
 * Four registries keyed by widget pointer hold painted parts, name providers and the links between
 * a control and the list it opens. The keepAnnounced* functions fill these registries, and
 * forgetOnDestroy clears them when a widget goes away. The factory reads the registries, the
 * widget's class and its announced properties to choose an interface. Those interfaces re-read the
 * properties on every query, so a later change is heard. Painted parts and menu items have no
 * widget of their own; their interfaces are registered lazily under ids and deleted with their
 * parent's interface.
 */
#include "kit/accessibility.h"

#include "kit/controls/clickable.h"
#include "kit/kit_accessibility.h"
#include "kit/controls/toggle.h"
#include "kit/text/field_access.h"
#include "kit/text/text_paint.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace ovrin {

namespace {

QHash<const QWidget *, std::shared_ptr<const AnnouncedParts>> &partsOf()
{
    // Function-local statics exist on first use. Entries are held through shared_ptr so that an
    // interface already made keeps its parts even after the entry is replaced or removed.
    static QHash<const QWidget *, std::shared_ptr<const AnnouncedParts>> all;
    return all;
}

QHash<const QWidget *, std::function<QString()>> &namesOf()
{
    // The function is called each time a name is asked for, so the name follows the widget's
    // current content.
    static QHash<const QWidget *, std::function<QString()>> all;
    return all;
}

// A list opened from a control, by the control and by the list.
QHash<const QWidget *, QPointer<QMenu>> &menusOf()
{
    static QHash<const QWidget *, QPointer<QMenu>> all;
    return all;
}
QHash<const QWidget *, QPointer<QWidget>> &openersOf()
{
    // The reverse of menusOf. The factory uses it to recognise a list opened from a control, and
    // MenuAccessible uses it to find its parent and its name.
    static QHash<const QWidget *, QPointer<QWidget>> all;
    return all;
}

void forgetOnDestroy(QWidget *w)
{
    // The property marks a widget that is already watched, so a widget added to several registries
    // gets only one destroyed connection. That connection removes it from all four.
    if (w->property(announced::watched).toBool())
        return;
    w->setProperty(announced::watched, true);
    QObject::connect(w, &QObject::destroyed, [w] {
        partsOf().remove(w);
        namesOf().remove(w);
        menusOf().remove(w);
        openersOf().remove(w);
    });
}

// What a control without a name shows, as Qt's own buttons are named by
// their text: the texts of its labels in reading order.
QString shownTexts(const QWidget *control)
{
    QStringList texts;
    // findChildren searches all descendants, not just direct children. Only labels that are not
    // explicitly hidden and have non-blank text count. For example, labels "Lunch" and " 620 kcal
    // " give "Lunch, 620 kcal".
    for (const QWidget *w : control->findChildren<QWidget *>()) {
        QString text;
        if (auto *label = qobject_cast<const TextLabel *>(w))
            text = label->text();
        else if (auto *label = qobject_cast<const QLabel *>(w))
            text = label->text();
        if (!w->isHidden() && !text.trimmed().isEmpty())
            texts << text.trimmed();
    }
    return texts.join(QStringLiteral(", "));
}

// The interface for kit widgets with no special text handling. It extends Qt's widget interface
// with fallback names, announced roles and states, a press action, and a menu shown as a child.
class KitAccessible : public QAccessibleWidget
{
public:
    KitAccessible(QWidget *w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        // When Qt finds no name, the fallbacks apply in this order: a registered name provider,
        // the label's own text, the tooltip, and for a Clickable the texts it shows.
        if (t == QAccessible::Name && s.isEmpty()) {
            if (const auto name = namesOf().value(widget()))
                return name();
            if (auto *label = qobject_cast<TextLabel *>(widget()))
                return label->text();
            if (auto *label = qobject_cast<QLabel *>(widget()))
                return label->text();
            if (!widget()->toolTip().isEmpty())
                return widget()->toolTip();
            if (dynamic_cast<Clickable *>(widget()))
                return shownTexts(widget());
        }
        // A tooltip that already names the control would be read twice.
        if (t == QAccessible::Description && s == widget()->toolTip() && s == text(QAccessible::Name))
            return {};
        return s;
    }

    // A widget marked again later (a row turned from a note to a to-do) is heard anew.
    QAccessible::Role role() const override
    {
        const QVariant marked = widget()->property(announced::role);
        return marked.isValid() ? QAccessible::Role(marked.toInt()) : QAccessibleWidget::role();
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QWidget *w = widget();
        // The announced checked property is applied after a Toggle's own value, so it wins when
        // both are present.
        if (auto *toggle = dynamic_cast<const Toggle *>(w)) {
            s.checkable = true;
            s.checked = toggle->value();
        }
        if (const QVariant v = w->property(announced::checked); v.isValid()) {
            s.checkable = true;
            s.checked = v.toBool();
        }
        if (const QVariant v = w->property(announced::selected); v.isValid()) {
            s.selectable = true;
            s.selected = v.toBool();
        }
        if (const QVariant v = w->property(announced::expanded); v.isValid()) {
            s.expandable = true;
            s.expanded = v.toBool();
            // Collapsed is always the opposite of expanded, so a reader hears one or the other.
            s.collapsed = !s.expanded;
        }
        // A control that takes no press now (an option greyed out) is heard
        // as not available; a figure drawn on the clickable base is no control.
        if (auto *c = dynamic_cast<const Clickable *>(w); c && !c->tappable() && !isFigure(role()))
            s.disabled = true;
        return s;
    }

    // A reader presses a control as Qt's own buttons let it: as a click at its middle.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // The press action comes first in the list, so it is the one a reader treats as the
        // default.
        if (pressable())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !pressable()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // The press and release are sent synchronously to the widget's own mouse handling, at its
        // centre in local and global coordinates, just as a real click would arrive.
        const QPointF middle = QRectF(widget()->rect()).center();
        const QPointF global = widget()->mapToGlobal(middle);
        QMouseEvent down(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &up);
    }

    // A list opened from the control, a window of its own, is found in it while it shows.
    int childCount() const override { return ownChildren() + (openMenu() ? 1 : 0); }
    // When the menu shows, it sits after the control's own children. With two own children and a
    // visible menu, childCount is 3 and child(2) is the menu.
    QAccessibleInterface *child(int i) const override
    {
        if (QMenu *menu = openMenu(); menu && i == ownChildren())
            return QAccessible::queryAccessibleInterface(menu);
        // A whole control exposes none of its own children, only the open menu.
        return whole() ? nullptr : QAccessibleWidget::child(i);
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        if (QMenu *menu = openMenu(); menu && c && c->object() == menu)
            return ownChildren();
        return whole() ? -1 : QAccessibleWidget::indexOfChild(c);
    }

private:
    int ownChildren() const { return whole() ? 0 : QAccessibleWidget::childCount(); }
    QMenu *openMenu() const
    {
        QMenu *menu = menusOf().value(widget());
        return menu && menu->isVisible() ? menu : nullptr;
    }
    bool pressable() const
    {
        // A press is offered only when the Clickable takes presses now and the widget is enabled.
        auto *c = dynamic_cast<const Clickable *>(widget());
        return c && c->tappable() && widget()->isEnabled();
    }
    static bool isFigure(QAccessible::Role r)
    {
        return r == QAccessible::StaticText || r == QAccessible::Heading || r == QAccessible::Graphic
               || r == QAccessible::Client || r == QAccessible::Grouping;
    }

    // A control is one element, as Qt's own buttons are: the texts and
    // pictures it shows are its name. One holding controls of its own
    // (a field, another button) keeps them reachable.
    bool whole() const
    {
        const QWidget *w = widget();
        // The announced one property forces a single element. Otherwise only a Clickable
        // qualifies, and only if no descendant is another Clickable or can take focus.
        if (w->property(announced::one).toBool())
            return true;
        if (!dynamic_cast<const Clickable *>(w))
            return false;
        for (const QWidget *inside : w->findChildren<QWidget *>())
            if (dynamic_cast<const Clickable *>(inside) || inside->focusPolicy() != Qt::NoFocus)
                return false;
        return true;
    }
};

// A field of the kit's own: its text, caret and selection read and set as
// in Qt's own fields, its characters placed on the screen, and edits made
// through the field, so that its owner and its undo hear of them.
class FieldAccessible : public KitAccessible, public QAccessibleTextInterface, public QAccessibleEditableTextInterface
{
public:
    // The factory passes the same widget as both w and f, so field is this widget seen as a
    // ReadableField.
    FieldAccessible(QWidget *w, ReadableField *f, QAccessible::Role role) : KitAccessible(w, role), field(f) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        // The text and editable-text interfaces are this object itself; anything else falls back
        // to the widget interface.
        return KitAccessible::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        // The value is the field's text as a reader sees it, not Qt's default for the widget.
        if (t == QAccessible::Value)
            return shown();
        const QString s = KitAccessible::text(t);
        // A hint is an example, never the value nor the name: it describes.
        if (t == QAccessible::Description && s.isEmpty())
            return field->readerHint();
        return s;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = KitAccessible::state();
        // The field counts as editable unless the base state marks it read-only. It is always
        // reported as multi-line.
        s.editable = !s.readOnly;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // Text.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        const TextValue *v = value();
        // Only selection 0 exists. An empty or invalid value, or a collapsed selection, reports
        // none. Offsets go through readerText, because the reader's offsets differ from the
        // field's own.
        if (index != 0 || !v || !v->valid() || v->collapsed())
            return;
        *start = readerText::toReader(*v, v->start());
        *end = readerText::toReader(*v, v->end());
    }
    int selectionCount() const override
    {
        const TextValue *v = value();
        return v && v->valid() && !v->collapsed() ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        // Removing the selection collapses it to the caret.
        if (index == 0)
            setCursorPosition(cursorPosition());
    }
    void setSelection(int index, int start, int end) override
    {
        const TextValue *v = value();
        if (index != 0 || !v)
            return;
        // Reader offsets are mapped back to field offsets before the field applies them.
        field->readerSelect(readerText::fromReader(*v, start), readerText::fromReader(*v, end));
    }
    int cursorPosition() const override
    {
        const TextValue *v = value();
        // The caret is the selection's extent end, not its start.
        return v && v->valid() ? readerText::toReader(*v, v->extent) : 0;
    }
    void setCursorPosition(int at) override { setSelection(0, at, at); }
    QString text(int start, int end) const override
    {
        const QString all = shown();
        // Out-of-range bounds are clamped, and a negative end means the end of the text. With the
        // text "abc", text(1, -1) gives "bc" and text(2, 9) gives "c".
        start = std::clamp(start, 0, int(all.size()));
        end = std::clamp(end < 0 ? int(all.size()) : end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int at) const override
    {
        const TextValue *v = value();
        if (!v)
            return {};
        const QRect r = field->readerCharacterRect(readerText::fromReader(*v, at));
        // An empty rectangle from the field means no place on screen for that character. Any other
        // rectangle is moved from widget to global coordinates.
        return r.isEmpty() ? QRect() : QRect(widget()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const TextValue *v = value();
        if (!v)
            return -1;
        return readerText::toReader(*v, field->readerOffsetAt(widget()->mapFromGlobal(point)));
    }
    // Moving the caret to the substring's start is all this does; the end is not used.
    void scrollToSubstring(int start, int) override { setCursorPosition(start); }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = std::max(offset, characterCount());
        return {};
    }

    // Editable text.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int at, const QString &text) override { replaceText(at, at, text); }
    // Every edit goes through readerReplace, so the field's owner and undo hear of it. With 5
    // characters, replaceText(3, 1, "x") clamps end to 3 and inserts at 3.
    void replaceText(int start, int end, const QString &text) override
    {
        const TextValue *v = value();
        if (!v || state().readOnly)
            return;
        const int n = int(shown().size());
        start = std::clamp(start, 0, n);
        end = std::clamp(end, start, n);
        field->readerReplace(readerText::fromReader(*v, start), readerText::fromReader(*v, end), text);
    }

private:
    // No value once this interface is invalid, so every reader call above ends early or returns
    // empty.
    const TextValue *value() const { return isValid() ? field->readerValue() : nullptr; }
    QString shown() const
    {
        const TextValue *v = value();
        return v ? readerText::of(*v) : QString();
    }

    ReadableField *field;
};

// One painted part: no widget of its own, so its parent keeps it.
class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // A part is known only by its index into parts, which is shared with its parent's interface.
    PartAccessible(QWidget *w, std::shared_ptr<const AnnouncedParts> p, int i) : owner(w), parts(std::move(p)), index(i) {}

    // A part whose owner is gone, or whose index is no longer below count(), is invalid.
    bool isValid() const override { return owner && index < parts->count(); }
    // There is no object, because a part is only painted. Its parent is the owner's own interface.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return owner ? owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(owner.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? parts->name(index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = parts->rect(index);
        return QRect(owner->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return parts->partRole; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // An invalid part, or one whose owner is hidden, is only invisible. Each other state is
        // added only when its callback is set.
        if (!isValid() || !owner->isVisible()) {
            s.invisible = true;
            return s;
        }
        if (parts->selected) {
            s.selectable = true;
            s.selected = parts->selected(index);
        }
        if (parts->checked) {
            s.checkable = true;
            s.checked = parts->checked(index);
        }
        if (parts->focused) {
            s.focusable = true;
            // A part is focused only while the owner has focus and focused() names this index.
            s.focused = owner->hasFocus() && parts->focused() == index;
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // Without a press callback, the part offers no action interface at all.
        return t == QAccessible::ActionInterface && parts->press ? static_cast<QAccessibleActionInterface *>(this)
                                                                  : nullptr;
    }
    QStringList actionNames() const override
    {
        return parts->press ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && parts->press && isValid())
            parts->press(index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QWidget> owner;
    std::shared_ptr<const AnnouncedParts> parts;
    int index;
};

// A widget whose children are the parts it paints.
class PartsAccessible : public KitAccessible
{
public:
    // The widget's role comes from the parts, and its children are the parts rather than its child
    // widgets.
    PartsAccessible(QWidget *w, std::shared_ptr<const AnnouncedParts> p) : KitAccessible(w, p->role), parts(std::move(p)) {}
    ~PartsAccessible() override
    {
        // Zero marks an index never made; every registered id is deleted with this interface.
        for (QAccessible::Id id : ids)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return parts->count(); }
    QAccessibleInterface *child(int i) const override
    {
        if (i < 0 || i >= parts->count())
            return nullptr;
        // Parts are made on first request, and ids grows with zeros. A first child(3) leaves ids
        // as {0, 0, 0, id}.
        if (ids.size() <= size_t(i))
            ids.resize(size_t(i) + 1, 0);
        if (!ids[size_t(i)])
            ids[size_t(i)] = QAccessible::registerAccessibleInterface(new PartAccessible(widget(), parts, i));
        return QAccessible::accessibleInterface(ids[size_t(i)]);
    }
    // Only parts already made can match; one never requested reports -1.
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] && QAccessible::accessibleInterface(ids[i]) == c)
                return int(i);
        return -1;
    }
    // The parts from … to that a reader has been given.
    std::vector<QAccessibleInterface *> made(int from, int to) const
    {
        // Unlike child(), this creates nothing. With ids {0, a, b}, made(0, 5) gives {a, b}.
        std::vector<QAccessibleInterface *> out;
        for (int i = std::max(from, 0); i < std::min<int>(to, int(ids.size())); ++i)
            if (ids[size_t(i)])
                out.push_back(QAccessible::accessibleInterface(ids[size_t(i)]));
        return out;
    }
    QAccessibleInterface *focusChild() const override
    {
        if (!parts->focused || !widget()->hasFocus())
            return nullptr;
        // Focus moves into the parts only while the widget itself has focus.
        return child(parts->focused());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Parts are tried in index order, and the first rectangle containing the point wins.
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < parts->count(); ++i)
            if (parts->rect(i).contains(local))
                return child(i);
        return nullptr;
    }

private:
    std::shared_ptr<const AnnouncedParts> parts;
    mutable std::vector<QAccessible::Id> ids;
};

// One item of a list opened from a control: named by its text, the one the
// keys stand on focused, the current one checked; pressing it chooses it.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // The menu and the action are held through QPointer, so the item becomes invalid, not
    // dangling, when either is destroyed.
    MenuItemAccessible(QMenu *m, QAction *a) : menu(m), action(a) {}

    bool isValid() const override { return menu && action; }
    QObject *object() const override { return action; }
    QWindow *window() const override { return menu ? menu->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(menu.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        // The text drops the mnemonic marker, so "&Open" is read as "Open".
        return QString(action->text()).remove(QLatin1Char('&'));
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = menu->actionGeometry(action);
        return QRect(menu->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        return isValid() && action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid() || !menu->isVisible()) {
            s.invisible = true;
            return s;
        }
        // A separator reports no state beyond being visible.
        if (action->isSeparator())
            return s;
        s.focusable = true;
        s.selectable = true;
        // The item the keys stand on is both focused and selected. The checked mark comes from the
        // announced property on the action.
        s.focused = s.selected = menu->activeAction() == action;
        s.disabled = !action->isEnabled();
        s.checkable = true;
        s.checked = action->property(announced::checked).toBool();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        // Disabled items and separators offer no press.
        return isValid() && !action->isSeparator() && action->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !isValid() || !action->isEnabled())
            return;
        // As a click on it: the list closes, then the item's choice runs.
        QPointer<QAction> chosen = action;
        // The action is re-checked after the menu hides, so trigger runs only if it still exists.
        menu->hide();
        if (chosen)
            chosen->trigger();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QMenu> menu;
    QPointer<QAction> action;
};

// The list itself, found inside the control that opened it; its items are
// its actions in order, as Qt's own menus count them when they tell a
// reader which one the keys stand on.
class MenuAccessible : public QAccessibleWidget
{
public:
    // The factory makes this interface only for a menu registered with an opener.
    explicit MenuAccessible(QMenu *m) : QAccessibleWidget(m, QAccessible::PopupMenu) {}
    ~MenuAccessible() override
    {
        for (QAccessible::Id id : std::as_const(ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAccessibleInterface *parent() const override
    {
        // The parent is the control that opened the list rather than the list's own window, so a
        // reader finds the list inside it.
        if (QWidget *opener = openersOf().value(widget()))
            return QAccessible::queryAccessibleInterface(opener);
        return QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        // An unnamed list takes its opener's name.
        if (t == QAccessible::Name && s.isEmpty())
            if (QWidget *opener = openersOf().value(widget()))
                return QAccessible::queryAccessibleInterface(opener)->text(QAccessible::Name);
        return s;
    }
    int childCount() const override { return int(menu()->actions().size()); }
    QAccessibleInterface *child(int i) const override
    {
        const QList<QAction *> actions = menu()->actions();
        if (i < 0 || i >= actions.size())
            return nullptr;
        QAction *a = actions.at(i);
        // Items are registered per action, and an id is registered again when its interface is
        // gone.
        QAccessible::Id &id = ids[a];
        if (!id || !QAccessible::accessibleInterface(id))
            id = QAccessible::registerAccessibleInterface(new MenuItemAccessible(menu(), a));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        // This works because an item's object() is its action.
        return c ? int(menu()->actions().indexOf(qobject_cast<QAction *>(c->object()))) : -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        QAction *active = menu()->activeAction();
        // The focused item is whichever action is active; with none active, no child has focus.
        return active ? child(int(menu()->actions().indexOf(active))) : nullptr;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAction *a = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        return a ? child(int(menu()->actions().indexOf(a))) : nullptr;
    }

private:
    QMenu *menu() const { return static_cast<QMenu *>(widget()); }
    mutable QHash<QAction *, QAccessible::Id> ids;
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    // The first match wins: a menu with an opener, then painted parts, then a field, then an
    // announced role, then Toggle, Clickable and TextLabel, and last any widget with an announced
    // property or a registered name.
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    if (auto *menu = qobject_cast<QMenu *>(w); menu && openersOf().contains(w))
        return new MenuAccessible(menu);
    if (auto parts = partsOf().value(w))
        return new PartsAccessible(w, parts);
    if (auto *field = dynamic_cast<ReadableField *>(w)) {
        const QVariant role = w->property(announced::role);
        return new FieldAccessible(w, field, role.isValid() ? QAccessible::Role(role.toInt()) : QAccessible::EditableText);
    }
    if (const QVariant role = w->property(announced::role); role.isValid())
        return new KitAccessible(w, QAccessible::Role(role.toInt()));
    if (dynamic_cast<Toggle *>(w))
        return new KitAccessible(w, QAccessible::CheckBox);
    if (dynamic_cast<Clickable *>(w))
        return new KitAccessible(w, QAccessible::Button);
    if (qobject_cast<TextLabel *>(w))
        return new KitAccessible(w, QAccessible::StaticText);
    if (w->property(announced::one).isValid() || w->property(announced::selected).isValid()
        || w->property(announced::checked).isValid() || w->property(announced::expanded).isValid()
        || namesOf().contains(w))
        return new KitAccessible(w, QAccessible::Client);
    // Returning null leaves the widget to Qt's other factories and its own interfaces.
    return nullptr;
}

} // namespace

void installKitAccessibility()
{
    // A function-local static makes the install run only once, however many times this is called.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

std::shared_ptr<const AnnouncedParts> announcedParts(const QWidget *w) { return partsOf().value(w); }

std::vector<QAccessibleInterface *> madeParts(QWidget *w, int from, int to)
{
    // The result is empty when the widget's interface is not a parts interface, for example when
    // it has no registered parts.
    auto *whole = dynamic_cast<PartsAccessible *>(QAccessible::queryAccessibleInterface(w));
    return whole ? whole->made(from, to) : std::vector<QAccessibleInterface *>{};
}

void keepAnnouncedParts(QWidget *w, AnnouncedParts parts)
{
    // Any earlier parts for this widget are replaced.
    partsOf().insert(w, std::make_shared<const AnnouncedParts>(std::move(parts)));
    forgetOnDestroy(w);
}

void keepAnnouncedMenu(QWidget *opener, QMenu *menu)
{
    // The link is kept both ways, and both widgets are watched so that either one's destruction
    // clears its entries.
    menusOf().insert(opener, menu);
    openersOf().insert(menu, opener);
    forgetOnDestroy(opener);
    forgetOnDestroy(menu);
}

void keepAnnouncedName(QWidget *w, std::function<QString()> name)
{
    namesOf().insert(w, std::move(name));
    forgetOnDestroy(w);
}

} // namespace ovrin
