#pragma once

// What the update dialog and the release notes share: the column they build
// on the kit's modal card, the notes box, the progress bar and the row of
// buttons.

#include "kit/motion/motion.h"
#include "kit/sheets/update_modal.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace ovrin {

class Press;
class Sticker;

// A card's content as one column, built anew whenever what it shows changes
// and when the language changes.
class DialogColumn : public QWidget
{
public:
    explicit DialogColumn(QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    virtual void rebuild() = 0;
    // The column with the old content taken out, ready for the new.
    QVBoxLayout *emptied();
    void changeEvent(QEvent *e) override;
};

// One line of a notes text as it is shown.
struct NoteLine
{
    enum class Kind { heading, bullet, text };
    Kind kind;
    QString text;
    bool operator==(const NoteLine &) const = default;
};
// Lines without their trailing white space, empty ones dropped; "#" lines are
// headings without their signs, "- " and "* " lines bullets without the mark.
std::vector<NoteLine> noteLines(const QString &text);

// A notes text on paper; it scrolls when it is taller than `maxHeight`.
class UpdateNotes : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateNotes(const QString &text, std::optional<int> maxHeight = std::nullopt, QWidget *parent = nullptr);

    const std::vector<NoteLine> &lines() const { return shown; }
    QScrollArea *scrollArea() const { return scroller; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    std::vector<NoteLine> shown;
    std::optional<int> most;
    QScrollArea *scroller;
    QWidget *column;
};

// The progress bar: a share from 0 to 1, or a moving stripe while nothing is known.
class UpdateBar : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateBar(std::optional<double> value = std::nullopt, QWidget *parent = nullptr);
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return shown; }

    QSize sizeHint() const override { return {200, 10}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    std::optional<double> shown;
    Motion sweep;
};

// Buttons aligned to the right, wrapping onto more rows when they do not fit.
class ButtonRow : public QWidget
{
    Q_OBJECT
public:
    explicit ButtonRow(const std::vector<Press *> &buttons, QWidget *parent = nullptr);
    const std::vector<Press *> &buttons() const { return items; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    // The buttons' places at `width`; returns the height they take.
    int arrange(int width, bool move);
    std::vector<Press *> items;
};

class TextLabel;
struct TextStyle;
// A label whose text wraps at its width.
TextLabel *wrappedText(const QString &text, const TextStyle &style);

} // namespace ovrin
