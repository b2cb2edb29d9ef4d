#pragma once

#include "kit/control_keys.h"
#include "kit/motion/motion.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

namespace ovrin {

class QuickBox;

// A damped spring pulled from 0 to 1, starting at rest.
struct Spring
{
    double mass = 1;
    double stiffness = 320;
    double damping = 27.90612835919738; // 0.78 of critical
    double at(double seconds) const;
    // Near enough to 1 and slow enough to stop.
    bool settled(double seconds) const;
};

// The note sheet over the whole window: a backdrop and the quick box,
// swinging up from below (or growing in, centred) on a spring. Escape, a tap
// on the backdrop or close() closes it once, after which onClose is called.
class NoteSheet : public QWidget
{
public:
    NoteSheet(QWidget *window, QuickBox *box, bool centred, std::function<void()> onClose);
    ~NoteSheet() override;
    void close();
    // Keys with Control that nothing in the sheet takes go on from `target`
    // as from the page that opened the sheet, so the window's shortcuts work
    // from inside it too (the sheet itself lies over the whole window).
    void setKeysTo(QWidget *target) { keysTo = target; }
    bool isClosing() const { return closing; }
    double value() const { return v; }
    QWidget *holder() const { return content; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    // Tab goes round the sheet's own controls, never into the page behind.
    bool focusNextPrevChild(bool next) override;

private:
    void place();
    void placeCover();
    void tick();
    void settle();
    void snapshot();
    void keysFrame();
    void endGrowth();
    void paintGrowth(QPainter &p);
    QRectF sheetRect() const;
    double sheetWidth() const;
    double room() const;

    QPointer<QuickBox> box;
    QPointer<QWidget> keysTo;
    QWidget *inner;
    QWidget *content;
    // Opaque, under the sheet where the card's face hides the page, so that
    // the card moving or growing does not paint the page there again.
    QPointer<QWidget> cover;
    QRegion covered; // what the cover covers, in the sheet
    bool centred;
    std::function<void()> onClose;
    Motion motion;
    FocusReturn opener; // the key it was opened with, which takes the focus back
    qint64 startMs = 0;
    double v = 0;
    double closingFrom = 1;
    bool closing = false;
    bool opening = true;
    QImage picture;
    // While a draft's keys grow in, the card moves on every frame: it is
    // drawn from a picture taken as they start (the card, and the keys at
    // their full height), its parts put where the frame has them.
    struct Growth
    {
        QImage card;
        QImage band;
        QImage keys;
        QPoint keysAt;            // the keys' row in the card
        int keysShown = 0;        // its height in the card's picture
        QSize size;               // the card's size in the picture
        QWidget *shown = nullptr; // draws the pictures over the content
        QObject *watch = nullptr; // ends the pictures at the first input into the card
    };
    std::optional<Growth> growth;
    bool growthSpent = false;
    QImage spare;
};

// Shows a page with the quick box's sheet over the window while open.
class QuickOverlay : public QWidget
{
public:
    // onClose: called once the sheet has closed; empty hides the overlay itself.
    QuickOverlay(QWidget *page, std::function<QuickBox *()> box, std::function<void()> onClose, bool centred,
                 QWidget *parent = nullptr);
    // Opens the sheet over the window; dismiss() takes it away at once.
    void open();
    void dismiss();
    bool isShowing() const { return bool(sheet); }
    NoteSheet *noteSheet() const { return sheet; }
    void setCentred(bool on) { centred = on; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *page;
    std::function<QuickBox *()> makeBox;
    std::function<void()> onClose;
    bool centred;
    QPointer<NoteSheet> sheet;
};

} // namespace ovrin
