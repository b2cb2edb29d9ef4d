#include "pages/goals/goals_page.h"

#include "journal/settings/settings.h"
#include "kit/control_keys.h"
#include "kit/controls/step_kit.h"
#include "kit/palette.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/goals/aim_step.h"
#include "pages/goals/body_step.h"
#include "pages/goals/goals_draft.h"
#include "shell/caption_bar.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <exception>

namespace ovrin {

namespace {

const QColor brown = palette::brown;
const QColor linkColor = palette::deepViolet;
const QColor failureColor = palette::red;

// The window's caption bar keeps its strip at the top: the page starts below
// it, so minimise, maximise and close stay within reach.
QRect belowCaption(const QWidget *window)
{
    return window->rect().adjusted(0, CaptionBar::height, 0, 0);
}

} // namespace

GoalsPage *GoalsPage::open(QWidget *window, Settings &settings, std::function<void(bool)> done)
{
    QWidget *host = window->window();
    auto *page = new GoalsPage(settings, std::move(done), host);
    page->opener.emplace(QApplication::focusWidget());
    host->installEventFilter(page);
    page->setGeometry(belowCaption(host));
    page->show();
    page->raise();
    page->setFocus();
    return page;
}

GoalsPage::GoalsPage(Settings &s, std::function<void(bool)> d, QWidget *parent)
    : QWidget(parent), settings(s), done(std::move(d)), draft(new GoalsDraft(s, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    // The frame changes only with the step and the mode; the steps follow
    // every other change of the draft themselves.
    connect(draft, &Notifier::changed, this, [this] {
        if (aimShown && draft->exact() != shownExact)
            QMetaObject::invokeMethod(this, [this] { showStep(aimShown); }, Qt::QueuedConnection);
    });
    showStep(false);
}

GoalsPage::~GoalsPage() = default;

void GoalsPage::showStep(bool aim)
{
    if (closed)
        return;
    aimShown = aim;
    shownExact = draft->exact();
    const bool exact = shownExact;
    failureText = new TextLabel({}, t(13, 700, failureColor));
    failureText->hide();

    StepFrame::Parts parts;
    parts.wrapTabs = true;
    parts.back = [this] { back(); };
    parts.eyebrow = l10n().goalsFuelStep(aim ? 2 : 1);
    parts.eyebrowColor = brown;
    if (!aim) {
        parts.title = l10n().goalsBodyTitle();
        parts.lead = l10n().goalsBodyLead();
        bodyView = new BodyStep(*draft);
        aimView = nullptr;
        parts.body = bodyView;
        // The frame that holds the key is replaced: step on once the click is done.
        key = new BigKey(
            l10n().goalsNext(),
            [this] { QMetaObject::invokeMethod(this, [this] { showStep(true); }, Qt::QueuedConnection); },
            palette::violet, palette::white);
        textLink = new TextLink(
            l10n().goalsKnowMyNumbers(),
            [this] {
                draft->setExact(true);
                QMetaObject::invokeMethod(this, [this] { showStep(true); }, Qt::QueuedConnection);
            },
            linkColor, false, false);
    } else {
        parts.title = exact ? l10n().goalsExactTitle() : l10n().goalsMoveTitle();
        if (exact)
            parts.lead = l10n().goalsExactLead();
        aimView = new AimStep(*draft);
        bodyView = nullptr;
        parts.body = aimView;
        key = new BigKey(l10n().goalsUseThese(), [this] { useThese(); }, palette::violet, palette::white);
        textLink = new TextLink(exact ? l10n().goalsWorkItOut() : l10n().goalsAdvanced(),
                                [this] { draft->setExact(!draft->exact()); }, linkColor, false, false);
    }
    parts.actions = {key, textLink, failureText};

    const bool sameStep = stepFrame && aim == frameForAim;
    QPointer<StepFrame> old = stepFrame;
    stepFrame = new StepFrame(std::move(parts), this);
    frameForAim = aim;
    stepFrame->setGeometry(rect());
    stepFrame->show();
    if (old) {
        // The same step in the other mode keeps the focus where it stood; another
        // step starts with the page holding it, as a page opened afresh does.
        QWidget *focus = QApplication::focusWidget();
        if (!(sameStep && carryFocus(old, stepFrame)) && focus && old->isAncestorOf(focus))
            setFocus(Qt::OtherFocusReason);
        old->hide();
        old->deleteLater();
    }
}

void GoalsPage::back()
{
    if (aimShown)
        QMetaObject::invokeMethod(this, [this] { showStep(false); }, Qt::QueuedConnection);
    else
        close(false);
}

void GoalsPage::useThese()
{
    try {
        draft->save(settings);
    } catch (const std::exception &e) {
        // The page stays, with the choices, so nothing is lost; the next
        // press tries again.
        qWarning("goals: %s", e.what());
        failureText->setText(l10n().goalsSaveFailed());
        failureText->show();
        return;
    }
    close(true);
}

void GoalsPage::close(bool saved)
{
    if (closed)
        return;
    closed = true;
    // The page that opened it takes the keyboard back where it left it, in view.
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus)) && opener)
        opener->restore();
    hide();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    const auto callback = std::move(done);
    deleteLater();
    if (callback)
        callback(saved);
}

void GoalsPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette::paper);
}

void GoalsPage::resizeEvent(QResizeEvent *)
{
    if (stepFrame)
        stepFrame->setGeometry(rect());
}

void GoalsPage::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
        back();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool GoalsPage::focusNextPrevChild(bool next)
{
    // The page covers the window's pages: Tab goes round its own controls
    // only. A control of it hidden with the focus (a step built anew) leaves
    // the focus with the page, never on what lies beneath.
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus)) && !focus->isVisible()) {
        // Closing without what opened it: the window gives the keys to what had them last.
        if (!isVisible())
            focus->clearFocus();
        else
            setFocus(Qt::OtherFocusReason);
        return true;
    }
    return cycleFocusWithin(this, next) || QWidget::focusNextPrevChild(next);
}

bool GoalsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(belowCaption(parentWidget()));
    return QWidget::eventFilter(watched, event);
}

} // namespace ovrin
