#pragma once

#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"
#include "kit/palette.h"
#include "kit/text/note_field.h"
#include "kit/text/highlight.h"
#include "kit/text/width_heights.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace ovrin {

class HighlightController;
class TextLabel;

// What the large editor does with a key.
enum class LargeNoteKey { pass, save, swallow, close };
// Ctrl or Meta with the main Enter saves when there is something to save and
// never inserts a line break; Escape closes; nothing while an input method
// composes or on key release.
LargeNoteKey largeNoteKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool composing, bool canSave);

// Whether a large note editor opened from a compact window is showing; the
// note sheet hides its box meanwhile.
bool noteEnlarged();
Notifier &noteEnlargedNotifier();
// Whether a large note editor lies over the window of `w`.
bool largeNoteOver(const QWidget *w);

// The dark field of a note, coloured by the controller's grammar. It grows
// with its text from `minLines` lines; `corner` sits in its top-right corner.
class NoteArea : public QWidget
{
public:
    NoteArea(HighlightController *controller, int minLines, const QString &hint,
             std::function<void(const QString &)> onChanged, QWidget *corner, QWidget *parent = nullptr);
    NoteField *field() const { return edit; }
    HighlightController *controller() const { return model; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    // The height the whole text needs at a width, whatever the cap.
    int naturalHeight(int w) const;
    // At most this high (never below minHeight()); the field then scrolls
    // within itself, keeping its caret in view. QWIDGETSIZE_MAX: no cap.
    void setHeightCap(int cap);
    int heightCap() const { return cap; }
    int minHeight() const;
    // Heights beyond this are not asked for. QWIDGETSIZE_MAX: no limit.
    void setMeasureLimit(int limit);
    // How many chunks of the text the field has laid out.
    int layouts() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void place();
    // The text changed: the height is measured again.
    void refit();
    double fieldHeight(double width) const;

    mutable WidthHeights measured;

    QPointer<HighlightController> model;
    NoteField *edit;
    QPointer<QWidget> corner;
    int minLines;
    int cap = QWIDGETSIZE_MAX;
    int limit = QWIDGETSIZE_MAX;
    std::function<void(const QString &)> changed;
    Animated<double> ring;
    bool syncing = false;
};

// The small square button in a note's corner.
class CornerButton : public Clickable
{
public:
    CornerButton(const QString &iconPath, const QString &tooltip, std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(28, 28); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString path;
};

// The hint line under a note.
TextLabel *noteHint(const QString &text, const QColor &color = palette::keyText);
// The yellow save key with its shortcut cap.
QWidget *smallButton(const QString &label, std::function<void()> onTap, const QString &shortcut);
// The outlined undo arrow that discards a draft.
QWidget *undoButton(std::function<void()> onTap);
// A row only as wide as its child.
QWidget *hug(QWidget *child);

// A note: the field, the save and discard keys while a draft is pending,
// and a help line. Its corner button enlarges it into the large editor.
class LargeNote;
class TextNote : public QWidget
{
public:
    struct Parts
    {
        HighlightController *controller = nullptr;
        bool pending = false;
        std::function<bool()> canSave;
        std::function<void(const QString &)> onChanged;
        std::function<void()> onSave;
        std::function<void()> onDiscard;
        QString saveLabel;
        QString hint;
        QString help;
        // What the text is (the day's food, its training): the field's name
        // for a reader, in the sheet and in the large editor.
        QString title;
    };
    explicit TextNote(Parts parts, QWidget *parent = nullptr);
    void setPending(bool pending);
    bool pending() const { return parts.pending; }
    NoteArea *area() const { return noteArea; }
    const Parts &fields() const { return parts; }
    // The row of a draft's keys, and whether it is growing in.
    QWidget *keysRow() const { return keys; }
    bool keysGrowing() const { return keysHeight.isRunning() && keysHeight.target() > keysHeight.value(); }
    // Called on each frame of the keys' motion, before the layouts above
    // are settled (which the callee may do itself).
    void setOnKeysFrame(std::function<void()> f) { onKeysFrame = std::move(f); }
    // Opens the large editor over the window.
    LargeNote *enlarge();

private:
    void fillKeys(QWidget *slot, bool show, const std::function<void()> &onSave);
    Parts parts;
    NoteArea *noteArea;
    QWidget *keys;
    Animated<double> keysHeight;
    std::function<void()> onKeysFrame;
};

// The large editor over the whole window, sharing the note's controller.
class LargeNote : public QWidget
{
public:
    LargeNote(TextNote *note, bool compact, QWidget *window);
    ~LargeNote() override;
    NoteArea *area() const { return noteArea; }
    bool isCompact() const { return compactWindow; }
    void close();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void place();
    void refreshKeys();

    QPointer<TextNote> note;
    bool compactWindow;
    QWidget *card;
    // Opaque where the card's fill is: in the card, and on the window under the editor.
    QWidget *inside;
    QPointer<QWidget> shield;
    NoteArea *noteArea;
    QWidget *keys;
    bool keysShown = false;
    bool closing = false;
};

} // namespace ovrin
