#pragma once

// Parts of the training page's head and empty state: the date tile, the sets
// and time pills, and the note of a day without exercises.

#include "kit/arranged_widget.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace ovrin {

class Veil;

class NumberEdit;
class Press;
struct ShellContext;
class Sticker;
class TextLabel;
class Toggle;

// The compact header's date tile. A plain calendar sticker stands in until
// the planner's day tile, which opens the day picker, can take its place.
QWidget *trainingDateTile(ShellContext &context, const QDate &date);

// "3 / 9 sets" on a white card.
QWidget *setsPill(int done, int total);

// How long the session took; a tap edits it. Confirming writes only a change.
class TimePill : public QWidget
{
public:
    TimePill(std::optional<qint64> minutes, bool own, std::function<void(std::optional<qint64>)> onSet,
             QWidget *parent = nullptr);
    bool editing() const { return isEditing; }
    NumberEdit *field() const { return edit; }
    Press *press() const { return key; }
    void startEdit();
    void finish();
    void cancel();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    std::optional<qint64> minutes;
    bool own;
    std::function<void(std::optional<qint64>)> onSet;
    bool isEditing = false;
    Press *key;
    NumberEdit *edit;
    TextLabel *unit;
};

// The dashed note of a day without exercises, with its rest switch; the
// switch is faded and ignores input while onRest is empty.
class EmptyNote : public ArrangedWidget
{
public:
    EmptyNote(const QString &text, bool rest, std::function<void(bool)> onRest, QWidget *parent = nullptr);
    Toggle *restSwitch() const { return toggle; }
    // None greys the switch out and leaves it deaf to the mouse.
    void setOnRest(std::function<void(bool)> onRest);
    bool restEnabled() const { return bool(onRest); }
    const QString &text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double arrange(int width, bool apply) const override;
    TextLabel *label;
    TextLabel *switchLabel;
    Toggle *toggle;
    QWidget *row;
    Veil *veil = nullptr;
    std::function<void(bool)> onRest;
};

} // namespace ovrin
