#pragma once

#include "journal/grammar/food.h"
#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"

#include <QColor>
#include <QWidget>

namespace ovrin {

class Settings;

// The colours of one macro, shared by the panel's tiles and the meal cards.
struct MacroColors
{
    QColor ink;
    QColor fill;
    QColor tint;
};
const MacroColors &proteinColors();
const MacroColors &carbsColors();
const MacroColors &fatColors();

// One macro's grams against its goal.
class MacroTile : public QWidget
{
public:
    MacroTile(const QString &label, double grams, int goal, const MacroColors &colors, QWidget *parent = nullptr);
    QString caption() const;
    double fraction() const { return bar.target(); }
    QSize sizeHint() const override { return QSize(120, 92); }
    QSize minimumSizeHint() const override { return QSize(60, 92); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString label;
    double grams;
    int goal;
    MacroColors colors;
    Animated<double> bar;
};

// The day's calorie split against the goal split; a click shows the percents.
class SplitBars : public Clickable
{
public:
    static constexpr int toggleMs = 220;
    SplitBars(std::array<double, 3> eaten, std::array<double, 3> goal, QWidget *parent = nullptr);
    bool open() const { return showSplit; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    // A tap opens or closes the percents.
    void activate() override;

private:
    void paintBar(QPainter &p, const QRectF &row, const std::array<double, 3> &kcal, bool faded) const;
    double labelWidth() const;
    void relabel();
    std::array<double, 3> eaten;
    std::array<double, 3> goal;
    bool showSplit = false;
    Animated<double> openness;
};

// The day's protein, carbs and fat against their goals, the calorie split,
// and a line on fibre and items without macros.
QWidget *nutritionPanel(const FoodDay &day, const Settings &settings);

} // namespace ovrin
