// The greeting, the choice of areas and the demonstration of written sentences.
#include "onboarding_pages.h"
#include "onboarding_parts.h"

#include "kit/controls/press.h"
#include "kit/controls/step_kit.h"
#include "kit/pictures/assets.h"
#include "kit/pictures/sprite.h"
#include "kit/pictures/sticker.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace ovrin {

namespace {

// One tilt per written card in demoPage; the array's size also caps the shown cards at three.
constexpr double chipTilts[] = {-1.2, 1.0, -0.5};

// Returns an empty string for a value outside the three handled kinds.
QString kindWord(OnboardingKind k)
{
    switch (k) {
    case OnboardingKind::work: return l10n().onboardingWork();
    case OnboardingKind::train: return l10n().onboardingTrain();
    case OnboardingKind::eat: return l10n().onboardingEat();
    }
    return {};
}

// The mascot on its circle with the three area words floating around it.
class HelloPicture : public QWidget
{
public:
    // The mascot is set at (75, 70) with a 210 side, so its centre (180, 175) sits close to the
    // centre of the 240 circle that paintEvent draws at (60, 60).
    HelloPicture()
    {
        setFixedSize(360, 320);
        auto *mascot = new Sprite(QStringLiteral("ovrin"), 210, true, this);
        mascot->setGeometry(75, 70, 210, 210);
        // Words on the right are placed by their right edge, so that longer
        // words in other languages stay inside the picture.
        struct Word
        {
            OnboardingKind kind;
            QPoint at;
            bool right;
            int delay;
            int period;
            double phase;
        };
        // Staggered delays (200, 350, 500 ms), different periods and phases of 0, 1/3 and 2/3 keep
        // the three words from appearing and bobbing in step.
        const Word words[] = {{OnboardingKind::work, {6, 40}, false, 200, 1600, 0.0},
                              {OnboardingKind::eat, {320, 24}, true, 350, 1900, 1.0 / 3},
                              {OnboardingKind::train, {350, 232}, true, 500, 2200, 2.0 / 3}};
        for (const Word &w : words) {
            auto *label = new TextLabel(kindWord(w.kind), t(22, 800, kindInk(w.kind)));
            label->setOptions({Qt::AlignCenter, 1, false});
            auto *sticker = new Sticker(label);
            sticker->setFill(kindFill(w.kind));
            sticker->setRadius(16);
            sticker->setDrop(4);
            sticker->setPadding({16, 8, 16, 8});
            auto *bob = new Bob(sticker, 8, w.period, w.phase);
            Entrance *in = pop(bob, w.delay, this);
            // No layout places these entrances, so each is sized to its hint and moved by hand.
            in->resize(in->sizeHint());
            // A right-placed word has its right edge at at.x: a 100-wide sticker at x 320 starts
            // at 220. std::max(0, …) stops a word wider than at.x from going past the left edge.
            in->move(w.right ? QPoint(std::max(0, w.at.x() - in->width()), w.at.y()) : w.at);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::withAlpha(palette::white, 46));
        p.drawEllipse(QRectF(60, 60, 240, 240));
    }
};

// The card's checked state is read once from flow.picks(kind). A tap only calls
// flow.tapKind(kind), so the card shows the change only in a page built afterwards.
QWidget *pickCard(OnboardingFlow &flow, OnboardingKind kind, const QString &line, QColor fill)
{
    const bool on = flow.picks(kind);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new Sprite(kindName(kind), 56, on), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(wrapped(kindWord(kind), t(19, 800)));
    texts->addWidget(wrapped(line, t(14, 500, palette::muted)));
    row->addLayout(texts, 1);
    row->addWidget(new Check(on), 0, Qt::AlignVCenter);
    auto *card = new PickCard(on, [&flow, kind] { flow.tapKind(kind); }, content, PickCard::Look{fill, palette::ink});
    card->setAccessibleName(kindWord(kind));
    return card;
}

// The caret sits after the text, aligned to the bottom, so it stands at the end of the last line.
// The stretch keeps the text and caret together on the left.
QWidget *saidBubble(const DemoExample &example)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QImage face;
    // The face is read from the assets on each call. If it fails to load, Picture still draws its
    // lavender circle and skips the image.
    face.loadFromData(readAsset(QStringLiteral("assets/mascot/ovrin.png")));
    layout->addWidget(new Picture(face, 44, palette::lavender), 0, Qt::AlignTop);
    auto *said = new QWidget;
    auto *line = new QHBoxLayout(said);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    const TextStyle style = t(18, 700);
    auto *text = wrapped(example.text, style);
    line->addWidget(text, 0, Qt::AlignBottom);
    line->addWidget(new Caret(style.lineHeight()), 0, Qt::AlignBottom);
    line->addStretch(1);
    auto *bubble = new Sticker(said);
    bubble->setFill(palette::white);
    bubble->setRadius(18);
    bubble->setDrop(3);
    bubble->setPadding({14, 10, 14, 10});
    layout->addWidget(bubble, 1);
    return row;
}

