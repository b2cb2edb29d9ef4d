#pragma once

#include "journal/store/stats.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace ovrin {

class Press;
class TextLabel;
class UpdateModal;

// How many of the carried rows are to-dos (a done parent's copy counts, a note does not).
int carryCount(const CarryOver &offer);
// The first three texts joined by " · ", and " …" when there are more.
QString carryPreview(const CarryOver &offer);

// The offer above an empty day's rows: how many were left unchecked on the
// day before, a preview, and the button that asks whether to move or copy.
class CarryBox : public QWidget
{
public:
    static constexpr int spaceBelow = 10;

    CarryBox(std::function<void()> onCarry, QWidget *parent = nullptr);
    void setOffer(const CarryOver &offer);
    const CarryOver &offer() const { return shown; }
    TextLabel *title() const { return heading; }
    TextLabel *preview() const { return line; }
    Press *button() const { return carry; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    void retext();
    CarryOver shown;
    TextLabel *heading;
    TextLabel *line;
    TextLabel *buttonLabel;
    Press *carry;
};

// The modal question: true to move, false to copy; none when dismissed. The
// answer comes after the dialog closed.
UpdateModal *askCarry(QWidget *context, const QDate &from, std::function<void(bool)> answer);

} // namespace ovrin
