/*
 * One goals step that is built in one of two modes, chosen by draft.exact(): exact mode shows
 * number rows for daily kcal and protein, the other mode a grid of activity cards and a row of aim
 * cards. Both end with a GoalsCard summary. Every change to the draft reaches follow, which
 * updates values and selections in place, or defers a full rebuild through modeSwitch when the
 * mode differs from the one built. build records the mode in builtExact and replaces the kept
 * widget pointers, so follow only touches widgets of the current build.
 */
#include "pages/goals/aim_step.h"

#include "journal/grammar/body.h"
#include "kit/controls/step_kit.h"
#include "kit/palette.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/goals/goals_card.h"
#include "pages/goals/goals_draft.h"
#include "pages/goals/number_row.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ovrin {

namespace {

const QColor activityFill = palette::paleOrange;
const QColor orange = palette::orange;
// Its order matches the aims vector, so follow can compare aims[i] with allAims[i].
constexpr Aim allAims[] = {Aim::lose, Aim::keep, Aim::gain};

QString aimLabel(Aim aim)
{
    switch (aim) {
    case Aim::lose:
        return l10n().bodyAimLose();
    case Aim::keep:
        return l10n().bodyAimKeep();
    case Aim::gain:
        return l10n().bodyAimGain();
    }
    // Reached only for a value outside the three cases.
    return {};
}

} // namespace

AimStep::AimStep(GoalsDraft &d, QWidget *parent)
    : ContentColumn(parent), draft(d), modeSwitch(this, [this] {
          // Checked again when the deferred call runs, so a mode that has flipped back by then
          // causes no rebuild.
          if (draft.exact() != builtExact)
              build();
      })
{
    // A click beside the number fields takes their focus, which commits them.
    setFocusPolicy(Qt::ClickFocus);
    connect(&draft, &Notifier::changed, this, [this] { follow(); });
    build();
}

void AimStep::follow()
{
    if (draft.exact() != builtExact) {
        // A card's tap may be what switched the mode: rebuild once it is done.
        modeSwitch.ask();
        return;
    }
    const Body body = draft.body();
    if (builtExact) {
        kcal->setValue(draft.kcal());
        protein->setValue(draft.protein());
    } else {
        // Card i stands for activity level i, in the order of Body::activities() used in build.
        for (size_t i = 0; i < activities.size(); ++i)
            activities[i]->setSelected(body.activity() == int(i));
        for (size_t i = 0; i < aims.size(); ++i)
            aims[i]->setSelected(body.aim() == allAims[i]);
    }
    // The summary card is refreshed in both modes.
    goalsCard->refresh();
}

void AimStep::build()
{
    // The cards' and rows' callbacks capture this pointer to the draft rather than the step.
    GoalsDraft *d = &draft;
    builtExact = draft.exact();
    // Cleared before anything new is made, so no pointer is left to a widget from the previous
    // build.
    kcal = protein = nullptr;
    activities.clear();
    aims.clear();
    const Body body = draft.body();

    auto *fresh = new QWidget;
    auto *col = new QVBoxLayout(fresh);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    if (builtExact) {
        // Each row sets only its own number and passes nullopt for the other.
        kcal = new NumberRow(l10n().goalsKcalADay(), QStringLiteral("kcal"), draft.kcal(), 50,
                             [d](int v) { d->setNumbers(v, std::nullopt); });
        protein = new NumberRow(l10n().goalsProteinADay(), QStringLiteral("g"), draft.protein(), 5,
                                [d](int v) { d->setNumbers(std::nullopt, v); });
        col->addWidget(kcal);
        col->addSpacing(10);
        col->addWidget(protein);
    } else {
        auto *grid = new QWidget;
        auto *g = new QGridLayout(grid);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(10);
        const QList<Activity> levels = Body::activities();
        for (int i = 0; i < levels.size(); ++i) {
            auto *inner = new QWidget;
            auto *texts = new QVBoxLayout(inner);
            texts->setContentsMargins(0, 0, 0, 0);
            texts->setSpacing(2);
            // Two narrow columns at the smallest window: a longer label or
            // detail (German, Russian, Japanese) wraps rather than being cut.
            auto *label = new TextLabel(levels[i].label, t(15, 800));
            label->setOptions({.wrap = true});
            auto *detail = new TextLabel(levels[i].detail, t(12, 600, palette::muted));
            detail->setOptions({.wrap = true});
            texts->addWidget(label);
            texts->addWidget(detail);
            // A tap replaces the draft's body with a copy carrying this activity level; the
            // draft's change then reaches follow, which moves the selection.
            auto *card = new PickCard(body.activity() == i,
                                      [d, i] { d->setBody(d->body().copyWith({.activity = i})); }, inner,
                                      {activityFill, orange, 16, 0, QMarginsF(14, 10, 14, 10)});
            activities.push_back(card);
            // Two cards per row: i / 2 is the row and i % 2 the column, so level 3 sits in row 1,
            // column 1.
            g->addWidget(card, i / 2, i % 2);
        }
        col->addWidget(grid);
        col->addSpacing(14);
        col->addWidget(new TextLabel(l10n().goalsAimQuestion(), t(15, 800)));
        col->addSpacing(8);
        auto *row = new QWidget;
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(8);
        for (Aim aim : allAims) {
            auto *label = new TextLabel(aimLabel(aim), t(16, 800));
            // Aim labels stay on one line, shrinking to fit, at a fixed 24 px so the three cards
            // match; a stretch of 1 gives them equal widths.
            label->setOptions({.align = Qt::AlignCenter, .maxLines = 1, .wrap = false, .shrinkToFit = true});
            label->setFixedHeight(24);
            auto *card = new PickCard(body.aim() == aim, [d, aim] { d->setBody(d->body().copyWith({.aim = aim})); },
                                      label, {orange, palette::ink, 14, 0, QMarginsF(8, 10, 8, 10)});
            aims.push_back(card);
            r->addWidget(card, 1);
        }
        col->addWidget(row);
    }
    col->addSpacing(50);
    goalsCard = new GoalsCard(draft);
    col->addWidget(goalsCard);
    // The new content is put in only once it is fully built.
    setContent(fresh);
}

} // namespace ovrin
