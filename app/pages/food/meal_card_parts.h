#pragma once

#include "journal/grammar/food.h"
#include "kit/controls/clickable.h"

#include <QColor>
#include <algorithm>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <optional>

namespace ovrin {

// Stroke paths of the food page's icons, on a 24 × 24 grid.
namespace foodIcons {
extern const QString pencil;
extern const QString trash;
extern const QString check;
extern const QString plus;
extern const QString chevronDown;
extern const QString cross;
} // namespace foodIcons

QColor tagColor(MealKey key);

// The meal's name on its coloured tag, turned slightly.
class MealTag : public QWidget
{
public:
    MealTag(const QString &title, const QColor &fill, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(std::min(sizeHint().width(), 96), sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString title;
    QColor fill;
};

// An item's kcal; "?" in a dashed frame when it has none, which, given a
// tap, invites an estimate.
class KcalBadge : public Clickable
{
public:
    KcalBadge(std::optional<int> kcal, double size, std::function<void()> onTap = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    // A double click belongs to the row, which opens the item.
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    std::optional<int> kcal;
    double size;
};

// A small round icon button, highlighted under the pointer; dimmed and inert
// while disabled.
class MealIconButton : public Clickable
{
public:
    MealIconButton(const QString &path, const QColor &color, const QColor &hoverFill, const QString &tooltip,
               std::function<void()> onTap, QWidget *parent = nullptr);
    void setIcon(const QString &path);
    void setTurn(double degrees);
    void click();
    QSize sizeHint() const override { return QSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString path;
    QColor color;
    QColor hoverFill;
    double turn = 0;
};

// The card's single-line field: ink border, a yellow glow while focused.
// Its baseline stays where its own face puts it, whatever script it holds.
class CardField : public QLineEdit
{
public:
    CardField(const QString &text, const QString &label, const QString &hint, bool numeric, QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void placeLine();
};

// A plain text button on a coloured face (Done, the confirm key).
class CardButton : public Clickable
{
public:
    CardButton(const QString &text, const QString &iconPath, const QColor &fill, const QString &tooltip,
               std::function<void()> onTap, QWidget *parent = nullptr);
    void click();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString text;
    QString iconPath;
    QColor fill;
};

} // namespace ovrin
