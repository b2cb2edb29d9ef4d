/*
 * Builds the body step: two pick cards for sex and three stepper rows for age, height and weight,
 * each writing a changed Body back to the shared draft. The constructor builds once, then on every
 * draft notification calls later.ask(), whose callback is build(). Each build makes a fresh widget
 * tree and hands it to setContent, so the member pointers always name the rows now shown. Press
 * handlers read the draft at the moment of the press, and their setBody call raises the
 * notification that leads to the next build.
 */
#include "pages/goals/body_step.h"

#include "kit/controls/step_kit.h"
#include "kit/palette.h"
#include "kit/pictures/assets.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/goals/goals_draft.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

namespace ovrin {

namespace {

const QColor selectedFill = palette::orange;

// A picture scaled to fit its box, standing on the box's bottom.
class Picture : public QWidget
{
public:
    Picture(const QString &asset, QSize size) : image(assetFile(asset))
    {
        setFixedSize(size);
        // Clicks on the picture pass to the widget beneath it, so a tap on the picture reaches the
        // card that holds it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A missing asset paints nothing, but the widget keeps its fixed size, so the row layout
        // does not shift.
        if (image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Example: a 100x200 image in a 50x56 box scales to 28x56 and is drawn at x 11, y 0; a
        // 200x100 image scales to 50x25 and is drawn at x 0, y 31, so it stands on the bottom
        // edge.
        const QSizeF s = QSizeF(image.size()).scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF((width() - s.width()) / 2, height() - s.height(), s.width(), s.height()), image);
    }

private:
    QImage image;
};

// A 56-high row: the picture at the bottom left and a one-line label, cut with an ellipsis, taking
// the rest of the width; the PickCard gets the selected state and tap callback from the caller.
PickCard *sexCard(bool selected, const QString &label, const QString &asset, std::function<void()> onTap)
{
    auto *inner = new QWidget;
    inner->setFixedHeight(56);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new Picture(asset, QSize(50, 56)), 0, Qt::AlignBottom);
    auto *text = new TextLabel(label, t(17, 800));
    text->setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
    row->addWidget(text, 1, Qt::AlignVCenter);
    return new PickCard(selected, std::move(onTap), inner,
                        {selectedFill, palette::ink, 16, 0, QMarginsF(12, 2, 12, 2)});
}

} // namespace

BodyStep::BodyStep(GoalsDraft &d, QWidget *parent) : ContentColumn(parent), draft(d), later(this, [this] { build(); })
{
    // The key that changed the draft is still handling its click.
    connect(&draft, &Notifier::changed, this, [this] { later.ask(); });
    // The first build runs at once, so the step has content before any draft change.
    build();
}

void BodyStep::build()
{
    GoalsDraft *d = &draft;
    const Body body = draft.body();

    auto *fresh = new QWidget;
    auto *col = new QVBoxLayout(fresh);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *sexes = new QWidget;
    auto *sexRow = new QHBoxLayout(sexes);
    sexRow->setContentsMargins(0, 0, 0, 0);
    sexRow->setSpacing(10);
    // A tap copies the current body with only the sex changed; tapping the card already selected
    // still calls setBody, which notifies and rebuilds.
    male = sexCard(!body.female(), l10n().goalsMale(), QStringLiteral("assets/avatar/default.png"),
                   [d] { d->setBody(d->body().copyWith({.female = false})); });
    female = sexCard(body.female(), l10n().goalsFemale(), QStringLiteral("assets/avatar/default-f.png"),
                     [d] { d->setBody(d->body().copyWith({.female = true})); });
    sexRow->addWidget(male, 1);
    sexRow->addWidget(female, 1);
    col->addWidget(sexes);

    // A key is live only while a step that way stays within the bounds; a
    // stored value outside them can still be brought back in.
    const auto stepper = [d](const QString &label, int value, const QString &unit, int low, int high,
                             int (Body::*get)() const, std::function<Body(int)> with) {
        // Read the draft at the press: two presses can land before the rows are rebuilt.
        std::function<void()> less, more;
        if (low < value)
            less = [d, get, low, with] {
                const int v = (d->body().*get)();
                if (low < v)
                    d->setBody(with(v - 1));
            };
        // Example: a stored weight of 210 against maxWeight 200 gives no "more" handler but a live
        // "less", and one press stores 209.
        if (value < high)
            more = [d, get, high, with] {
                const int v = (d->body().*get)();
                // Example: two presses at height 219 before a rebuild: the first stores 220, the
                // second reads 220 and does nothing.
                if (v < high)
                    d->setBody(with(v + 1));
            };
        return new StepperRow(label, QString::number(value), unit, nullptr, less, more);
    };
    // The age unit is fetched with the age as its count, so its wording can follow the number.
    age = stepper(l10n().goalsAge(), body.age(), l10n().goalsYears(body.age()), minAge, maxAge, &Body::age,
                  [d](int v) { return d->body().copyWith({.age = v}); });
    heightStepper = stepper(l10n().goalsHeight(), body.height(), QStringLiteral("cm"), minHeight, maxHeight,
                            &Body::height, [d](int v) { return d->body().copyWith({.height = v}); });
    weight = stepper(l10n().goalsWeight(), body.weight(), QStringLiteral("kg"), minWeight, maxWeight, &Body::weight,
                     [d](int v) { return d->body().copyWith({.weight = v}); });
    col->addSpacing(12);
    col->addWidget(age);
    col->addSpacing(10);
    col->addWidget(heightStepper);
    col->addSpacing(10);
    col->addWidget(weight);
    setContent(fresh);
}

} // namespace ovrin
