// The body and aim steps of the goals, framed as steps of the flow.
#include "onboarding_pages.h"

#include "kit/controls/step_kit.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "pages/goals/aim_step.h"
#include "pages/goals/body_step.h"
#include "pages/goals/goals_draft.h"

namespace ovrin {

QWidget *bodyPage(const PageInput &in)
{
    OnboardingFlow &flow = in.flow;
    FramedPage page;
    page.eyebrow = l10n().goalsFuelStep(1);
    page.eyebrowColor = palette::brown;
    page.title = l10n().goalsBodyTitle();
    page.lead = l10n().goalsBodyLead();
    page.body = new BodyStep(flow.draft());
    page.skip = true;
    // Skipping this step calls flow.skipGoals() instead of the flow.next() that framed() would
    // otherwise wire to the skip key.
    page.onSkip = [&flow] { flow.skipGoals(); };
    page.actions = {mainKey(l10n().goalsNext(), [&flow] { flow.next(); }),
                    link(l10n().goalsKnowMyNumbers(), [&flow] { flow.knowMyNumbers(); })};
    // Every lambda here captures flow by reference, so the flow must outlive the page widgets that
    // hold these callbacks.
    return framed(flow, std::move(page));
}

QWidget *aimPage(const PageInput &in)
{
    OnboardingFlow &flow = in.flow;
    // The title, lead and link text are fixed from this value when the page is built, so after
    // flipExact() they show the other mode only once the page is built again.
    const bool exact = flow.draft().exact();
    FramedPage page;
    page.eyebrow = l10n().goalsFuelStep(2);
    page.eyebrowColor = palette::brown;
    page.title = exact ? l10n().goalsExactTitle() : l10n().goalsMoveTitle();
    // Only exact mode has a lead; otherwise the optional stays empty and the frame gets no lead.
    if (exact)
        page.lead = l10n().goalsExactLead();
    page.body = new AimStep(flow.draft());
    page.skip = true;
    page.onSkip = [&flow] { flow.skipGoals(); };
    page.actions = {mainKey(l10n().goalsUseThese(), [&flow] { flow.next(); }),
                    link(exact ? l10n().goalsWorkItOut() : l10n().goalsAdvanced(), [&flow] { flow.flipExact(); })};
    return framed(flow, std::move(page));
}

} // namespace ovrin
