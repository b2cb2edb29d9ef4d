#pragma once

#include "kit/control_keys.h"
#include "kit/controls/step_kit.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace ovrin {

class AimStep;
class BigKey;
class BodyStep;
class GoalsDraft;
class Settings;
class TextLabel;
class TextLink;

// Two steps, body and aim, that work out the daily kcal and protein targets
// or take them typed. Nothing reaches the settings but through "Use these".
class GoalsPage : public QWidget
{
public:
    // Opens the page over `window` below its caption bar; `done` hears true once the
    // targets were saved, false when the page was left without saving.
    static GoalsPage *open(QWidget *window, Settings &settings, std::function<void(bool saved)> done);

    GoalsPage(Settings &settings, std::function<void(bool saved)> done, QWidget *parent = nullptr);
    ~GoalsPage() override;

    // The system's back request: leaves the page from the body step, and
    // goes back to the body step from the aim step.
    void back();
    bool onAimStep() const { return aimShown; }
    GoalsDraft &goalsDraft() { return *draft; }
    StepFrame *frame() const { return stepFrame; }
    BigKey *mainKey() const { return key; }
    TextLink *link() const { return textLink; }
    BodyStep *bodyStep() const { return bodyView; }
    AimStep *aimStep() const { return aimView; }
    TextLabel *failure() const { return failureText; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void showStep(bool aim);
    void useThese();
    void close(bool saved);

    Settings &settings;
    std::function<void(bool)> done;
    GoalsDraft *draft;
    bool aimShown = false;
    bool frameForAim = false; // the step the frame shown was built for
    bool shownExact = false;
    bool closed = false;
    QPointer<StepFrame> stepFrame;
    // What had the focus when the page opened: it has it back when the page goes.
    std::optional<FocusReturn> opener;
    BigKey *key = nullptr;
    TextLink *textLink = nullptr;
    BodyStep *bodyView = nullptr;
    AimStep *aimView = nullptr;
    TextLabel *failureText = nullptr;
};

} // namespace ovrin
