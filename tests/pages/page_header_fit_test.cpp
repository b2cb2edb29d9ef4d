// Every page header inside the real shell, at the window's minimum size and at
// its default size, in languages with long and with wide texts: every button
// the header offers, its date and its texts must be on screen whole.
#include "kit/controls/page_header.h"
#include "kit/controls/pager.h"
#include "kit/fold.h"
#include "kit/motion/motion.h"
#include "kit/pictures/date_sticker.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "pages/food/food_view.h"
#include "pages/training/training_view.h"
#include "pages/trends/trends_view.h"
#include "planner/month/month_model.h"
#include "planner/month/month_view.h"
#include "planner/week/week_view.h"
#include "planner/year/year_stats.h"
#include "planner/year/year_view.h"
#include "shell/main_window.h"
#include "shell/page_area.h"
#include "support/page_test.h"
#include "support/widgets.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace ovrin {
namespace {

// The first ancestor (up to `top`) that cuts part of `w` away, by name; empty
// when the whole of `w` shows.
QString clipperOf(const QWidget *w, const QWidget *top)
{
    // Each ancestor is tested in turn: w's rectangle, mapped into that ancestor's coordinates,
    // must lie inside the ancestor's rectangle.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
        // The type's name from typeid is returned only to name the clipper in a failure message.
        if (!p->rect().contains(r))
            return QString::fromLatin1(typeid(*p).name());
        // top is tested before the loop stops, so being clipped by top itself also counts.
        if (p == top)
            break;
    }
    return {};
}

class PageHeaderFitTest : public test::PageTest
{
protected:
    // The same fixed day and 9:00 clock as the other shell tests; animations run on the test
    // clock.
    PageHeaderFitTest() : PageTest(QDateTime(QDate(2026, 3, 31), QTime(9, 0)))
    {
        AnimationDriver::instance().setClock(&clock);
        parts.pages[Screen::food] = [](ShellContext &c) { return new FoodView(c); };
        parts.pages[Screen::training] = [](ShellContext &c) { return new TrainingView(c); };
        parts.pages[Screen::trends] = [](ShellContext &c) { return new TrendsView(c); };
        parts.pages[Screen::week] = [](ShellContext &c) { return new WeekView(c); };
        // Month and year pages get the fixture's caches, which outlive every App built in the
        // loop.
        parts.pages[Screen::month] = [this](ShellContext &c) { return new MonthView(c, days); };
        parts.pages[Screen::year] = [this](ShellContext &c) { return new YearView(c, years); };
        settings->onboarded = true;
    }
    // The App goes first, then the language and the animation clock are put back for later tests.
    ~PageHeaderFitTest() override
    {
        app.reset();
        useLanguage(englishLanguage());
        AnimationDriver::instance().setClock(nullptr);
    }

    // A full day gives the header every row it can have; an empty one its
    // fallback title.
    void fill(bool full)
    {
        Day &day = store.day(QDate(2026, 3, 31));
        // The full day has three meals and a training with sets, a run and a duration; the empty
        // day clears both texts.
        day.food = full ? u"Breakfast\n2 eggs 160kcal p12g\nLunch\n1 mystery bowl\nDinner\npasta 2400kcal"_qs : QString();
        day.training = full ? u"Push\nBench press 3x8 60kg\nRun 30 min 5km\n45 min"_qs : QString();
        store.changed(WeekId::of(day.date));
    }

    // Four rounds of events let the shell and its page finish building and laying out.
    static void settle() { test::settleEvents(4); }

    DayParseCache days;
    YearStatsCache years;
    ShellSlots parts;
    std::unique_ptr<App> app;
};

TEST_F(PageHeaderFitTest, ButtonsDateAndTextsShowWholeAtTheMinimumAndTheDefaultSize)
{
    const struct
    {
        Screen screen;
        bool quick; // the pencil that opens the quick sheet
        bool date;
    } pages[] = {{Screen::food, true, true}, {Screen::training, true, true}, {Screen::trends, false, false},
                 {Screen::week, false, true}, {Screen::month, false, true},  {Screen::year, false, true}};
    // 900×600 is the minimum size and 1280×860 the default, as the heading names them.
    const QSize sizes[] = {{900, 600}, {1280, 860}};
    const char *languages[] = {"en", "de", "ja"};

    // 2 fillings × 3 languages × 2 sizes × 6 pages gives 72 rounds, each with a fresh App.
    for (const bool full : {true, false})
        for (const char *code : languages)
            for (const QSize size : sizes)
                for (const auto &page : pages) {
                    SCOPED_TRACE(testing::Message()
                                 << code << " " << size.width() << "x" << size.height() << " "
                                 << screenName(page.screen).toStdString() << (full ? " full day" : " empty day"));
                    fill(full);
                    settings->language = QString::fromLatin1(code);
                    nav.go(page.screen, QDate(2026, 3, 31));
                    app = std::make_unique<App>(context, parts);
                    app->resize(size);
                    app->show();
                    settle();
                    ASSERT_TRUE(app->shell());
                    // Confirms that the language set in the settings was taken up before the
                    // header is measured.
                    ASSERT_EQ(ovrin::language().code, QString::fromLatin1(code));
                    QWidget *shown = app->shell()->pageArea()->page();
                    ASSERT_TRUE(shown);
                    PageHeader *header = test::firstOf<PageHeader>(shown);
                    ASSERT_TRUE(header);
                    EXPECT_FALSE(compact(header)) << "900 wide is not compact";

                    Pager *pager = test::firstOf<Pager>(header);
                    ASSERT_TRUE(pager);
                    // The pager's previous, today and next buttons are required on every page.
                    std::vector<std::pair<const char *, QWidget *>> wanted{
                        {"previous", pager->previousButton()}, {"today", pager->todayButton()},
                        {"next", pager->nextButton()}};
                    if (page.quick)
                        wanted.emplace_back("pencil", test::firstOf<QuickButton>(header));
                    if (page.date)
                        wanted.emplace_back("date", test::firstOf<DateSticker>(header));
                    // Each wanted widget must exist, be shown, sit inside the header, have a size
                    // and be clipped by no ancestor up to the App.
                    for (const auto &[name, w] : wanted) {
                        SCOPED_TRACE(name);
                        ASSERT_TRUE(w);
                        EXPECT_TRUE(w->isVisibleTo(app.get()));
                        EXPECT_TRUE(header->isAncestorOf(w));
                        EXPECT_FALSE(w->size().isEmpty());
                        EXPECT_EQ(clipperOf(w, app.get()), QString()) << "cut off by a parent";
                    }
                    // Texts that neither shrink nor end in an ellipsis must fit their label.
                    for (QWidget *w : header->findChildren<QWidget *>()) {
                        auto *label = dynamic_cast<TextLabel *>(w);
                        if (!label || !label->isVisibleTo(app.get()) || label->options().shrinkToFit ||
                            label->options().ellipsis)
                            continue;
                        // The text is measured at the label's own width, with half a pixel allowed
                        // for rounding.
                        const QSizeF need =
                            measureText(label->text(), label->style(), label->width(), label->options());
                        EXPECT_LE(need.width(), label->width() + 0.5) << label->text().toStdString();
                        EXPECT_EQ(clipperOf(label, app.get()), QString()) << label->text().toStdString();
                    }
                    app.reset();
                }
}

} // namespace
} // namespace ovrin
