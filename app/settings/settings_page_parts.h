#pragma once
// Controls the settings page's sections share: text buttons, the boxed text
// field, the goal number field and the language picker.
#include "kit/motion/motion.h"
#include "kit/text/text_style.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace ovrin {

class Press;
class TextLabel;

// A rounded ink key around `child`: the big key's measures when `large`, else the small ones.
Press *settingsKey(QWidget *child, std::function<void()> onTap, const QColor &fill, bool large = false);
// A rounded ink button with a bold label.
Press *settingsButton(const QString &text, std::function<void()> onTap, const QColor &fill = palette::white,
                      bool large = false);
// A label whose height follows its width inside Qt layouts.
TextLabel *settingsText(const QString &text, const TextStyle &style);
// Widgets side by side (or stacked), `spacing` apart, without margins.
QHBoxLayout *settingsLine(QWidget *owner, int spacing);
QVBoxLayout *settingsStack(QWidget *owner, int spacing);

// A white ink box around a frameless line edit; a yellow ring shows focus,
// growing in over `ringMs` (0: at once).
class FieldBox : public QWidget
{
public:
    static constexpr double ringWidth = 3;

    FieldBox(double height, double radius, int ringMs = 0, QWidget *parent = nullptr);
    QLineEdit *edit() const { return line; }
    // The focus ring's width as drawn.
    double ring() const { return focusRing.value(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QLineEdit *line;
    double boxHeight;
    double radius;
    Animated<double> focusRing;
};

// A goal: digits only, a pale hint while empty, and its unit after the box.
class NumberField : public QWidget
{
public:
    NumberField(const QString &text, const QString &hint, const QString &unit, std::function<void(int)> onChanged,
                QWidget *parent = nullptr);
    QLineEdit *edit() const { return box->edit(); }
    void setText(const QString &text);

private:
    void changed(const QString &typed);
    FieldBox *box;
    std::function<void(int)> onChanged;
};

// The language button; a press lists "auto" and the fifteen languages.
class LanguagePicker : public QWidget
{
public:
    LanguagePicker(const QString &code, std::function<void(const QString &)> onPick, QWidget *parent = nullptr);
    QSize sizeHint() const override;

private:
    void open();
    QString current;
    std::function<void(const QString &)> onPick;
    Press *button;
};

} // namespace ovrin
