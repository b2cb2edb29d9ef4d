// What a screen reader hears of the real window, page by page: for each
// control the pages' look names, its role, its name and the state it shows,
// read through QAccessible as the platform's bridge reads it.
#include "journey.h"

#include "kit/motion/motion.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"
#include "planner/week/week_model.h"
#include "settings/provider_setup_model.h"
#include "settings/settings_page.h"
#include "shell/chat_slot.h"

#include <QAccessible>
#include <QLineEdit>
#include <optional>

using namespace ovrin;
using ovrin::test::Journey;

namespace {

struct Heard
{
    QAccessible::Role role;
    QString name;
    // What a row asks of the state; none leaves it unchecked.
    std::optional<bool> checked = {};
    std::optional<bool> selected = {};
    std::optional<bool> expanded = {};
    QString value = {};
    // The name begins so, and goes on with what the control shows.
    bool begins = false;
};

// The first shown node under `from` that the row names.
QAccessibleInterface *heard(QAccessibleInterface *from, const Heard &row)
{
    if (!from || from->state().invisible)
        return nullptr;
    const QString name = from->text(QAccessible::Name);
    if (from->role() == row.role && (row.begins ? name.startsWith(row.name) : name == row.name))
        return from;
    for (int i = 0; i < from->childCount(); ++i)
        if (QAccessibleInterface *found = heard(from->child(i), row))
            return found;
    return nullptr;
}

// Every shown name under `from`, for the message of a row that is not heard.
QStringList shownNames(QAccessibleInterface *from)
{
    QStringList names;
    if (!from || from->state().invisible)
        return names;
    if (const QString name = from->text(QAccessible::Name); !name.isEmpty())
        names << QStringLiteral("%1:%2").arg(int(from->role()), 0, 16).arg(name);
    for (int i = 0; i < from->childCount(); ++i)
        names << shownNames(from->child(i));
    return names;
}

class ScreenReader : public Journey
{
protected:
    void expectHeard(const char *where, const std::vector<Heard> &rows)
    {
        SCOPED_TRACE(where);
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window());
        ASSERT_TRUE(root);
        for (const Heard &row : rows) {
            SCOPED_TRACE(row.name.toStdString());
            QAccessibleInterface *node = heard(root, row);
            ASSERT_TRUE(node) << "role " << std::hex << int(row.role) << " not heard among\n"
                              << shownNames(root).join('\n').toStdString();
            const QAccessible::State s = node->state();
            if (row.checked) {
                EXPECT_TRUE(s.checkable);
                EXPECT_EQ(bool(s.checked), *row.checked);
            }
            if (row.selected) {
                EXPECT_TRUE(s.selectable);
                EXPECT_EQ(bool(s.selected), *row.selected);
            }
            if (row.expanded) {
                EXPECT_TRUE(s.expandable);
                EXPECT_EQ(bool(s.expanded), *row.expanded);
                EXPECT_EQ(bool(s.collapsed), !*row.expanded);
            }
            if (!row.value.isNull()) {
                EXPECT_EQ(node->text(QAccessible::Value), row.value);
            }
        }
    }
    void go(Screen screen)
    {
        services().nav->go(screen, today);
        settle(200);
    }
};

