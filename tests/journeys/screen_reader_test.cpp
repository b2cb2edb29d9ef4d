// What a screen reader hears of the real window, page by page: for each
// control the pages' look names, its role, its name and the state it shows,
// read through QAccessible as the platform's bridge reads it.
#include "journey.h"

#include "kit/control_keys.h"
#include "kit/kit_accessibility.h"
#include "kit/motion/motion.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"
#include "pages/training/compare_view.h"
#include "planner/week/week_model.h"
#include "settings/provider_setup_model.h"
#include "settings/settings_page.h"
#include "assistant/ui/chat_panel.h"
#include "kit/text/note_field.h"
#include "settings/settings_page_model.h"
#include "shell/chat_slot.h"
#include "shell/nav.h"
#include "shell/tray/menubar_view.h"
#include "support/fake_service.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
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
    // What its text interface reads, as Qt's own fields give it.
    std::optional<QString> text = {};
    // What it says after its name; null leaves it unchecked.
    QString description = {};
    // Whether a reader can press it (a figure on the clickable base cannot).
    std::optional<bool> pressable = {};
    // Greyed out: there, but not to be chosen.
    std::optional<bool> disabled = {};
};

// Every event the app's own controls send a reader, as the platform's bridge
// gets them (the tests' platform has none).
class HeardEvents
{
public:
    struct Event
    {
        QAccessible::Event type;
        QPointer<QObject> object;
        QString inserted;
        int caret = -1;
    };

    HeardEvents()
    {
        setReaderStandIn([this](QAccessibleEvent *e) { record(e); });
    }
    ~HeardEvents() { setReaderStandIn({}); }

    // What was heard inserted into `object`, in order, from event `from` on.
    QString insertedInto(QObject *object, size_t from = 0) const
    {
        QString text;
        for (size_t i = from; i < events.size(); ++i)
            if (events[i].type == QAccessible::TextInserted && events[i].object == object)
                text += events[i].inserted;
        return text;
    }
    // The objects a reader was told of as alerts, from event `from` on.
    QList<QObject *> alerts(size_t from = 0) const
    {
        QList<QObject *> out;
        for (size_t i = from; i < events.size(); ++i)
            if (events[i].type == QAccessible::Alert && events[i].object)
                out << events[i].object.data();
        return out;
    }

    std::vector<Event> events;

private:
    void record(QAccessibleEvent *e)
    {
        Event heard{e->type(), e->object()};
        if (e->type() == QAccessible::TextInserted) {
            const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(e);
            heard.inserted = inserted->textInserted();
            heard.caret = inserted->cursorPosition();
        }
        events.push_back(heard);
    }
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
    // The node of the first row, for what a test does with it next.
    QAccessibleInterface *expectHeard(const char *where, const std::vector<Heard> &rows)
    {
        SCOPED_TRACE(where);
        QAccessibleInterface *first = nullptr;
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window());
        EXPECT_TRUE(root);
        if (!root)
            return nullptr;
        for (const Heard &row : rows) {
            SCOPED_TRACE(row.name.toStdString());
            QAccessibleInterface *node = heard(root, row);
            EXPECT_TRUE(node) << "role " << std::hex << int(row.role) << " not heard among\n"
                              << shownNames(root).join('\n').toStdString();
            if (!node)
                continue;
            if (!first)
                first = node;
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
            if (row.text) {
                QAccessibleTextInterface *text = node->textInterface();
                EXPECT_TRUE(text && node->editableTextInterface()) << "no text interface";
                if (text) {
                    EXPECT_EQ(text->text(0, text->characterCount()), *row.text);
                }
            }
            if (!row.description.isNull()) {
                EXPECT_EQ(node->text(QAccessible::Description), row.description);
            }
            if (row.pressable) {
                const QStringList actions = node->actionInterface() ? node->actionInterface()->actionNames() : QStringList();
                EXPECT_EQ(actions.contains(QAccessibleActionInterface::pressAction()), *row.pressable);
            }
            if (row.disabled) {
                EXPECT_EQ(bool(s.disabled), *row.disabled);
            }
        }
        return first;
    }
    // What a reader hears on each Tab from the focus on, `stops` times.
    QStringList tabbed(int stops)
    {
        QStringList names;
        for (int i = 0; i < stops; ++i) {
            key(Qt::Key_Tab);
            QWidget *f = QApplication::focusWidget();
            QAccessibleInterface *at = f ? QAccessible::queryAccessibleInterface(f) : nullptr;
            names << (at ? at->text(QAccessible::Name) : QStringLiteral("(nothing)"));
        }
        return names;
    }
    // The widget a reader's node stands for.
    static QWidget *widgetOf(QAccessibleInterface *node)
    {
        return node ? qobject_cast<QWidget *>(node->object()) : nullptr;
    }
    void go(Screen screen)
    {
        services().nav->go(screen, today);
        settle(200);
    }
};

