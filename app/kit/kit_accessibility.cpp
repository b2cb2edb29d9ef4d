#include "kit/kit_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace ovrin {

namespace {

constexpr const char *buttonKey = "ovrinAnnouncedButton";
constexpr const char *selectedKey = "ovrinAnnouncedSelected";

class AnnouncedButton : public QAccessibleWidget
{
public:
    explicit AnnouncedButton(QWidget *w) : QAccessibleWidget(w, QAccessible::Button) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = widget()->property(selectedKey).toBool();
        return s;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (w && w->property(buttonKey).toBool())
        return new AnnouncedButton(w);
    return nullptr;
}

} // namespace

void announceAsButton(QWidget *w, bool selected)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
    w->setProperty(buttonKey, true);
    w->setProperty(selectedKey, selected);
}

void announceSelected(QWidget *w, bool selected)
{
    w->setProperty(selectedKey, selected);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent e(w, changed);
        QAccessible::updateAccessibility(&e);
    }
}

} // namespace ovrin
