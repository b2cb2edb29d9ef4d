#include "kit/kit_accessibility.h"

#include "kit/accessibility.h"

#include <QAccessible>
#include <QVariant>
#include <QWidget>

namespace ovrin {

namespace {

void tell(QWidget *w, void (*mark)(QAccessible::State &))
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    mark(changed);
    QAccessibleStateChangeEvent e(w, changed);
    QAccessible::updateAccessibility(&e);
}

} // namespace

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
    w->setProperty(announced::selected, selected);
    tell(w, [](QAccessible::State &s) { s.selected = true; });
}

void announceChecked(QWidget *w, bool checked)
{
    installKitAccessibility();
    w->setProperty(announced::checked, checked);
    tell(w, [](QAccessible::State &s) { s.checked = true; });
}

void announceExpanded(QWidget *w, bool expanded)
{
    installKitAccessibility();
    w->setProperty(announced::expanded, expanded);
    tell(w, [](QAccessible::State &s) {
        s.expanded = true;
        s.collapsed = true;
    });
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
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *whole = QAccessible::queryAccessibleInterface(w);
    QAccessibleInterface *part = whole ? whole->child(index) : nullptr;
    if (!part)
        return;
    QAccessibleEvent focus(part, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void announcePartStates(QWidget *w, int from, int to)
{
    if (!QAccessible::isActive())
        return;
    for (QAccessibleInterface *part : madeParts(w, from, to)) {
        QAccessible::State changed;
        changed.checked = true;
        changed.selected = true;
        QAccessibleStateChangeEvent states(part, changed);
        QAccessible::updateAccessibility(&states);
    }
}

void announcePartsChanged(QWidget *w)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *whole = QAccessible::queryAccessibleInterface(w);
    if (!whole)
        return;
    for (int i = 0; i < whole->childCount(); ++i) {
        QAccessibleInterface *part = whole->child(i);
        if (!part)
            continue;
        QAccessibleEvent names(part, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&names);
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent selection(part, changed);
        QAccessible::updateAccessibility(&selection);
    }
}

} // namespace ovrin
