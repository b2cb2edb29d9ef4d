#pragma once

#include <QWidget>

namespace ovrin {

// A key cap: the label in light text on a dark rounded plate.
class Kbd : public QWidget
{
public:
    explicit Kbd(const QString &label, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    const QString &label() const { return text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString text;
};

} // namespace ovrin
