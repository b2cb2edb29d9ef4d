#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;

namespace ovrin {

class Press;
class StepperRow;

// A stepper whose value is typed. Every edit that reads as a number reaches
// onChanged at once, so what depends on it follows the typing; the field
// keeps the typed text while it has focus. Enter or leaving the field puts
// the row's value back in place of the text.
class NumberRow : public QWidget
{
public:
    NumberRow(const QString &label, const QString &unit, int value, int step, std::function<void(int)> onChanged,
              QWidget *parent = nullptr);

    // The value as the owner now holds it; the text follows unless it is being typed.
    void setValue(int value);
    int value() const { return current; }
    QLineEdit *field() const { return edit; }
    Press *lessKey() const;
    Press *moreKey() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void commit();

    int current;
    int step;
    std::function<void(int)> changed;
    QLineEdit *edit;
    StepperRow *row;
    bool committing = false;
};

} // namespace ovrin