TEST_F(ScreenReader, ThePagesNameEachControlWithItsRoleAndState)
{
    seedToday([](Day &d) {
        d.food = u"Breakfast\n200g chicken breast 330kcal P62 C0 F7"_qs;
        d.training = u"Squat 10 10"_qs;
        d.items = {Item(u"Buy milk"_qs, {.done = true}), Item(u"Call the dentist"_qs)};
    });
    // Nothing is caught half-way in, as a still picture of itself.
    struct StillMotion
    {
        StillMotion() { setReducedMotion(true); }
        ~StillMotion() { setReducedMotion(false); }
    } still;
    start();
    root->resize(1400, 900);
    settle(200);

    expectHeard("week", {
        {QAccessible::CheckBox, u"Buy milk"_qs, true},
        {QAccessible::CheckBox, u"Call the dentist"_qs, false},
        {QAccessible::Heading, rangeLabel(mondayOf(today))},
        {QAccessible::Button, l10n().uiPagerToday()},
        {QAccessible::Button, l10n().uiPagerPrevious(u"week"_qs, u"Ctrl+["_qs)},
        {QAccessible::EditableText, l10n().weekNotesTitle()},
        {QAccessible::Button, l10n().appNavWeek(), {}, true},
        {QAccessible::Button, l10n().appNavMonth(), {}, false},
        {QAccessible::Button, l10n().appWindowMinimize()},
        {QAccessible::Button, l10n().appWindowMaximize()},
        {QAccessible::Button, l10n().appWindowClose()},
    });

    key(Qt::Key_J, Qt::ControlModifier);
    settle(300);
    auto *chat = test::find<ChatSlot>(&shell());
    ASSERT_TRUE(chat && chat->isOpen());
    expectHeard("chat", {
        {QAccessible::EditableText, l10n().chatMessageHint()},
        {QAccessible::Button, l10n().chatCloseEsc()},
        {QAccessible::Button, l10n().chatAddPhoto()},
    });
    key(Qt::Key_J, Qt::ControlModifier);
    settle(300);

    go(Screen::month);
    expectHeard("month", {
        {QAccessible::PageTab, l10n().uiLayerTodos(), {}, true},
        {QAccessible::PageTab, l10n().uiLayerFood(), {}, false},
        {QAccessible::Cell, l10n().weekDayToday(weekdayDayMonthShort(today)) + u", "_qs, {}, true, {}, {}, true},
    });

    go(Screen::year);
    expectHeard("year", {
        {QAccessible::Heading, QString::number(today.year())},
        {QAccessible::Cell, dayMonthShort(today) + u" · "_qs + l10n().yearDayDone(1, 2), {}, {}, {}, {}, true},
    });

    go(Screen::food);
    expectHeard("food", {
        {QAccessible::Button, l10n().foodBackToWeek()},
        {QAccessible::Button, l10n().foodShowMacros(), {}, {}, false},
        {QAccessible::Button, l10n().foodShowSplit()},
    });

    go(Screen::training);
    expectHeard("training", {
        {QAccessible::Button, l10n().foodBackToWeek()},
        {QAccessible::Button, weekdayDayMonthShort(today), {}, true},
        {QAccessible::Button, weekdayDayMonthShort(today.addDays(-7)), {}, false},
    });

    go(Screen::settings);
    expectHeard("settings", {
        {QAccessible::Heading, l10n().settingsTitle()},
        {QAccessible::Heading, l10n().settingsGeneral()},
        {QAccessible::EditableText, l10n().settingsProteinGoal(), {}, {}, {}, QString::number(services().settings->proteinGoal)},
        {QAccessible::Button, l10n().settingsChangeAvatar()},
        {QAccessible::Button, l10n().settingsFaceSmile(), {}, services().settings->ovrinFace == u"smile"_qs},
        {QAccessible::Button, l10n().settingsFaceWink(), {}, services().settings->ovrinFace == u"wink"_qs},
    });

    // The provider list opened: the current one says so, the others are the
    // options of one group, none of them ticked.
    QString current, other;
    for (const ProviderEntry &e : providerEntries(*services().settings))
        (e.id == services().settings->provider ? current : other) = e.name;
    QAccessibleInterface *top = QAccessible::queryAccessibleInterface(ovrin::test::named(page(), current));
    ASSERT_TRUE(top && top->actionInterface());
    top->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle(300);
    expectHeard("provider list", {
        {QAccessible::Button, current, {}, {}, true},
        {QAccessible::RadioButton, other, false},
    });

    click(ovrin::test::named(page(), l10n().settingsWorkItOut()));
    settle(300);
    expectHeard("body step", {
        {QAccessible::Button, l10n().goalsMale(), {}, true},
        {QAccessible::Button, l10n().goalsFemale(), {}, false},
    });
}

} // namespace
