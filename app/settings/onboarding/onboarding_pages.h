#pragma once

#include "kit/palette.h"
#include "onboarding_flow.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace ovrin {

class Sprite;

// What a page is built from: the flow, the width it is shown at, and whether
// its entrances play (only when the step or the shown example changed).
struct PageInput
{
    OnboardingFlow &flow;
    double width;
    bool animate;
};

// The violet behind the greeting.
inline const QColor helloBackground = palette::violet;
// The title size of the greeting at a width.
double helloTitleSize(double width);

QWidget *helloPage(const PageInput &in);
QWidget *pickPage(const PageInput &in);
QWidget *demoPage(const PageInput &in);
QWidget *bodyPage(const PageInput &in);
QWidget *aimPage(const PageInput &in);
QWidget *youPage(const PageInput &in);
QWidget *photoPage(const PageInput &in);
QWidget *accountPage(const PageInput &in);
QWidget *donePage(const PageInput &in);

// A step page in the step frame with the flow's back key and progress bars.
struct FramedPage
{
    QString eyebrow;
    QString title;
    std::optional<QString> lead;
    QWidget *body = nullptr;
    std::vector<QWidget *> actions;
    bool skip = false;
    std::function<void()> onSkip;
    Sprite *corner = nullptr;
    QColor eyebrowColor = palette::deepViolet;
    // The body starts at the top instead of being centred: what appears under
    // it then moves nothing above.
    bool bodyAtTop = false;
};
QWidget *framed(OnboardingFlow &flow, FramedPage page);

// The account page's main key, in the order of its tests.
QString accountKeyLabel(const OnboardingFlow &flow);

// What the selfie and photo steps say. A drawn sticker is promised only where
// the service is known to draw one; elsewhere the photo is used as it is.
struct PhotoTexts
{
    bool drawing = true; // the sparkle, the "to be drawn" sticker and the drawn samples show
    QString youLead;
    QString tip;
    QString photoTitle;
    QString photoLead;
    QString photoKey;
};
PhotoTexts photoTexts(const OnboardingFlow &flow);

// The full-width keys of the pages.
QWidget *mainKey(const QString &label, std::function<void()> onTap, QWidget *icon = nullptr);
QWidget *link(const QString &label, std::function<void()> onTap);
// The warning line under a step's content.
QWidget *errorLine(const QString &text);

} // namespace ovrin
