#pragma once

#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"
#include "onboarding_flow.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace ovrin {

class Entrance;
class TextLabel;
class Timer;
struct TextStyle;

// The colours of a journal area: the light fill and the text on it.
QColor kindFill(OnboardingKind kind);
QColor kindInk(OnboardingKind kind);

// A thin violet bar that blinks every half second after typed text.
class Caret : public QWidget
{
public:
    explicit Caret(double height, QWidget *parent = nullptr);
    bool lit() const { return on; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double tall;
    bool on = true;
    std::unique_ptr<Timer> blink;
};

// Moves its child up and down and turns it slightly, for ever; still under
// reduced motion. The child is painted, so it must be passive.
class Bob : public QWidget
{
public:
    Bob(QWidget *child, double rise, int periodMs, double phase, QWidget *parent = nullptr);
    // The eased lift 0 … 1 at `elapsedMs` into the motion.
    static double lift(double elapsedMs, int periodMs, double phase);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QPointer<QWidget> content;
    double rise;
    int period;
    double phase;
    Motion ticker;
    qint64 startMs = 0;
    QPixmap picture;
};

// Drops its child into place from above after `delayMs`.
Entrance *drop(QWidget *child, int delayMs);

// A rounded box with an ink border; violet with a white tick when checked.
class Check : public QWidget
{
public:
    explicit Check(bool checked, QWidget *parent = nullptr);
    void setChecked(bool checked);
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Animated<double> amount;
};

// A check box row: the box, then the label over a grey detail. The whole row
// is one check box for assistive tools.
class Tick : public Clickable
{
public:
    Tick(bool checked, const QString &label, const QString &detail, std::function<void()> onTap,
         QWidget *parent = nullptr);
    bool checked() const { return isChecked; }

protected:
    // Space, Return and Enter toggle it with any modifier and while held.
    void keyPressEvent(QKeyEvent *) override;

private:
    bool isChecked;
};

// A white card tilted by `tilt` degrees: the area's pill and the day, then
// the title and its detail.
QWidget *writtenCard(const WrittenExample &written, double tilt);

// A yellow pill on one line.
QWidget *badge(const QString &text);

// The two full-window layouts of the pages without a frame. From
// splitWidth: the heading column with the actions under it beside the body
// (mirrored: the heading on the right). Below it: one scrolling column with
// the actions fixed at the bottom.
inline constexpr double splitWidth = 880;
// The window's caption bar lies over the flow's top edge: every page keeps
// this much room above its content.
inline constexpr int captionRoom = 28;
QWidget *split(QWidget *heading, QWidget *body, const std::vector<QWidget *> &actions, bool mirrored);
QWidget *fill(QWidget *content, const std::vector<QWidget *> &actions);

} // namespace ovrin

namespace ovrin {

// A picture `size` wide and high, kept in proportion, optionally on a filled
// circle and cut to it. A null image leaves only the circle.
class Picture : public QWidget
{
public:
    Picture(const QImage &image, double size, std::optional<QColor> circle = std::nullopt, bool round = false,
            QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage image;
    double side;
    std::optional<QColor> circle;
    bool round;
};

// A label that wraps at its width and tells layouts its height for a width.
TextLabel *wrapped(const QString &text, const TextStyle &style);

} // namespace ovrin
