#pragma once
// The small parts every section of the settings page is built from: the two
// text styles, the labelled row, the section card and the badge.
#include "kit/arranged_widget.h"
#include "kit/text/text_style.h"

#include <QPointer>
#include <QWidget>
#include <initializer_list>

class QVBoxLayout;

namespace ovrin {

class Sticker;

TextStyle settingsH2();   // section headings
TextStyle settingsBody(); // row labels

// A label on the left and a control on the right when the row is wide enough,
// else the control wraps below the label.
class SettingsRow : public ArrangedWidget
{
public:
    static constexpr int wideAt = 520;
    static constexpr int gap = 12;
    static constexpr int wrapGap = 10;
    static constexpr int minHeight = 36;

    SettingsRow(QWidget *label, QWidget *control, QWidget *parent = nullptr);
    QWidget *label() const { return left; }
    QWidget *control() const { return right; }
    bool wideFor(int width) const { return width >= wideAt; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    double arrange(int width, bool apply) const override;
    QPointer<QWidget> left;
    QPointer<QWidget> right;
};

// A white ink card that stacks its children, 16 apart.
class SettingsPanel : public ArrangedWidget
{
public:
    static constexpr int spacing = 16;

    explicit SettingsPanel(std::initializer_list<QWidget *> children = {}, QWidget *parent = nullptr);
    void add(QWidget *child);
    // Inserts before the child at index (appends when out of range).
    void insert(int index, QWidget *child);
    QWidget *body() const { return column; }
    Sticker *card() const { return sticker; }

    QSize sizeHint() const override;

private:
    double arrange(int width, bool apply) const override;
    QWidget *column;
    QVBoxLayout *stack;
    Sticker *sticker;
};

// Bold text on a pill of the fill colour.
class SettingsBadge : public QWidget
{
public:
    SettingsBadge(const QString &text, const QColor &fill, const QColor &textColor, QWidget *parent = nullptr);
    void set(const QString &text, const QColor &fill, const QColor &textColor);
    const QString &text() const { return label; }
    const QColor &fill() const { return fillColor; }
    const QColor &textColor() const { return ink; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TextStyle style() const;
    QString label;
    QColor fillColor;
    QColor ink;
};

} // namespace ovrin
