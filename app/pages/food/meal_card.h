#pragma once

#include "journal/grammar/food.h"
#include "pages/food/meal_card_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
class QLineEdit;

namespace ovrin {

class Clock;
class CardButton;
class CardField;
class KcalBadge;
class MealIconButton;
class TextLabel;

// One meal of the day: its tag, kcal and items, and an editor where each item
// is a text and a kcal field. The card never writes the text itself: it
// reports the meal's new items, or none to delete the meal, and the page
// rewrites the meal's lines and hands the card the meal as it now reads.
class MealCard : public QWidget
{
public:
    using OnChanged = std::function<void(const std::optional<QList<FoodItem>> &)>;
    // The editor's draft after each change of its fields (meal::draftJson),
    // none once nothing in it differs from the meal.
    using OnDraft = std::function<void(const std::optional<Json> &)>;

    MealCard(const Meal &meal, bool busy, bool justAdded, OnChanged onChanged, Clock &clock,
             QWidget *parent = nullptr);
    ~MealCard() override;
    // The page's next build: a card that turns busy while editing closes
    // without writing; an open editor whose items changed elsewhere follows.
    void setMeal(const Meal &meal, bool busy, OnChanged onChanged);
    // The same meal, busy or not: the card changes only what shows it. With
    // `lookLater`, the badges that show it come a frame later, in a turn of
    // their own (the page is under the large editor, whose key goes first).
    void setBusy(bool busy, bool lookLater = false);

    const Meal &meal() const { return current; }
    bool editing() const { return isEditing; }
    bool confirming() const { return arm.armed(); }
    bool macrosShown() const { return showMacros; }
    // Items the card's view has made rows for: a long meal makes them in
    // batches as they come into view.
    int itemRowsMade() const { return viewMade; }
    static constexpr int itemBatch = 60;
    int rowCount() const { return int(rows.size()); }
    QLineEdit *rowText(int i) const;
    QLineEdit *rowKcal(int i) const;
    QLineEdit *addField() const;

    // Open the editor with the focus in row `index` (its kcal field when
    // `kcal`), or in the add field past the last row. Nothing while busy.
    void startAt(int index, bool kcal = false);
    void finish();
    void askDelete();
    void confirmDelete();
    void toggleMacros();
    void setDraftHook(OnDraft hook) { onDraft = std::move(hook); }
    meal::Draft draft() const;
    // Opens the editor with a draft kept from an earlier run, the focus where
    // the typing was; false (and the draft reported gone) when nothing of it
    // is left to bring back. Nothing while busy.
    bool restore(const Json &draft);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Row;
    void start(QWidget *focus);
    void resetRows();
    // The row goes after `after`, or last without one.
    Row *addRow(const FoodItem &item, bool tab = true, Row *after = nullptr);
    // Makes the editor's rows of the items not made yet, up to `count` rows.
    void makeRows(int count);
    void placeEditRest();
    bool dropRow(Row *row);
    void commit(bool leaving = false);
    bool takeAdd();
    void addItem();
    void close();
    void report(const std::optional<QList<FoodItem>> &items);
    void blurCheck(Row *row);
    void refresh();
    void refreshHead();
    QWidget *buildView();
    void addViewItems(int upTo);
    void growView();
    QWidget *buildEditor();
    QWidget *nextField(QWidget *from);
    void retab();
    void later(std::function<void()> f);
    void reveal();
    bool pressedOutside(QObject *watched, QEvent *e) const;
    void noteDraft();

    Meal current;
    bool busy;
    OnChanged onChanged;
    OnDraft onDraft;
    bool isEditing = false;
    bool showMacros = false;
    meal::DeleteArm arm;
    std::vector<std::unique_ptr<Row>> rows;
    QList<FoodItem> shownItems;

    QVBoxLayout *column;
    TextLabel *kcalLabel;
    MealIconButton *chevron;
    MealIconButton *pencil;
    QPointer<QWidget> body;
    QVBoxLayout *rowsBox = nullptr;
    QVBoxLayout *viewBox = nullptr;
    int viewMade = 0;
    // The view's badges of items without kcal, which take a tap unless busy.
    std::vector<std::pair<QPointer<KcalBadge>, int>> unknownBadges;
    KcalBadge *unknownBadge(int i);
    // Makes the view's badges of items without kcal look as busy says.
    void showBadgesBusy();
    bool badgesBusy = false;
    bool badgesDue = false;
    bool growing = false;
    // Stands for the items not made yet, at about their height.
    QPointer<QWidget> viewRest;
    // The items of an open editor past its rows, which are made as they
    // come into view; a commit writes them as they are.
    QList<FoodItem> laterItems;
    QVBoxLayout *editBox = nullptr;
    QPointer<QWidget> editRest;
    CardField *add;
    QPointer<CardButton> deleteButton;
    QPointer<CardButton> confirmButton;
    // Watches the whole application for presses while the editor is open;
    // kept apart from the fields' filter so that their events count once.
    std::unique_ptr<QObject> pressWatch;
};

} // namespace ovrin
