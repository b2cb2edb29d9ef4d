#pragma once

#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"

#include <QDate>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <climits>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace ovrin {

class TextNote;
class TextLabel;
class Press;

// The quick box's two tabs: edit the day's text, or copy an earlier day.
enum class QuickTab { text, copy };

// One tab label with its underline; a tap on the inactive one switches.
class QuickMode : public Clickable
{
public:
    QuickMode(const QString &label, bool active, bool dot, std::function<void()> onTap, QWidget *parent = nullptr);
    void setActive(bool on);
    void setDot(bool on);
    bool active() const { return isActive; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void stateChanged() override { color.set(targetColor()); }
    void activate() override;

private:
    QColor targetColor() const;
    QString text;
    bool isActive;
    bool hasDot;
    Animated<QColor> color;
    Animated<double> underline;
};

// The dark card holding a day's note and the copy list of earlier days. The
// note is built once and kept while the copy tab shows, so its field keeps
// its text, selection and scroll position; the copy list is made anew on
// every visit.
class QuickBox : public QWidget
{
public:
    QuickBox(QuickTab tab, bool dirty, std::function<void(QuickTab)> onTab, TextNote *note,
             std::function<QWidget *()> copy, QWidget *parent = nullptr);
    void setTab(QuickTab tab);
    void setDirty(bool dirty);
    QuickTab tab() const { return current; }
    bool dirty() const { return isDirty; }
    QuickMode *mode(QuickTab t) const { return t == QuickTab::text ? editMode : copyMode; }
    TextNote *note() const { return noteView; }
    QWidget *copyView() const { return copyContent; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    // Keeps the box at most `room` high at `width` where it can: the note's
    // field gives up lines and scrolls within itself, so that its caret, its
    // keys and its help line all stay in view.
    void fitHeight(int width, int room);
    // The part of the box that the turned card's face covers entirely,
    // whatever its drop or corners: nothing behind it can show there. Two
    // upright rectangles: one short of the round corners' sides, one short
    // of their tops and bottoms.
    QRegion solidFace() const;
    // A part of the solid face that something beneath paints in the card's
    // colour, which the box then leaves alone; empty: the box paints it all.
    void setBareFace(const QRegion &r);
    // How many times the card's face was drawn (each size and colour once).
    int faceDraws() const { return facesDrawn; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRectF card() const;
    void drawFaceAhead();
    QRegion bare;
    QImage face;
    // Faces in a draft's colour, drawn while the box waits for its first key:
    // at its size, and at the size the draft's keys grow it to.
    struct Face
    {
        QImage image;
        QSize size;
        bool dirty = true;
    };
    std::vector<Face> ahead;
    QSize aheadFor; // the size both were drawn for
    int roomGiven = INT_MAX;
    QSize faceSize;
    bool faceDirty = false;
    static constexpr int faceRoom = 96; // taller than a draft's keys
    int facesDrawn = 0;
    QuickTab current;
    bool isDirty;
    std::function<void(QuickTab)> onTab;
    std::function<QWidget *()> copy;
    QuickMode *editMode;
    QuickMode *copyMode;
    TextNote *noteView;
    QPointer<QWidget> copyContent;
    QVBoxLayout *column;
};

// The pencil key of a page header, with a yellow dot while a draft is unsaved.
class QuickButton : public QWidget
{
public:
    QuickButton(std::function<void()> onTap, bool dirty, QWidget *parent = nullptr);
    void setDirty(bool dirty);
    bool dirty() const { return isDirty; }
    Press *press() const { return key; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    Press *key;
    QWidget *dot;
    bool isDirty;
};

// The pencil key for the side strip beside a display cut-out.
QWidget *quickAccessory(std::function<void()> onTap, bool dirty);

// Dims a widget and all it holds as an opacity of 1 - `strength` would over a
// plain `under` (the colour behind it), by painting that colour over them: a
// graphics effect would draw the widget again into a picture on every paint
// of any part of it, as the page behind a sheet is painted on each frame.
class Veil : public QWidget
{
public:
    Veil(QWidget *over, const QColor &under, double strength);
    void setStrength(double strength);
    double strength() const { return amount; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QColor under;
    double amount;
};

// Dims its child to 35 % and lets no pointer through while busy.
class Waiting : public QWidget
{
public:
    Waiting(bool busy, QWidget *child, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return isBusy; }
    double shownOpacity() const { return opacity.value(); }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *content;
    Veil *veil;
    Animated<double> opacity;
    bool isBusy;
};
Waiting *waiting(bool busy, QWidget *child);

// Three bouncing dots while a reply or a drawing is awaited.
class Thinking : public QWidget
{
public:
    explicit Thinking(QWidget *parent = nullptr);
    // How far dot i (0 … 2) is lifted at the animation value a (0 … 1).
    static double lift(double a, int i);
    QSize sizeHint() const override { return QSize(14 * 2 + 3 * 10 + 2 * 6, 14 * 2 + 10); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Motion ticker;
    qint64 startMs;
};

// One earlier day that can be copied into the shown day.
struct CopyChoice
{
    QDate date;
    QString title;
    QString detail;
    std::function<QString()> copy;
    std::vector<std::pair<QString, std::function<QString()>>> parts;
};

// The copy tab: earlier days newest first, each copied whole or piece by
// piece; the last copy's message replaces the help line.
class CopyBox : public QWidget
{
public:
    CopyBox(std::vector<CopyChoice> choices, const QString &help, const QString &empty, QWidget *parent = nullptr);
    const std::optional<QString> &message() const { return shown; }
    // The pressable rows and chips, in order (tests).
    std::vector<QWidget *> rows() const;

private:
    void run(const std::function<QString()> &action);
    std::vector<CopyChoice> choices;
    QString help;
    std::optional<QString> shown;
    TextLabel *line;
};

} // namespace ovrin
