#pragma once

#include "kit/pictures/sticker.h"

#include <QColor>
#include <functional>
#include <optional>

namespace ovrin {

class TextLabel;

// A figure with its caption on a small ink card.
class StatPill : public Sticker
{
public:
    StatPill(const QString &value, const QString &caption, const QColor &fill = palette::white,
             const QColor &color = palette::ink, bool compact = false, std::optional<QColor> captionColor = {},
             QWidget *parent = nullptr);
    void setValue(const QString &value);
    void setCaption(const QString &caption);
    TextLabel *valueLabel() const { return valueText; }
    TextLabel *captionLabel() const { return captionText; }

private:
    void textsChanged();
    TextLabel *valueText;
    TextLabel *captionText;
};

// A signed difference on a round pill: green from zero up, orange below.
class DiffPill : public QWidget
{
public:
    // `text` turns the signed number text ("+3", "-2") into what is shown.
    DiffPill(int value, std::function<QString(const QString &)> text = {}, QWidget *parent = nullptr);
    void setValue(int value);
    QString numberText() const;
    QString shownText() const;
    QColor fill() const;
    QColor textColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int n;
    std::function<QString(const QString &)> text;
};

} // namespace ovrin
