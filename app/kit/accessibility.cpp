#include "kit/accessibility.h"

#include "kit/controls/press.h"
#include "kit/controls/toggle.h"

#include <QAccessibleWidget>

namespace ovrin {

namespace {

class ToggleAccessible : public QAccessibleWidget
{
public:
    explicit ToggleAccessible(Toggle *t) : QAccessibleWidget(t, QAccessible::CheckBox) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<Toggle *>(widget())->value();
        return s;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *t = dynamic_cast<Toggle *>(object))
        return new ToggleAccessible(t);
    if (auto *p = dynamic_cast<Press *>(object))
        return new QAccessibleWidget(p, QAccessible::Button);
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

} // namespace ovrin
