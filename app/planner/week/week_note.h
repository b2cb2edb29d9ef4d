#pragma once

#include "kit/text/note_field.h"
#include "kit/text/width_heights.h"
#include "planner/week/week_model.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

namespace ovrin {

class TextLabel;

// The sticky note of a week: a borderless field bound to Week.text. Made per
// week; the page calls refresh() on every rebuild so that text changed
// elsewhere shows up whenever the user is not typing in it.
class WeekNoteView : public QWidget
{
public:
    // How far the widget reaches above the note (its turn).
    static constexpr double topRoom = 6;

    WeekNoteView(Store &store, const WeekId &id, QWidget *parent = nullptr);
    const WeekId &week() const { return note.week(); }
    void refresh();
    NoteField *field() const { return editor; }
    bool composing() const { return preedit; }
    // How many chunks of the text the field has laid out.
    int layouts() const;
    // Draws the shared layer of the shapes now rather than in idle time; only
    // for a note wholly in view.
    void keepLayer();
    // The area of the shapes every note has painted, live or into a layer.
    static qint64 shapeArea();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *) override;
    void moveEvent(QMoveEvent *) override;

private:
    void edited();
    void revealCaret();
    void showText(const QString &text);
    // Shows text the journal's changed to, the caret and the undo steps where they
    // were among its words.
    void follow(const WeekNote::Shown &shown);
    void fit();
    int fieldHeight(int width) const;
    void retext();
    bool wholeInView() const;
    void watchScrolling();

    // The note's shapes with what lies beneath them, drawn in idle time once the
    // note has been painted live; shared by the notes of every week, which stand
    // in the same place, so a step's first frame copies them.
    QTimer layerLater;

    WeekNote note;
    TextLabel *title;
    NoteField *editor;
    QPointer<QScrollBar> scrollBar;
    bool preedit = false;
    bool setting = false;
    mutable WidthHeights measured;
};

} // namespace ovrin