// lit selects a yellow fill, and an unlit chip is white.
QWidget *chip(const QString &label, bool lit, std::function<void()> onTap)
{
    auto *text = new TextLabel(label, t(14, 800));
    text->setOptions({Qt::AlignCenter, 1, false});
    auto *press = new Press(text, std::move(onTap));
    press->setFill(lit ? palette::yellow : palette::white);
    press->setRadius(17);
    press->setDepth(3);
    press->setBoxHeight(36);
    press->setPadding({14, 0, 14, 0});
    press->setAccessibleName(label);
    return press;
}

} // namespace

// Below splitWidth the size is 50. Above it the size grows with width/19 inside 50..68: at width
// 1140 it is 60, and at 1400 (73.7) it is held at 68.
double helloTitleSize(double width)
{
    if (width < splitWidth)
        return 50;
    return std::clamp(width / 19, 50.0, 68.0);
}

QWidget *mainKey(const QString &label, std::function<void()> onTap, QWidget *icon)
{
    return new BigKey(label, std::move(onTap), palette::violet, palette::white, icon);
}

QWidget *link(const QString &label, std::function<void()> onTap)
{
    return new TextLink(label, std::move(onTap), palette::deepViolet, false, false);
}

// The object name lets the line be found among the page's children by name.
QWidget *errorLine(const QString &text)
{
    auto *l = wrapped(text, t(14, 700, palette::brown));
    l->setObjectName(QStringLiteral("onboardingError"));
    return l;
}

// The back key always calls flow.back(). A skip key exists only when page.skip is set, and it runs
// page.onSkip or, when that is empty, flow.next().
QWidget *framed(OnboardingFlow &flow, FramedPage page)
{
    StepFrame::Parts parts;
    parts.back = [&flow] { flow.back(); };
    parts.progress = flow.progress();
    if (page.skip)
        parts.skip = page.onSkip ? page.onSkip : std::function<void()>([&flow] { flow.next(); });
    parts.eyebrow = page.eyebrow;
    parts.title = page.title;
    parts.eyebrowColor = page.eyebrowColor;
    parts.lead = page.lead;
    parts.corner = page.corner;
    parts.body = page.body;
    parts.actions = page.actions;
    // captionRoom keeps the frame's top clear of the caption area, as split and fill also do.
    parts.safeTop = captionRoom;
    parts.bodyAtTop = page.bodyAtTop;
    return new StepFrame(std::move(parts));
}

QWidget *helloPage(const PageInput &in)
{
    OnboardingFlow &flow = in.flow;
    // Wide layouts use split with mirrored set, which reverses the row so the texts go on the
    // right and the picture on the left. Narrow layouts stack the picture above the texts, with
    // the keys under the scrolling content.
    const bool wide = in.width >= splitWidth;
    auto *texts = new QWidget;
    auto *col = new QVBoxLayout(texts);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    auto *title = wrapped(l10n().onboardingHelloTitle(),
                          t(helloTitleSize(in.width), 800, palette::white).withHeight(1.04).withSpacing(-1.2));
    title->setObjectName(QStringLiteral("helloTitle"));
    col->addWidget(title);
    col->addWidget(wrapped(l10n().onboardingHelloLead(), t(19, 500, palette::white).withHeight(1.4)));

    auto *start = new BigKey(l10n().onboardingStart(), [&flow] { flow.next(); }, palette::white, palette::ink);
    auto *have = new TextLink(l10n().onboardingHaveOvrin(), [&flow] { flow.haveAccount(); }, palette::white, true,
                              false);
    auto *picture = new QWidget;
    auto *pictureRow = new QHBoxLayout(picture);
    pictureRow->setContentsMargins(0, 0, 0, 0);
    pictureRow->addWidget(new HelloPicture, 0, Qt::AlignCenter);
    if (wide)
        return split(texts, picture, {start, have}, true);
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    stack->addWidget(picture);
    stack->addWidget(texts);
    return fill(content, {start, have});
}

