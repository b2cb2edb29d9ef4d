#include "kit/accessibility.h"

#include "kit/controls/clickable.h"
#include "kit/kit_accessibility.h"
#include "kit/controls/toggle.h"
#include "kit/text/text_paint.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <vector>

namespace ovrin {

namespace {

QHash<const QWidget *, std::shared_ptr<const AnnouncedParts>> &partsOf()
{
    static QHash<const QWidget *, std::shared_ptr<const AnnouncedParts>> all;
    return all;
}

QHash<const QWidget *, std::function<QString()>> &namesOf()
{
    static QHash<const QWidget *, std::function<QString()>> all;
    return all;
}

void forgetOnDestroy(QWidget *w)
{
    if (w->property(announced::watched).toBool())
        return;
    w->setProperty(announced::watched, true);
    QObject::connect(w, &QObject::destroyed, [w] {
        partsOf().remove(w);
        namesOf().remove(w);
    });
}

// What a control without a name shows, as Qt's own buttons are named by
// their text: the texts of its labels in reading order.
QString shownTexts(const QWidget *control)
{
    QStringList texts;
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

class KitAccessible : public QAccessibleWidget
{
public:
    KitAccessible(QWidget *w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) {
            if (const auto name = namesOf().value(widget()))
                return name();
            if (auto *label = qobject_cast<TextLabel *>(widget()))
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
            s.collapsed = !s.expanded;
        }
        return s;
    }

    // A reader presses a control as Qt's own buttons let it: as a click at its middle.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (dynamic_cast<Clickable *>(widget()) && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !dynamic_cast<Clickable *>(widget()) || !widget()->isEnabled()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        const QPointF middle = QRectF(widget()->rect()).center();
        const QPointF global = widget()->mapToGlobal(middle);
        QMouseEvent down(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &up);
    }

    int childCount() const override { return whole() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int i) const override { return whole() ? nullptr : QAccessibleWidget::child(i); }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        return whole() ? -1 : QAccessibleWidget::indexOfChild(c);
    }

private:
    // A control is one element, as Qt's own buttons are: the texts and
    // pictures it shows are its name. One holding controls of its own
    // (a field, another button) keeps them reachable.
    bool whole() const
    {
        const QWidget *w = widget();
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

// One painted part: no widget of its own, so its parent keeps it.
class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    PartAccessible(QWidget *w, std::shared_ptr<const AnnouncedParts> p, int i) : owner(w), parts(std::move(p)), index(i) {}

    bool isValid() const override { return owner && index < parts->count(); }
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
            s.focused = owner->hasFocus() && parts->focused() == index;
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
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
    PartsAccessible(QWidget *w, std::shared_ptr<const AnnouncedParts> p) : KitAccessible(w, p->role), parts(std::move(p)) {}
    ~PartsAccessible() override
    {
        for (QAccessible::Id id : ids)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return parts->count(); }
    QAccessibleInterface *child(int i) const override
    {
        if (i < 0 || i >= parts->count())
            return nullptr;
        if (ids.size() <= size_t(i))
            ids.resize(size_t(i) + 1, 0);
        if (!ids[size_t(i)])
            ids[size_t(i)] = QAccessible::registerAccessibleInterface(new PartAccessible(widget(), parts, i));
        return QAccessible::accessibleInterface(ids[size_t(i)]);
    }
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
        return child(parts->focused());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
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

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    if (auto parts = partsOf().value(w))
        return new PartsAccessible(w, parts);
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
    return nullptr;
}

} // namespace

void installKitAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

std::shared_ptr<const AnnouncedParts> announcedParts(const QWidget *w) { return partsOf().value(w); }

std::vector<QAccessibleInterface *> madeParts(QWidget *w, int from, int to)
{
    auto *whole = dynamic_cast<PartsAccessible *>(QAccessible::queryAccessibleInterface(w));
    return whole ? whole->made(from, to) : std::vector<QAccessibleInterface *>{};
}

void keepAnnouncedParts(QWidget *w, AnnouncedParts parts)
{
    partsOf().insert(w, std::make_shared<const AnnouncedParts>(std::move(parts)));
    forgetOnDestroy(w);
}

void keepAnnouncedName(QWidget *w, std::function<QString()> name)
{
    namesOf().insert(w, std::move(name));
    forgetOnDestroy(w);
}

} // namespace ovrin
