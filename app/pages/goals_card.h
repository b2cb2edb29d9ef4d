#pragma once

#include <QWidget>

namespace ovrin {

class GoalsDraft;
class Sprite;
class Sticker;
class TextLabel;

// The targets the draft would save: kcal and protein, the carbs and fat
// that go with them, and a note on how they came about. refresh() reads the
// draft again; the aim step calls it on every change.
class GoalsCard : public QWidget
{
public:
    explicit GoalsCard(const GoalsDraft &draft, QWidget *parent = nullptr);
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
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    const GoalsDraft &draft;
    Sticker *card;
    Sprite *mascot;
    TextLabel *eyebrow;
    TextLabel *kcalFigure;
    TextLabel *proteinFigure;
    TextLabel *proteinUnit;
    TextLabel *carbs;
    TextLabel *fat;
    TextLabel *note;
};

} // namespace ovrin
