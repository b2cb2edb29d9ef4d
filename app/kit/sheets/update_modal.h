#pragma once

#include <QWidget>

namespace ovrin {

class Sticker;

// A card over the whole window of `context` with ink at 30 % behind it; a
// click outside the card or Escape closes it. It deletes itself once closed.
class UpdateModal : public QWidget
{
    Q_OBJECT
public:
    // `width` is the card's most; `margin` is kept free on both sides.
    UpdateModal(QWidget *context, QWidget *content, int width, int margin = 0);

    Sticker *card() const { return sticker; }
    QWidget *content() const { return body; }
    void dismiss();
    bool closing() const { return isClosing; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void place();

    Sticker *sticker;
    QWidget *body;
    int mostWidth;
    int sideMargin;
    bool isClosing = false;
};

} // namespace ovrin
