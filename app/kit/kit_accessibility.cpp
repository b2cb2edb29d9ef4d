#include "kit/kit_accessibility.h"

#include "kit/accessibility.h"

#include <QAccessible>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace ovrin {

namespace {

std::function<void(QAccessibleEvent *)> &standIn()
{
    static std::function<void(QAccessibleEvent *)> hear;
    return hear;
}

// Marks `w` and tells a listening reader of the change; a mark that stays
// as it was is not told again (a reader speaks the state of the control it
// is on every time it hears of it).
void tell(QWidget *w, const char *property, bool value, void (*mark)(QAccessible::State &))
{
    // Read before the write, so an unset property (an invalid QVariant) always counts as a change.
    const QVariant was = w->property(property);
    w->setProperty(property, value);
    // The property is stored even when nothing listens, so the widget keeps its current value
    // either way.
    if (!readerListens() || (was.isValid() && was.toBool() == value))
        return;
    QAccessible::State changed;
    mark(changed);
    QAccessibleStateChangeEvent e(w, changed);
    sendToReader(e);
}

} // namespace

bool readerListens()
{
    return bool(standIn()) || QAccessible::isActive();
}

void sendToReader(QAccessibleEvent &e)
{
    if (standIn())
        standIn()(&e);
    QAccessible::updateAccessibility(&e);
}

void setReaderStandIn(std::function<void(QAccessibleEvent *)> hear)
{
    standIn() = std::move(hear);
}

void announceAs(QWidget *w, QAccessible::Role role)
{
    installKitAccessibility();
    w->setProperty(announced::role, int(role));
}

void announceAsButton(QWidget *w) { announceAs(w, QAccessible::Button); }

void announceAsButton(QWidget *w, bool selected)
{
    announceAs(w, QAccessible::Button);
    w->setProperty(announced::selected, selected);
}

void announceAsHeading(QWidget *w) { announceAs(w, QAccessible::Heading); }

void announceSelected(QWidget *w, bool selected)
{
    installKitAccessibility();
    tell(w, announced::selected, selected, [](QAccessible::State &s) { s.selected = true; });
}

void announceChecked(QWidget *w, bool checked)
{
    installKitAccessibility();
    tell(w, announced::checked, checked, [](QAccessible::State &s) { s.checked = true; });
}

void announceExpanded(QWidget *w, bool expanded)
{
    installKitAccessibility();
    // Both flags are marked, since QAccessible::State keeps expanded and collapsed as separate
    // bits.
    tell(w, announced::expanded, expanded, [](QAccessible::State &s) {
        s.expanded = true;
        s.collapsed = true;
    });
}

void announceAlert(QWidget *w)
{
    announceAs(w, QAccessible::Notification);
    // announceAs has already set the role, so the mark holds even when nothing listens.
    if (!readerListens())
        return;
    // Not shown yet (it came while what holds it moves in): told once it shows.
    if (!w->isVisible()) {
        class WhenShown : public QObject
        {
        public:
            explicit WhenShown(QWidget *w) : QObject(w)
            {
                setObjectName(QStringLiteral("alertWhenShown"));
                w->installEventFilter(this);
            }
            bool eventFilter(QObject *watched, QEvent *e) override
            {
                if (e->type() == QEvent::Show) {
                    deleteLater();
                    // Deferred by one event-loop turn, and visibility is checked again, so a
                    // widget hidden again by then gets no alert.
                    QTimer::singleShot(0, watched, [w = static_cast<QWidget *>(watched)] {
                        if (w->isVisible())
                            announceAlert(w);
                    });
                }
                return false;
            }
        };
        // The named child keeps repeated calls on a hidden widget from stacking several watchers
        // on it.
        if (!w->findChild<QObject *>(QStringLiteral("alertWhenShown"), Qt::FindDirectChildrenOnly))
            new WhenShown(w);
        return;
    }
    // Shown before it was marked, it may already have Qt's own interface of
    // its kind, whose role stays: that one gives way to the kit's.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(w);
        made && made->role() != QAccessible::Notification)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // The widget is reported as shown first, then the alert is raised on it.
    QAccessibleEvent shown(w, QAccessible::ObjectShow);
    sendToReader(shown);
    QAccessibleEvent alert(w, QAccessible::Alert);
    sendToReader(alert);
}

void announceMenu(QWidget *opener, QMenu *menu)
{
    installKitAccessibility();
    keepAnnouncedMenu(opener, menu);
    // Shown and gone, it is told as made and removed inside the opener.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        // Deferred by one turn so the check runs after aboutToShow, once the menu can be visible;
        // a menu closed in between is not reported.
        QTimer::singleShot(0, menu, [menu] {
            if (!readerListens() || !menu->isVisible())
                return;
            QAccessibleEvent made(menu, QAccessible::ObjectCreated);
            sendToReader(made);
        });
    });
}

void announceChecked(QAction *item, bool checked)
{
    // A menu item gets only the property: no install and no event.
    item->setProperty(announced::checked, checked);
}

void announceAsOne(QWidget *w)
{
    installKitAccessibility();
    w->setProperty(announced::one, true);
}

void announceNamedBy(QWidget *w, std::function<QString()> name)
{
    installKitAccessibility();
    keepAnnouncedName(w, std::move(name));
}

void announceParts(QWidget *w, AnnouncedParts parts)
{
    installKitAccessibility();
    keepAnnouncedParts(w, std::move(parts));
}

void announcePartFocus(QWidget *w, int index)
{
    if (!readerListens())
        return;
    QAccessibleInterface *whole = QAccessible::queryAccessibleInterface(w);
    // An out-of-range index, or a widget without an interface, gives no part, and nothing is sent.
    QAccessibleInterface *part = whole ? whole->child(index) : nullptr;
    if (!part)
        return;
    QAccessibleEvent focus(part, QAccessible::Focus);
    sendToReader(focus);
}

void announcePartStates(QWidget *w, int from, int to)
{
    if (!QAccessible::isActive())
        return;
    for (QAccessibleInterface *part : madeParts(w, from, to)) {
        QAccessible::State changed;
        changed.checked = true;
        // Checked and selected are marked as changed together for each part that madeParts returns
        // for the range.
        changed.selected = true;
        QAccessibleStateChangeEvent states(part, changed);
        QAccessible::updateAccessibility(&states);
    }
}

void announcePartsChanged(QWidget *w)
{
    if (!readerListens())
        return;
    QAccessibleInterface *whole = QAccessible::queryAccessibleInterface(w);
    if (!whole)
        return;
    // Each existing child is sent a name change and a selection change; missing children are
    // skipped.
    for (int i = 0; i < whole->childCount(); ++i) {
        QAccessibleInterface *part = whole->child(i);
        if (!part)
            continue;
        QAccessibleEvent names(part, QAccessible::NameChanged);
        sendToReader(names);
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent selection(part, changed);
        sendToReader(selection);
    }
}

} // namespace ovrin
