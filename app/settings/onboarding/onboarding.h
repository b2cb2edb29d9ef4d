#pragma once

#include "kit/motion/motion.h"
#include "onboarding_flow.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace ovrin {

class Sync;

// The first-run flow's screen: the page of the current step, rebuilt after
// each change of the flow, with a short slide and fade between steps.
class Onboarding : public QWidget
{
public:
    Onboarding(Settings &settings, OnboardingServices services, std::function<void(bool ownAi)> onDone,
               Sync *sync = nullptr, QWidget *parent = nullptr);
    ~Onboarding() override;

    OnboardingFlow &flow() { return *state; }
    QWidget *page() const { return shown; }
    bool changing() const { return fade.isRunning(); }
    // Builds a pending page now rather than on the next turn of the event loop.
    void settle();

    static constexpr int changeMs = 220;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void changeEvent(QEvent *) override;
    bool focusNextPrevChild(bool next) override;

private:
    class Cover;
    void rebuildSoon();
    void rebuild();
    QWidget *build(bool animate);

    std::unique_ptr<OnboardingFlow> state;
    QPointer<QWidget> shown;
    Cover *cover = nullptr;
    Motion fade;
    bool pending = false;
    OnboardingStep builtStep = OnboardingStep::hello;
    int builtExample = -1;
    bool builtWritten = false;
    bool builtWide = false;
    bool builtExact = false;
    QMetaObject::Connection draftLink;
};

} // namespace ovrin