QWidget *pickPage(const PageInput &in)
{
    OnboardingFlow &flow = in.flow;
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addWidget(pickCard(flow, OnboardingKind::work, l10n().onboardingWorkLine(), palette::paleViolet));
    col->addWidget(pickCard(flow, OnboardingKind::train, l10n().onboardingTrainLine(), palette::paleGreen));
    col->addWidget(pickCard(flow, OnboardingKind::eat, l10n().onboardingEatLine(), palette::paleOrange));
    col->addStretch(1);
    FramedPage page;
    page.eyebrow = l10n().onboardingPickEyebrow();
    page.title = l10n().onboardingPickTitle();
    page.lead = l10n().onboardingPickLead();
    page.body = body;
    // The corner shows the mascot the flow holds, or "ovrin" when it holds none.
    page.corner = new Sprite(flow.mascot().value_or(QStringLiteral("ovrin")), 72, true);
    page.actions = {mainKey(l10n().onboardingThese(), [&flow] { flow.next(); })};
    return framed(flow, std::move(page));
}

QWidget *demoPage(const PageInput &in)
{
    OnboardingFlow &flow = in.flow;
    // A today function in the services, when set, replaces the system date, so the examples can be
    // built for a given day.
    const std::vector<DemoExample> examples =
        demoExamples(flow.kinds(), flow.services().today ? flow.services().today() : QDate::currentDate());
    // A stored example index past the end of the list is clamped to the last example.
    const int chosen = std::min<int>(flow.example(), int(examples.size()) - 1);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    col->addWidget(saidBubble(examples[size_t(chosen)]));

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // No chip is lit before the sentence is written. Afterwards only the chip matching
    // flow.example() is lit; that index is unclamped, unlike chosen.
    for (int i = 0; i < int(examples.size()); ++i)
        chips->addWidget(chip(examples[size_t(i)].label, flow.written() && i == flow.example(),
                              [&flow, i] { flow.chooseExample(i); }));
    chips->addStretch(1);
    col->addLayout(chips);

    if (flow.written()) {
        const std::vector<WrittenExample> &out = examples[size_t(chosen)].out;
        // With animate set, the cards drop in at 80, 240 and 400 ms; otherwise they appear at
        // once.
        for (size_t i = 0; i < out.size() && i < std::size(chipTilts); ++i) {
            QWidget *card = writtenCard(out[i], chipTilts[i]);
            col->addWidget(in.animate ? drop(card, 80 + 160 * int(i)) : card);
        }
    }
    col->addStretch(1);

    auto *tick = new Tick(flow.samples(), l10n().onboardingSamples(), l10n().onboardingSamplesDetail(),
                          [&flow] { flow.flipSamples(); });
    // Before writing, the key calls writeOrNext() and carries a sparkle. Once written, it reads
    // "got it" and calls next().
    QWidget *key = flow.written()
                       ? mainKey(l10n().onboardingGotIt(), [&flow] { flow.next(); })
                       : mainKey(l10n().onboardingWriteItDown(), [&flow] { flow.writeOrNext(); }, new Sparkle(20));
    FramedPage page;
    page.eyebrow = l10n().onboardingDemoEyebrow();
    page.title = l10n().onboardingDemoTitle();
    page.lead = l10n().onboardingDemoLead();
    page.body = body;
    // No onSkip is given, so framed wires the skip key to flow.next().
    page.skip = true;
    page.actions = {tick, key};
    return framed(flow, std::move(page));
}

} // namespace ovrin
