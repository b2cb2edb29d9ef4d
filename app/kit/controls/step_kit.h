#pragma once

#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace ovrin {

class Press;
class TextLabel;
class Sprite;

// How a step page is laid out at a given width.
struct StepLayout
{
    bool wide;        // heading and body side by side
    double titleSize; // points of the title
};
StepLayout stepLayout(double width);

// Each side of `m` less `by`, never below 0.
QMarginsF lessInsets(const QMarginsF &m, double by);

// The progress segments of a step page: the current step three shares wide
// and violet, earlier ones ink, later ones white.
class StepDots : public QWidget
{
public:
    StepDots(int index, int count, QWidget *parent = nullptr);
    void setStep(int index, int count);
    int index() const { return current; }
    int count() const { return total; }
    // The segment rectangles for a row `width` wide.
    std::vector<QRectF> segments(double width) const;
    QSize sizeHint() const override { return QSize(60, 10); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int current;
    int total;
    Animated<double> at;
};

// The full-width main key of a step; without an action it is drawn disabled.
class BigKey : public QWidget
{
public:
    BigKey(const QString &label, std::function<void()> onTap, const QColor &fill, const QColor &textColor,
           QWidget *icon = nullptr, QWidget *parent = nullptr);
    Press *press() const { return key; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    Press *key;
};

// A link made of text only.
class TextLink : public Clickable
{
public:
    TextLink(const QString &label, std::function<void()> onTap, const QColor &color, bool underline, bool small,
             QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString text;
    QColor color;
    bool underline;
    bool small;
};

// A card the user picks; a thicker border for a coloured selection keeps
// the content where it was.
class PickCard : public Clickable
{
public:
    struct Look
    {
        QColor selectedFill;
        QColor selectedBorder;
        double radius = 18;
        double tilt = 0;
        QMarginsF padding{16, 16, 16, 16};
    };
    PickCard(bool selected, std::function<void()> onTap, QWidget *child, Look look, QWidget *parent = nullptr);
    void setSelected(bool on);
    bool selected() const { return isSelected; }
    double borderWidth() const;
    // The child's place inside the card as laid out now.
    QRectF contentRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void stateChanged() override { sink.set(pressed() ? 3 : 0); }
    bool event(QEvent *) override;
    QRectF focusFrame() const override;
    double focusRadius() const override { return std::max(2.0, look.radius - 5); }

private:
    QMarginsF inner() const;
    double turnRoom() const;
    void place();

    bool isSelected;
    QPointer<QWidget> content;
    Look look;
    Animated<double> sink;
};

// A value with minus and plus keys; a key without an action is grey and does nothing.
class StepperRow : public QWidget
{
public:
    StepperRow(const QString &label, const QString &value, const QString &unit, QWidget *valueView,
               std::function<void()> onLess, std::function<void()> onMore, QWidget *parent = nullptr);
    Press *lessKey() const { return less; }
    Press *moreKey() const { return more; }

private:
    Press *less;
    Press *more;
};

// The frame of a step page: a top bar with the back key, progress dots and
// an optional Skip link; the eyebrow, title, lead and corner mascot; the
// body; and the keys under the heading (wide) or at the bottom (narrow).
class StepFrame : public QWidget
{
public:
    struct Parts
    {
        std::function<void()> back;
        std::optional<std::pair<int, int>> progress; // index, count
        std::function<void()> skip;                  // empty: no Skip link
        QString eyebrow;
        QString title;
        QColor eyebrowColor;
        std::optional<QString> lead;
        Sprite *corner = nullptr;
        QWidget *body = nullptr;
        std::vector<QWidget *> actions;
        double safeTop = 0; // what lies over the frame's top edge (a caption bar)
        bool bodyAtTop = false; // wide: the body from the top, not centred
        bool wrapTabs = false;  // on top and holding the keyboard: Tab goes round
    };
    explicit StepFrame(Parts parts, QWidget *parent = nullptr);
    bool isWide() const { return wide; }
    StepDots *dots() const { return dotsView; }
    TextLabel *title() const { return titleLabel; }
    QWidget *skipLink() const { return skipView; }

protected:
    void resizeEvent(QResizeEvent *) override;
    bool focusNextPrevChild(bool next) override;

private:
    void arrange(bool wideLayout);
    // The parts that outlive every arrangement, the keys last.
    std::vector<QWidget *> pieces() const;
    QWidget *topBar(const QMarginsF &padding);

    Parts parts;
    bool wide = false;
    bool arranged = false;
    QWidget *stage = nullptr;
    QWidget *backKey = nullptr;
    StepDots *dotsView = nullptr;
    QWidget *skipView = nullptr;
    TextLabel *eyebrowLabel = nullptr;
    TextLabel *titleLabel = nullptr;
    TextLabel *leadLabel = nullptr;
    QWidget *cornerView = nullptr;
};

} // namespace ovrin