// Nothing is caught half-way in, as a still picture of itself.
struct StillMotion
{
    StillMotion() { setReducedMotion(true); }
    ~StillMotion() { setReducedMotion(false); }
};

TEST_F(ScreenReader, ThePagesNameEachControlWithItsRoleAndState)
{
    seedToday([](Day &d) {
        d.food = u"Breakfast\n200g chicken breast 330kcal P62 C0 F7"_qs;
        d.training = u"Squat 10 10"_qs;
        d.items = {Item(u"Buy milk"_qs, {.done = true}), Item(u"Call the dentist"_qs, {.depth = 1})};
    });
    seed([&](Store &s) {
        s.week(WeekId::of(today)).text = u"Gym on Friday"_qs;
        s.changed(WeekId::of(today));
    });
    StillMotion still;
    start();
    root->resize(1400, 900);
    settle(200);

    expectHeard("week", {
        // A row reads its text as a field does, and says its level.
        {.role = QAccessible::CheckBox, .name = u"Buy milk"_qs, .checked = true, .text = u"Buy milk"_qs,
         .description = l10n().outlineRowLevel(1)},
        {.role = QAccessible::CheckBox, .name = u"Call the dentist"_qs, .checked = false, .text = u"Call the dentist"_qs,
         .description = l10n().outlineRowLevel(2)},
        {.role = QAccessible::EditableText, .name = l10n().weekNotesTitle(), .text = u"Gym on Friday"_qs},
        {QAccessible::Heading, rangeLabel(mondayOf(today))},
        {QAccessible::Button, l10n().uiPagerToday()},
        {QAccessible::Button, l10n().uiPagerPrevious(u"week"_qs, u"Ctrl+["_qs)},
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
        {QAccessible::PageTabList, l10n().uiLayerSwitch()},
        {QAccessible::PageTab, l10n().uiLayerTodos(), {}, true},
        {QAccessible::PageTab, l10n().uiLayerFood(), {}, false},
        {QAccessible::Cell, l10n().weekDayToday(weekdayDayMonthShort(today)) + u", "_qs, {}, true, {}, {}, true},
    });

    go(Screen::year);
    expectHeard("year", {
        {QAccessible::Heading, QString::number(today.year())},
        {QAccessible::PageTabList, l10n().uiLayerSwitch()},
        {QAccessible::Cell, dayMonthShort(today) + u" · "_qs + l10n().yearDayDone(1, 2), {}, {}, {}, {}, true},
    });

    go(Screen::food);
    expectHeard("food", {
        {QAccessible::Button, l10n().foodBackToWeek()},
        {QAccessible::Button, l10n().foodShowMacros(), {}, {}, false},
        {QAccessible::Button, l10n().foodShowSplit()},
        // An item's kcal is a figure, not a button to press.
        {.role = QAccessible::StaticText, .name = l10n().foodKcal(u"330"_qs), .pressable = false},
    });

    go(Screen::trends);
    expectHeard("trends", {
        {.role = QAccessible::StaticText, .name = u"1, "_qs + l10n().trendsDone(), .pressable = false},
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
    // An option the service does not offer is there, greyed, and read so.
    for (const ProviderEntry &e : providerEntries(*services().settings))
        if (e.id != services().settings->provider)
            expectHeard("provider option", {{.role = QAccessible::RadioButton, .name = e.name, .checked = false, .disabled = e.unavailable.has_value()}});

    // The language list, a window of its own, is read inside the button while open.
    QAccessibleInterface *language = expectHeard("language", {{QAccessible::Button, l10n().settingsLanguage()}});
    ASSERT_TRUE(language && language->actionInterface());
    language->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle(200);
    expectHeard("language list", {
        {QAccessible::PopupMenu, l10n().settingsLanguage()},
        {QAccessible::MenuItem, languageLabel(u"de"_qs), false},
        {QAccessible::MenuItem, languageLabel(services().settings->language), true},
    });
    ASSERT_TRUE(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
    settle(0);
    QAccessibleInterface *list = expectHeard("language list", {{QAccessible::PopupMenu, l10n().settingsLanguage()}});
    ASSERT_TRUE(list && list->focusChild());
    EXPECT_TRUE(list->focusChild()->state().focused) << "the item the arrows stand on";
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    settle(100);

    click(ovrin::test::named(page(), l10n().settingsWorkItOut()));
    settle(300);
    expectHeard("body step", {
        {QAccessible::Button, l10n().goalsMale(), {}, true},
        {QAccessible::Button, l10n().goalsFemale(), {}, false},
    });
}

// What is typed is read and heard as it is typed, as in Qt's own fields: a
// to-do row, the week's note and the sheet's editor each give their text and
// caret, and each key reaches a reader as an insertion.
TEST_F(ScreenReader, WhatIsTypedIsReadAndHeardAsItIsTyped)
{
    seedToday([](Day &d) {
        d.items = {Item(u"Buy milk"_qs)};
        d.food = u"Breakfast\n1 banana"_qs;
    });
    seed([&](Store &s) {
        s.week(WeekId::of(today)).text = u"Gym"_qs;
        s.changed(WeekId::of(today));
    });
    HeardEvents heard;
    StillMotion still;
    start();
    root->resize(1400, 900);
    settle(200);

    for (const auto &[where, field, before, typed, ctrl] :
         {std::tuple{"row", Heard{.role = QAccessible::CheckBox, .name = u"Buy milk"_qs}, u"Buy milk"_qs, u" now"_qs, false},
          std::tuple{"note", Heard{.role = QAccessible::EditableText, .name = l10n().weekNotesTitle()}, u"Gym"_qs,
                     u" at 7"_qs, true}}) {
        SCOPED_TRACE(where);
        Heard shown = field;
        shown.text = before;
        QWidget *w = widgetOf(expectHeard(where, {shown}));
        ASSERT_TRUE(w);
        click(w, QPoint(w->width() - 4, w->height() / 2));
        key(Qt::Key_End, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        const size_t from = heard.events.size();
        type(typed);
        settle(400);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(node && node->textInterface());
        EXPECT_EQ(node->textInterface()->text(0, node->textInterface()->characterCount()), before + typed);
        EXPECT_EQ(node->textInterface()->cursorPosition(), int((before + typed).size()));
        EXPECT_EQ(heard.insertedInto(w, from), typed) << "each key heard where it went";
    }

    // The sheet's editor is named by what it holds, its example describes it.
    go(Screen::food);
    click(ovrin::test::named(page(), l10n().noteEditOrCopy()));
    settle(400);
    QAccessibleInterface *editor = expectHeard(
        "sheet", {{.role = QAccessible::EditableText, .name = l10n().foodTodayEyebrow(), .description = l10n().foodTextHint()}});
    auto *note = dynamic_cast<NoteField *>(widgetOf(editor));
    ASSERT_TRUE(note && editor->textInterface());
    EXPECT_EQ(editor->textInterface()->text(0, -1), note->toPlainText());
    EXPECT_TRUE(note->toPlainText().contains(u"banana"_qs));
    click(note);
    key(Qt::Key_End, Qt::ControlModifier);
    const size_t from = heard.events.size();
    key(Qt::Key_Return);
    type(u"2 eggs"_qs);
    EXPECT_EQ(heard.insertedInto(note, from), u"\n2 eggs"_qs);
    EXPECT_EQ(editor->textInterface()->cursorPosition(), int(note->toPlainText().size()));
}

// An error or an answer that has just come is heard where the keyboard is:
// a reader is told of it as an alert, as it comes and once; the chat's
// answer is then reachable by Tab, between the panel's keys and its field.
TEST_F(ScreenReader, ErrorsAndAnswersAreToldAsTheyCome)
{
    // The desktop's opener fails: the sign-in says so in a line of its own.
    const QString bin = tmp.filePath(u"bin"_qs);
    QDir().mkpath(bin);
    QFile opener(QDir(bin).filePath(u"xdg-open"_qs));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nexit 3\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.set("PATH", bin.toLocal8Bit() + ":" + qgetenv("PATH"));
    test::FakeService service;
    HeardEvents heard;
    start();
    root->resize(1400, 900);
    services().settings->serviceUrl = service.url();
    settle(200);

    const auto toldAs = [](QObject *o) {
        QAccessibleInterface *at = QAccessible::queryAccessibleInterface(o);
        return at ? std::pair(at->role(), at->text(QAccessible::Name)) : std::pair(QAccessible::NoRole, QString());
    };

    key(Qt::Key_J, Qt::ControlModifier);
    settle(300);
    auto *panel = test::find<ChatPanel>(&shell());
    ASSERT_TRUE(panel);
    size_t from = heard.events.size();
    type(u"hello"_qs);
    key(Qt::Key_Return);
    // Told once the panel shows, if the answer came while it moved in.
    test::waitFor([&] {
        settle(20);
        return !heard.alerts(from).isEmpty();
    });
    // Not set up, the chat answers at once with what is missing.
    const QString answer = *services().settings->notReady();
    QList<QObject *> alerts = heard.alerts(from);
    ASSERT_EQ(alerts.size(), 1) << panel->conversation().messages().size() << " messages; focus " << focusName().toStdString();
    EXPECT_EQ(toldAs(alerts.first()), std::pair(QAccessible::Notification, answer));
    QLabel *said = nullptr;
    for (QLabel *l : panel->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == answer)
            said = l;
    ASSERT_TRUE(said);
    // The answer, then the field to answer it: Shift+Tab from the field reaches it.
    panel->field()->setFocus();
    bool reached = false;
    for (int i = 0; i < 6 && !reached; ++i) {
        key(Qt::Key_Tab, Qt::ShiftModifier);
        reached = QApplication::focusWidget() == said;
    }
    EXPECT_TRUE(reached) << focusName().toStdString();
    panel->field()->setFocus();
    from = heard.events.size();
    key(Qt::Key_J, Qt::ControlModifier);
    key(Qt::Key_J, Qt::ControlModifier);
    settle(300);
    EXPECT_TRUE(heard.alerts(from).isEmpty()) << "an answer already told is not told again";
    key(Qt::Key_Escape);
    settle(300);

    key(Qt::Key_Comma, Qt::ControlModifier);
    settle(300);
    // The AI's test, not set up: what is missing, as soon as the test has run.
    from = heard.events.size();
    // Pressed as a reader presses it: it lies below the window's fold.
    QAccessibleInterface *test = QAccessible::queryAccessibleInterface(ovrin::test::named(page(), l10n().settingsTestIt()));
    ASSERT_TRUE(test && test->actionInterface());
    test->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(test::waitFor([&] {
        settle(20);
        return !heard.alerts(from).isEmpty();
    }));
    EXPECT_EQ(toldAs(heard.alerts(from).first()), std::pair(QAccessible::Notification, *services().settings->notReady()));

    from = heard.events.size();
    click(ovrin::test::named(page(), l10n().settingsSignIn()));
    ASSERT_TRUE(test::waitFor([&] {
        settle(20);
        return !heard.alerts(from).isEmpty();
    }));
    alerts = heard.alerts(from);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(toldAs(alerts.first()), std::pair(QAccessible::Notification, l10n().signInNoBrowser()));
    settle(300);
    EXPECT_EQ(heard.alerts(from).size(), 1) << "a rebuild that shows the error again tells nothing new";
}

// Every Tab stop is a control a reader can name, and Tab goes in reading
// order where controls are made after those they stand above or beside;
// the comparison is a dialog the reader is taken to.
TEST_F(ScreenReader, EveryStopIsNamedAndTabGoesInReadingOrder)
{
    seedToday([](Day &d) {
        d.items = {Item(u"Buy milk"_qs, {.done = true}), Item(u"Call the dentist"_qs)};
        d.food = u"Breakfast\n200g chicken breast 330kcal"_qs;
        d.training = u"Squat 10 10"_qs;
    });
    StillMotion still;
    start();
    root->resize(1400, 900);
    settle(200);

    // The week from the sidebar's first key round the window: no stop
    // without a name (the page's own scroll area was one).
    ovrin::test::named(window(), l10n().appNavWeek())->setFocus(Qt::TabFocusReason);
    for (const QString &name : tabbed(40))
        EXPECT_FALSE(name.isEmpty());

    // The pop-over of today: its check boxes, then its two cards.
    services().nav->setPopover(true);
    settle(300);
    ASSERT_TRUE(test::find<MenubarView>(window()));
    test::find<MenubarView>(window())->setFocus();
    const QStringList popover = tabbed(4);
    EXPECT_EQ(popover.mid(0, 2), (QStringList{l10n().menubarUncheck(u"Buy milk"_qs), l10n().menubarCheck(u"Call the dentist"_qs)}));
    EXPECT_TRUE(popover.value(2).startsWith(l10n().menubarTraining() + u", "_qs)) << popover.join('|').toStdString();
    EXPECT_TRUE(popover.value(3).startsWith(l10n().menubarFood() + u", "_qs)) << popover.join('|').toStdString();
    services().nav->setPopover(false);
    settle(300);

    // The comparison takes the reader to it, as a dialog named by its title.
    go(Screen::training);
    showCompare(page(), *services().store, today, today.addDays(-7), {});
    settle(300);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(focus);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), l10n().trainingCompareTitle());
    EXPECT_TRUE(dialog->state().focused);
    key(Qt::Key_Escape);
    settle(300);

    // The meal editor: each item's fields and its remove key, the add field, the card's keys.
    go(Screen::food);
    click(ovrin::test::named(page(), l10n().foodEditMeal(l10n().foodMealBreakfast())));
    settle(300);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(tabbed(5), (QStringList{l10n().foodItemCalories(u"chicken breast"_qs), l10n().foodDeleteItem(u"chicken breast"_qs),
                                      l10n().foodNewItem(), l10n().foodDeleteMeal(), l10n().foodDone()}));
    key(Qt::Key_Escape);
    settle(300);

    // The AI section: the looks, the provider, its fields, then the test.
    go(Screen::settings);
    ovrin::test::named(page(), l10n().settingsFaceSmile())->setFocus(Qt::TabFocusReason);
    QString current;
    for (const ProviderEntry &e : providerEntries(*services().settings))
        if (e.id == services().settings->provider)
            current = e.name;
    EXPECT_EQ(tabbed(9), (QStringList{l10n().settingsFaceWink(), l10n().settingsFaceWave(), l10n().settingsColorLavender(),
                                      l10n().settingsColorWhite(), l10n().settingsColorViolet(), current,
                                      l10n().settingsApiKey(), l10n().settingsModel(), l10n().settingsTestIt()}));
}

// The first run's "a few things about you": the form, then the keys beside it.
TEST_F(ScreenReader, TheBodyStepIsWalkedAsItReads)
{
    StillMotion still;
    start(u"en"_qs, true);
    root->resize(1400, 900);
    settle(300);
    for (const QString &next : {l10n().onboardingStart(), l10n().onboardingThese()}) {
        QWidget *key = ovrin::test::named(window(), next);
        ASSERT_TRUE(key) << next.toStdString();
        click(key);
        settle(400);
    }
    // The example step: its key writes the example down, then moves on.
    for (const QString &next : {l10n().onboardingWriteItDown(), l10n().onboardingGotIt()}) {
        ASSERT_TRUE(test::waitFor([&] {
            settle(20);
            return ovrin::test::named(window(), next);
        })) << next.toStdString();
        click(ovrin::test::named(window(), next));
    }
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window());
    ASSERT_TRUE(test::waitFor([&] {
        settle(20);
        return heard(root, {QAccessible::Button, l10n().goalsMale()});
    })) << shownNames(root).join('\n').toStdString();
    QWidget *skip = widgetOf(heard(root, {QAccessible::Button, l10n().onboardingSkip()}));
    ASSERT_TRUE(skip);
    skip->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(tabbed(10), (QStringList{l10n().goalsMale(), l10n().goalsFemale(), l10n().onboardingLess(l10n().goalsAge()),
                                       l10n().onboardingMore(l10n().goalsAge()), l10n().onboardingLess(l10n().goalsHeight()),
                                       l10n().onboardingMore(l10n().goalsHeight()), l10n().onboardingLess(l10n().goalsWeight()),
                                       l10n().onboardingMore(l10n().goalsWeight()), l10n().goalsNext(),
                                       l10n().goalsKnowMyNumbers()}));
}

} // namespace
