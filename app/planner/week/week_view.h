#pragma once

#include "journal/rows/model.h"
#include "shell/shell_slots.h"

#include <QPointer>
#include <array>

namespace ovrin {

class CompactWeekHeader;
class DayButton;
class DayCard;
class SideCard;
class WeekHeader;
class WeekNoteView;

// Which parts of the week page to show; the shell always shows all of it.
enum class WeekPart { all };

// Lays out the day card and the side column: side by side from 820 wide,
// else one under the other.
class WeekBody : public QWidget
{
public:
    static constexpr double sideBySideAt = 820, sideWidth = 340, gap = 24;
    WeekBody(QWidget *card, QWidget *side, QWidget *parent = nullptr);
    bool sideBySide() const { return width() >= sideBySideAt; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    double arrange(double width, bool apply) const;
    QWidget *card;
    QWidget *side;
};

// The side column: the training and food cards (side by side in compact
// windows), then the week note.
class WeekSideColumn : public QWidget
{
public:
    WeekSideColumn(bool compact, SideCard *training, SideCard *food, QWidget *parent = nullptr);
    void setNote(WeekNoteView *note);
    WeekNoteView *note() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    double arrange(double width, bool apply) const;
    bool compact;
    SideCard *training;
    SideCard *food;
    QPointer<WeekNoteView> noteView;
};

// The start page: the week of the selected day, its seven days and the
// selected day's card with its outline, training, food and the week's note.
// It keeps no journal data: every rebuild reads the weeks anew.
class WeekView : public Page
{
public:
    WeekView(ShellContext &context, WeekPart part = WeekPart::all, QWidget *parent = nullptr);
    void rebuild() override;

    // Every change of the selected day goes through here.
    void onSelect(const QDate &date);

    bool isCompact() const { return compactShown; }
    WeekHeader *header() const { return wide; }
    CompactWeekHeader *compactHeader() const { return small; }
    DayButton *dayButton(int i) const { return buttons[size_t(i)]; }
    DayCard *dayCard() const { return card; }
    SideCard *trainingCard() const { return training; }
    SideCard *foodCard() const { return food; }
    WeekNoteView *note() const;
    WeekBody *body() const { return cardAndSide; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void build();
    void fill();

    ShellContext &context;
    bool compactShown = false;
    bool built = false;
    WeekHeader *wide = nullptr;
    CompactWeekHeader *small = nullptr;
    std::array<DayButton *, 7> buttons{};
    DayCard *card = nullptr;
    SideCard *training = nullptr;
    SideCard *food = nullptr;
    WeekSideColumn *side = nullptr;
    WeekBody *cardAndSide = nullptr;
    QWidget *content = nullptr;
};

} // namespace ovrin
