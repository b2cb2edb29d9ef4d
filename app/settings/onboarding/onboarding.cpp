#include "onboarding.h"

#include "kit/control_keys.h"

#include "onboarding_pages.h"

#include "journal/sync/sync.h"
#include "kit/control_keys.h"
#include "kit/pictures/sprite.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "pages/goals/goals_draft.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace ovrin {

// Stands over the new page while the step changes: the old page's picture
// fading out, the new one fading in as it slides from the right.
class Onboarding::Cover : public QWidget
{
public:
    Cover(QWidget *parent, QPixmap from, QPixmap to, const Motion &motion)
        : QWidget(parent), from(std::move(from)), to(std::move(to)), motion(motion)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double t = motion.value();
        QPainter p(this);
        p.setOpacity(1 - t);
        p.drawPixmap(0, 0, from);
        p.setOpacity(t);
        p.drawPixmap(QPointF(width() * 0.04 * (1 - t), 0), to);
    }

private:
    QPixmap from;
    QPixmap to;
    const Motion &motion;
};

namespace {

QColor backgroundOf(OnboardingStep step)
{
    return step == OnboardingStep::hello ? helloBackground : palette::paper;
}

// Lays a page out now, so that a picture of it taken before it was first
// shown looks as it will.
void activateLayouts(QWidget *w)
{
    if (w->layout())
        w->layout()->activate();
    for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        activateLayouts(child);
}

} // namespace

Onboarding::Onboarding(Settings &settings, OnboardingServices services, std::function<void(bool)> onDone,
                       Sync *sync, QWidget *parent)
    : QWidget(parent), state(std::make_unique<OnboardingFlow>(settings, std::move(services), std::move(onDone))),
      fade([this] {
          if (cover)
              cover->update();
          if (!fade.isRunning() && cover) {
              cover->deleteLater();
              cover = nullptr;
          }
      })
{
    // Holds the keys between its steps' keys, but is no stop for Tab: nothing shows it.
    setFocusPolicy(Qt::ClickFocus);
    preloadSprites();
    connect(state.get(), &Notifier::changed, this, [this] { rebuildSoon(); });
    // A sign-in finishing elsewhere changes the account page's texts.
    if (sync)
        connect(sync, &Notifier::changed, this, [this] { rebuildSoon(); });
    rebuild();
}

Onboarding::~Onboarding() = default;

void Onboarding::rebuildSoon()
{
    // Taps rebuild the page that holds the tapped key: let its handler end first.
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, this, [this] {
        if (pending)
            rebuild();
    });
}

void Onboarding::settle()
{
    if (pending)
        rebuild();
    if (fade.isRunning())
        fade.finish();
    if (cover) {
        delete cover;
        cover = nullptr;
    }
}

QWidget *Onboarding::build(bool animate)
{
    const PageInput in{*state, double(width()), animate};
    switch (state->step()) {
    case OnboardingStep::hello: return helloPage(in);
    case OnboardingStep::pick: return pickPage(in);
    case OnboardingStep::demo: return demoPage(in);
    case OnboardingStep::body: return bodyPage(in);
    case OnboardingStep::aim: return aimPage(in);
    case OnboardingStep::you: return youPage(in);
    case OnboardingStep::photo: return photoPage(in);
    case OnboardingStep::account: return accountPage(in);
    case OnboardingStep::done: return donePage(in);
    }
    return new QWidget;
}

void Onboarding::rebuild()
{
    pending = false;
    const OnboardingStep step = state->step();
    const bool changedStep = !shown || step != builtStep;
    const bool newExample = state->example() != builtExample || state->written() != builtWritten;
    QPixmap before;
    if (changedStep && shown && !reducedMotion() && isVisible())
        before = shown->grab();

    if (step == OnboardingStep::aim && !draftLink) {
        // The aim page's texts follow the draft's exact mode.
        draftLink = connect(&state->draft(), &Notifier::changed, this, [this] {
            if (state->step() == OnboardingStep::aim && state->draft().exact() != builtExact)
                rebuildSoon();
        });
    }
    // A tap rebuilds the page under the key that was pressed: the focus
    // goes to the same place on the new page, never on to whatever follows.
    int focusedStop = -1;
    if (shown && !changedStep) {
        const std::vector<QWidget *> stops = tabStopsWithin(shown, true);
        const auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
        if (at != stops.end())
            focusedStop = int(at - stops.begin());
    }
    QWidget *page = build(changedStep || newExample);
    page->setAutoFillBackground(true);
    QPalette colours = page->palette();
    colours.setColor(QPalette::Window, backgroundOf(step));
    page->setPalette(colours);
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    if (shown) {
        shown->hide();
        shown->deleteLater();
    }
    shown = page;
    builtStep = step;
    builtExample = state->example();
    builtWritten = state->written();
    builtWide = width() >= 880;
    if (step == OnboardingStep::aim)
        builtExact = state->draft().exact();
    update();

    if (cover) {
        delete cover;
        cover = nullptr;
    }
    if (!before.isNull()) {
        activateLayouts(page);
        cover = new Cover(this, before, page->grab(), fade);
        cover->setGeometry(rect());
        cover->show();
        cover->raise();
        fade.start(changeMs, QEasingCurve(QEasingCurve::OutCubic));
    }
    if (changedStep) {
        page->setFocus();
    } else if (focusedStop >= 0) {
        activateLayouts(page);
        const std::vector<QWidget *> stops = tabStopsWithin(page, true);
        if (!stops.empty())
            focusInView(stops[size_t(std::min<int>(focusedStop, int(stops.size()) - 1))], Qt::OtherFocusReason);
    }
}

bool Onboarding::focusNextPrevChild(bool next)
{
    // The steps are built out of order (the keys before the frame around
    // them): Tab goes by what the page shows, top to bottom.
    return (shown && cycleFocusWithin(shown, next, TabWalk{.byPlace = true, .wrap = false}))
           || QWidget::focusNextPrevChild(next);
}

void Onboarding::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), backgroundOf(builtStep));
}

void Onboarding::resizeEvent(QResizeEvent *)
{
    if (shown)
        shown->setGeometry(rect());
    if (cover)
        cover->setGeometry(rect());
    // The greeting's title follows the width; both unframed pages change
    // layout at the split width.
    const bool wide = width() >= 880;
    const OnboardingStep step = state->step();
    if ((step == OnboardingStep::hello || step == OnboardingStep::done) && wide != builtWide)
        rebuildSoon();
    else if (step == OnboardingStep::hello && shown)
        if (auto *title = shown->findChild<QWidget *>(QStringLiteral("helloTitle")))
            if (auto *label = qobject_cast<TextLabel *>(title))
                label->setStyle(label->style().withSize(helloTitleSize(width())));
}

void Onboarding::keyPressEvent(QKeyEvent *e)
{
    // The platform's back request walks back through the steps, never out.
    if (e->key() == Qt::Key_Back || e->key() == Qt::Key_Escape
        || (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier)) {
        state->back();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Onboarding::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        rebuildSoon();
    QWidget::changeEvent(e);
}

} // namespace ovrin
