// One-line texts on the food, training and week pages inside the real shell,
// with names far longer than their rows: what a label draws fits the label,
// ending in "…" where the text is cut, never cut through a glyph.
#include "kit/motion/motion.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "pages/food/food_view.h"
#include "pages/training/training_view.h"
#include "planner/week/week_view.h"
#include "shell/main_window.h"
#include "shell/page_area.h"
#include "support/page_test.h"
#include "support/widgets.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

// Runs the real shell with long food and training names in several languages and checks that every
// one-line label it lays out fits its width.
class OneLineFitTest : public test::PageTest
{
protected:
    // The day is fixed at 31 March 2026, 9:00, and animations follow the test clock instead of
    // real time.
    OneLineFitTest() : PageTest(QDateTime(QDate(2026, 3, 31), QTime(9, 0)))
    {
        AnimationDriver::instance().setClock(&clock);
        // Only the food, training and week pages are registered, the three this test opens.
        parts.pages[Screen::food] = [](ShellContext &c) { return new FoodView(c); };
        parts.pages[Screen::training] = [](ShellContext &c) { return new TrainingView(c); };
        parts.pages[Screen::week] = [](ShellContext &c) { return new WeekView(c); };
        settings->onboarded = true;
        Day &day = store.day(QDate(2026, 3, 31));
        // Japanese, German and English names, each far longer than a row, under Breakfast and
        // Lunch headings.
        day.food = u"Breakfast\n"
                   u"2 りんごとピーナッツバターのトーストと季節のフルーツヨーグルト添え 420kcal p12g c50g f18g\n"
                   u"Vollkornbrötchen mit Erdnussbutter, Apfelscheiben und Waldhonig 380kcal p10g c40g f16g\n"
                   u"Lunch\n"
                   u"1 bowl of slow-roasted sweet potato with black beans, avocado and lime crema 650kcal"_qs;
        day.training = u"Leg day\n"
                       u"ダンベルブルガリアンスプリットスクワット・ポーズ付き・テンポ三秒 3x8 20kg\n"
                       u"Einbeinige rumänische Kreuzheben mit Kurzhanteln und Pause 3x10 16kg\n"
                       u"Run 5km 28min"_qs;
        // The day was changed in place, so its week is announced by hand.
        store.changed(WeekId::of(day.date));
    }
    // The App is destroyed first, then the language and the animation clock are put back so later
    // tests start from English and real time.
    ~OneLineFitTest() override
    {
        app.reset();
        useLanguage(englishLanguage());
        AnimationDriver::instance().setClock(nullptr);
    }

    ShellSlots parts;
    std::unique_ptr<App> app;
};

TEST_F(OneLineFitTest, LongNamesEndInAnEllipsisWithinTheirLabel)
{
    const Screen screens[] = {Screen::food, Screen::training, Screen::week};
    const QSize sizes[] = {{900, 600}, {1600, 1000}};
    // 3 languages × 2 sizes × 3 screens gives 18 rounds, each with a freshly built App.
    for (const char *code : {"en", "de", "ja"})
        for (const QSize size : sizes)
            for (const Screen screen : screens) {
                SCOPED_TRACE(testing::Message() << code << " " << size.width() << " "
                                                << screenName(screen).toStdString());
                settings->language = QString::fromLatin1(code);
                nav.go(screen, QDate(2026, 3, 31));
                app = std::make_unique<App>(context, parts);
                app->resize(size);
                app->show();
                test::settleEvents(4);
                ASSERT_TRUE(app->shell());
                QWidget *page = app->shell()->pageArea()->page();
                ASSERT_TRUE(page);
                int cut = 0;
                for (TextLabel *label : test::childrenOf<TextLabel>(page)) {
                    const TextOptions &o = label->options();
                    // Hidden, wrapping, shrinking and empty labels are skipped, so only fixed
                    // one-line texts are measured.
                    if (!label->isVisibleTo(app.get()) || o.wrap || o.shrinkToFit || label->text().isEmpty())
                        continue;
                    // The room is the label's contents width; half a pixel is allowed for rounding
                    // in the measurement.
                    const double room = label->contentsRect().width();
                    const QStringList lines = textLines(label->text(), label->style(), room, o);
                    ASSERT_FALSE(lines.isEmpty());
                    EXPECT_LE(measureText(label->text(), label->style(), room, o).width(), room + 0.5)
                        << label->text().toStdString();
                    // A label counts as cut when its last laid-out line ends in "…" but its own
                    // text does not.
                    if (lines.last().endsWith(QChar(0x2026)) && !label->text().endsWith(QChar(0x2026)))
                        ++cut;
                }
                // At 900 the names are too long for the rows: some are shown cut.
                if (screen != Screen::week && size.width() == 900) {
                    EXPECT_GT(cut, 0);
                }
                // The App is dropped before the next round builds a new one with the next
                // language.
                app.reset();
            }
}

} // namespace
} // namespace ovrin
