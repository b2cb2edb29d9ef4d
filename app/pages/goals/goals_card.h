#pragma once

#include <QWidget>
#include <memory>

namespace ovrin {


class GoalsDraft;
class Sprite;

// The targets the draft would save: kcal and protein, the carbs and fat
// that go with them, and a note on how they came about. refresh() reads the
// draft again; the aim step calls it on every change.
class GoalsCard : public QWidget
{
public:
    explicit GoalsCard(const GoalsDraft &draft, QWidget *parent = nullptr);
    ~GoalsCard() override;
    void refresh();

    QString kcalText() const;
    QString proteinText() const;
    QString carbsText() const;
    QString fatText() const;
    QString eyebrowText() const;
    QString noteText() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    struct Face;
    QRectF cardRect() const;

    const GoalsDraft &draft;
    std::unique_ptr<Face> face;
    Sprite *mascot;
};

} // namespace ovrin
