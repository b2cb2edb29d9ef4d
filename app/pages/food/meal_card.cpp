#include "pages/food/meal_card.h"

#include "kit/control_keys.h"
#include "kit/controls/clickable.h"
#include "kit/kit_accessibility.h"
#include "kit/palette.h"
#include "kit/reveal.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "pages/food/meal_card_parts.h"
#include "pages/food/nutrition_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace ovrin {

namespace {

const QColor editingBorder = palette::violet;
const QColor confirmFill = palette::tomato;
const QColor hoverFill = palette::paleViolet;
const QColor chipFill = palette::paper;
constexpr double drop = 4;

qint64 kcalSum(const QList<FoodItem> &items)
{
    qint64 sum = 0;
    for (const FoodItem &i : items)
        sum += i.kcal.value_or(0);
    return sum;
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// An item's row, which opens the item for editing on a double click.
class ItemRow : public QWidget
{
public:
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (onDoubleClick && e->button() == Qt::LeftButton)
            onDoubleClick();
    }
};

// The amount on its small chip.
class Chip : public QWidget
{
public:
    explicit Chip(const QString &text) : label(text) { setFixedSize(sizeHint()); }
    QSize sizeHint() const override
    {
        return QSize(int(std::ceil(measureText(label, t(12, 700), 0, {.wrap = false}).width())) + 12, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(chipFill);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        paintText(p, QRectF(rect()), label, t(12, 700, palette::inkSoft), {.align = Qt::AlignCenter, .wrap = false});
    }

private:
    QString label;
};

// A rule between two items.
class ItemRule : public QWidget
{
public:
    ItemRule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), palette::line); }
};

// The room of the items not made yet; being painted means they came into view.
class LaterItems : public QWidget
{
public:
    explicit LaterItems(std::function<void()> f) : shown(std::move(f)) {}

protected:
    void paintEvent(QPaintEvent *) override { shown(); }

private:
    std::function<void()> shown;
};

// Hands every event of the application to a test, letting all of them pass.
class EventWatch : public QObject
{
public:
    explicit EventWatch(std::function<void(QObject *, QEvent *)> f) : see(std::move(f)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        see(watched, e);
        return false;
    }

private:
    std::function<void(QObject *, QEvent *)> see;
};

} // namespace

struct MealCard::Row
{
    FoodItem item;
    QWidget *line = nullptr;
    CardField *text = nullptr;
    CardField *kcal = nullptr;
};

MealCard::MealCard(const Meal &meal, bool isBusy, bool justAdded, OnChanged changed, Clock &clock, QWidget *parent)
    : QWidget(parent), current(meal), busy(isBusy), onChanged(std::move(changed)),
      arm(clock, [this] {
          if (deleteButton)
              deleteButton->setVisible(!arm.armed());
          if (confirmButton)
              confirmButton->setVisible(arm.armed());
      }),
      shownItems(meal.items)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);

    column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 14 + int(drop));
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new MealTag(mealTitle(meal), tagColor(meal.key)), 0);
    kcalLabel = new TextLabel(QString(), t(15, 800));
    kcalLabel->setOptions({.wrap = false, .ellipsis = true});
    kcalLabel->setMinimumWidth(40);
    head->addWidget(kcalLabel, 1);
    chevron = new MealIconButton(foodIcons::chevronDown, palette::ink, hoverFill, QString(), [this] { toggleMacros(); });
    head->addWidget(chevron);
    pencil = new MealIconButton(foodIcons::pencil, palette::ink, hoverFill, l10n().foodEditMeal(mealTitle(meal)),
                            [this] { startAt(0); });
    head->addWidget(pencil);
    column->addLayout(head);

    add = new CardField(QString(), l10n().foodNewItem(), l10n().foodNewItemHint(), false, this);
    add->hide();
    add->installEventFilter(this);
    connect(add, &QLineEdit::textEdited, this, [this] { noteDraft(); });
    // A press outside the card and its fields closes the editor.
    pressWatch = std::make_unique<EventWatch>([this](QObject *watched, QEvent *e) {
        if (isEditing && pressedOutside(watched, e))
            later([this] { finish(); });
    });

    refresh();
    if (justAdded && !busy)
        start(add);
}

MealCard::~MealCard()
{
    qApp->removeEventFilter(pressWatch.get());
}

QLineEdit *MealCard::rowText(int i) const
{
    return rows[size_t(i)]->text;
}

QLineEdit *MealCard::rowKcal(int i) const
{
    return rows[size_t(i)]->kcal;
}

QLineEdit *MealCard::addField() const
{
    return add;
}

void MealCard::setMeal(const Meal &meal, bool isBusy, OnChanged changed)
{
    current = meal;
    busy = isBusy;
    onChanged = std::move(changed);
    if (isEditing && busy) {
        close();
        return;
    }
    if (isEditing) {
        QList<FoodItem> rowItems;
        for (const auto &r : rows)
            rowItems.append(r->item);
        rowItems += laterItems;
        if (!meal::sameItems(rowItems, current.items))
            resetRows();
        refreshHead();
        return;
    }
    shownItems = current.items;
    refresh();
}

void MealCard::setBusy(bool isBusy, bool lookLater)
{
    if (isBusy == busy)
        return;
    busy = isBusy;
    if (isEditing) {
        if (busy)
            close();
        return;
    }
    // Nothing opens the card from now on (startAt and the badges' taps ask).
    pencil->setEnabled(!busy);
    if (!lookLater) {
        showBadgesBusy();
        return;
    }
    if (badgesDue)
        return;
    badgesDue = true;
    QTimer::singleShot(theme::frameMs, this, [this] {
        badgesDue = false;
        showBadgesBusy();
    });
}

void MealCard::showBadgesBusy()
{
    if (isEditing || badgesBusy == busy)
        return;
    badgesBusy = busy;
    // Only an item without kcal draws otherwise while busy: its badge takes
    // no tap. The rows stay, as a long item's would be laid out again. The
    // view is hidden meanwhile: a badge shown in a shown view lays out every
    // row and the page around it again, once for each badge.
    const bool shown = body && body->isVisible() && !unknownBadges.empty();
    if (shown)
        body->hide();
    for (auto &[badge, i] : unknownBadges) {
        if (!badge)
            continue;
        QWidget *row = badge->parentWidget();
        KcalBadge *fresh = unknownBadge(i);
        if (row && row->layout() && row->layout()->replaceWidget(badge, fresh)) {
            fresh->setParent(row);
            fresh->setVisible(!badge->isHidden());
            delete badge.data();
            badge = fresh;
        } else {
            delete fresh;
        }
    }
    if (shown)
        body->show();
}

void MealCard::later(std::function<void()> f)
{
    QPointer<MealCard> self(this);
    QTimer::singleShot(0, this, [self, f = std::move(f)] {
        if (self)
            f();
    });
}

void MealCard::start(QWidget *focus)
{
    if (busy)
        return;
    shownItems = current.items;
    isEditing = true;
    arm.disarm();
    rows.clear();
    laterItems = current.items;
    makeRows(itemBatch);
    refresh();
    qApp->installEventFilter(pressWatch.get());
    later([this] { reveal(); });
    if (focus)
        later([focus] { focus->setFocus(Qt::OtherFocusReason); });
}

void MealCard::reveal()
{
    // The open editor is taller than the card was: the page scrolls until
    // its last rows, Delete and Done are in sight, but never so far that
    // the card's top (where the caret starts) leaves the view.
    constexpr int margin = 16;
    revealInScroll(this, QPoint(width() / 2, height()), 0, margin);
    revealInScroll(this, QPoint(width() / 2, 0), 0, margin);
}

void MealCard::startAt(int index, bool kcal)
{
    if (busy)
        return;
    start(nullptr);
    if (!isEditing)
        return;
    later([this, index, kcal] {
        QWidget *target = add;
        if (index >= rowCount() && index < rowCount() + laterItems.size())
            makeRows(index + 1);
        if (index >= 0 && index < rowCount())
            target = kcal ? rows[size_t(index)]->kcal : rows[size_t(index)]->text;
        target->setFocus(Qt::OtherFocusReason);
    });
}

void MealCard::resetRows()
{
    // Fields are kept where the count allows, so the one the user is in
    // keeps its caret; only fields without the focus take the new values.
    while (rowCount() > current.items.size())
        dropRow(rows.back().get());
    const int made = rowCount();
    laterItems.clear();
    for (int i = 0; i < made; ++i) {
        Row &r = *rows[size_t(i)];
        r.item = current.items[i];
        if (!r.text->hasFocus())
            r.text->setText(meal::editText(r.item));
        if (!r.kcal->hasFocus())
            r.kcal->setText(meal::kcalText(r.item));
    }
    laterItems = current.items.mid(made);
    makeRows(itemBatch);
    shownItems = current.items;
    noteDraft();
}

MealCard::Row *MealCard::addRow(const FoodItem &item, bool tab, Row *after)
{
    auto row = std::make_unique<Row>();
    Row *r = row.get();
    r->item = item;
    r->line = new QWidget;
    auto *h = new QHBoxLayout(r->line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    r->text = new CardField(meal::editText(item), l10n().foodItem(), QString(), false);
    r->kcal = new CardField(meal::kcalText(item), l10n().foodItemCalories(item.name), QStringLiteral("?"), true);
    r->kcal->setFixedWidth(64);
    h->addWidget(r->text, 1);
    h->addWidget(r->kcal);
    auto *unit = new TextLabel(l10n().foodKcalUnit(), t(13, 700, palette::muted));
    unit->setOptions({.wrap = false});
    h->addWidget(unit, 0, Qt::AlignVCenter);
    h->addWidget(new MealIconButton(foodIcons::cross, palette::ink, palette::paleOrange,
                                l10n().foodDeleteItem(item.name), [this, r] {
                                    // Only a row still shown: the editor may have closed under the pointer.
                                    if (dropRow(r))
                                        commit();
                                }));
    r->text->installEventFilter(this);
    r->kcal->installEventFilter(this);
    connect(r->text, &QLineEdit::textEdited, this, [this] { noteDraft(); });
    connect(r->kcal, &QLineEdit::textEdited, this, [this] { noteDraft(); });
    auto at = rows.end();
    if (after)
        at = std::find_if(rows.begin(), rows.end(), [after](const auto &x) { return x.get() == after; });
    if (at != rows.end())
        ++at;
    rows.insert(at, std::move(row));
    if (rowsBox) {
        // A removed row's line stays in the layout until it is deleted.
        rowsBox->insertWidget(after ? rowsBox->indexOf(after->line) + 1 : -1, r->line);
        r->line->show();
        if (tab)
            retab();
    }
    return r;
}

void MealCard::makeRows(int count)
{
    const qsizetype upTo = std::min<qsizetype>(count - rowCount(), laterItems.size());
    for (qsizetype i = 0; i < upTo; ++i)
        addRow(laterItems[i], false);
    laterItems.remove(0, std::max<qsizetype>(upTo, 0));
    if (rowsBox && upTo > 0)
        retab();
    placeEditRest();
}

void MealCard::placeEditRest()
{
    if (!editBox)
        return;
    if (laterItems.isEmpty()) {
        if (editRest) {
            editBox->removeWidget(editRest);
            editRest->hide();
            editRest->deleteLater();
            editRest = nullptr;
        }
        return;
    }
    if (!editRest) {
        editRest = new LaterItems([this] {
            if (growing)
                return;
            growing = true;
            later([this] {
                growing = false;
                if (isEditing && editRest && !editRest->visibleRegion().isEmpty())
                    makeRows(rowCount() + itemBatch);
            });
        });
        // Between the rows and the add field.
        editBox->insertWidget(1, editRest);
        if (editBox->parentWidget() && editBox->parentWidget()->isVisible())
            editRest->show();
    }
    const int step = rows.empty() ? 40 : rows.back()->line->sizeHint().height() + 8;
    editRest->setFixedHeight(int(std::min<qsizetype>(laterItems.size() * step, QWIDGETSIZE_MAX / 2)));
}

void MealCard::retab()
{
    // Tab walks the editor in reading order, also through rows added later:
    // each row's fields and its remove key, the add field, then the card's keys.
    if (QWidget *editor = add->parentWidget(); editor && editBox && editor->layout() == editBox)
        chainTabsInLayoutOrder(editor);
}

bool MealCard::dropRow(Row *row)
{
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (it->get() != row)
            continue;
        row->text->removeEventFilter(this);
        row->kcal->removeEventFilter(this);
        // The row may be handling the click or key that removed it.
        row->line->hide();
        row->line->deleteLater();
        rows.erase(it);
        return true;
    }
    return false;
}

void MealCard::commit(bool leaving)
{
    QList<FoodItem> items;
    std::vector<Row *> gone;
    std::vector<std::pair<Row *, QList<FoodItem>>> split;
    for (const auto &r : rows) {
        const QList<FoodItem> read = meal::readRow(r->item, r->text->text(), r->kcal->text());
        if (read.isEmpty()) {
            gone.push_back(r.get());
            continue;
        }
        r->item = read.first();
        items += read;
        if (read.size() > 1)
            split.emplace_back(r.get(), read.mid(1));
    }
    items += laterItems;
    for (Row *r : gone)
        dropRow(r);
    for (const auto &[r, more] : split) {
        Row *after = r;
        for (const FoodItem &item : more)
            after = addRow(item, false, after);
    }
    if (!split.empty())
        retab();
    for (const auto &r : rows) {
        // A field the user is in is never rewritten under the caret, unless
        // its line became several rows: read again, it would add them twice.
        const bool wasSplit = std::any_of(split.begin(), split.end(), [&](const auto &s) { return s.first == r.get(); });
        const QString text = meal::editText(r->item), kcal = meal::kcalText(r->item);
        if ((!r->text->hasFocus() || wasSplit) && r->text->text() != text)
            r->text->setText(text);
        if (!r->kcal->hasFocus() && r->kcal->text() != kcal)
            r->kcal->setText(kcal);
    }
    shownItems = items;
    refreshHead();
    if (const std::optional<meal::Report> out = meal::commitReport(items, current.items, leaving))
        report(out->items);
    noteDraft();
}

void MealCard::report(const std::optional<QList<FoodItem>> &items)
{
    if (onChanged)
        onChanged(items);
}

bool MealCard::takeAdd()
{
    const QList<FoodItem> items = meal::newItems(add->text());
    if (items.isEmpty())
        return false;
    if (laterItems.isEmpty())
        for (const FoodItem &item : items)
            addRow(item);
    else
        laterItems += items; // their rows come after the ones not made yet
    add->clear();
    return true;
}

void MealCard::addItem()
{
    if (takeAdd())
        commit();
}

void MealCard::finish()
{
    if (!isEditing)
        return;
    takeAdd();
    commit(true);
    close();
}

void MealCard::close()
{
    isEditing = false;
    arm.disarm();
    qApp->removeEventFilter(pressWatch.get());
    while (!rows.empty())
        dropRow(rows.back().get());
    laterItems.clear();
    add->clear();
    shownItems = current.items;
    refresh();
    noteDraft();
}

meal::Draft MealCard::draft() const
{
    meal::Draft out;
    if (!isEditing)
        return out;
    out.add = add->text();
    for (int i = 0; i < rowCount(); ++i) {
        const Row &r = *rows[size_t(i)];
        const QString was = meal::editText(r.item), wasKcal = meal::kcalText(r.item);
        if (r.text->text() != was || r.kcal->text() != wasKcal)
            out.rows.append({.at = i, .was = was, .wasKcal = wasKcal, .text = r.text->text(), .kcal = r.kcal->text()});
    }
    return out;
}

void MealCard::noteDraft()
{
    if (onDraft)
        onDraft(meal::draftJson(draft()));
}

bool MealCard::restore(const Json &json)
{
    if (busy)
        return false;
    const meal::Draft kept = meal::readDraft(json);
    std::vector<std::pair<int, meal::DraftRow>> back;
    for (const meal::DraftRow &r : kept.rows)
        if (const std::optional<int> at = meal::draftTarget(r, current.items))
            back.emplace_back(*at, r);
    if (back.empty() && kept.add.isEmpty()) {
        if (onDraft)
            onDraft(std::nullopt);
        return false;
    }
    if (!isEditing)
        start(nullptr);
    QLineEdit *focus = add;
    for (const auto &[at, r] : back) {
        Row *row = nullptr;
        if (at >= 0) {
            makeRows(at + 1);
            if (at < rowCount())
                row = rows[size_t(at)].get();
        }
        if (!row) {
            // Its item went while the program was away: the text comes back
            // as an item of its own rather than over another one.
            if (!laterItems.isEmpty())
                makeRows(rowCount() + int(laterItems.size()));
            addRow(FoodItem{});
            row = rows.back().get();
        }
        row->text->setText(r.text);
        row->kcal->setText(r.kcal);
        if (kept.add.isEmpty() && focus == add)
            focus = r.text != meal::editText(row->item) || r.kcal == meal::kcalText(row->item) ? row->text : row->kcal;
    }
    add->setText(kept.add);
    QPointer<QLineEdit> target(focus);
    later([target] {
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
    noteDraft();
    return true;
}

void MealCard::askDelete()
{
    arm.arm();
}

void MealCard::confirmDelete()
{
    if (!arm.armed())
        return;
    close();
    report(std::nullopt);
}

void MealCard::toggleMacros()
{
    showMacros = !showMacros;
    refresh();
}

void MealCard::blurCheck(Row *row)
{
    if (!isEditing)
        return;
    const bool present = std::any_of(rows.begin(), rows.end(), [row](const auto &r) { return r.get() == row; });
    if (present && !row->text->hasFocus() && !row->kcal->hasFocus())
        commit();
}

QWidget *MealCard::nextField(QWidget *from)
{
    if (!rows.empty() && from == rows.back()->kcal && !laterItems.isEmpty())
        makeRows(rowCount() + itemBatch);
    std::vector<QWidget *> order;
    for (const auto &r : rows) {
        order.push_back(r->text);
        order.push_back(r->kcal);
    }
    order.push_back(add);
    for (size_t i = 0; i + 1 < order.size(); ++i)
        if (order[i] == from)
            return order[i + 1];
    return nullptr;
}

bool MealCard::pressedOutside(QObject *watched, QEvent *e) const
{
    if (e->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
        return false;
    // A press the widget under the pointer ignores travels on to its parents,
    // which lie outside the card: it counts once, where it landed.
    auto *w = static_cast<QWidget *>(watched);
    const QPoint at = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
    return w == QApplication::widgetAt(at) && !w->isWindow() && w != this && !isAncestorOf(w);
}

bool MealCard::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == add && e->type() == QEvent::FocusOut) {
        // As an item's field commits when it is left, what the add field
        // holds becomes an item once the focus leaves the card: another page,
        // a language switch, the window closing, a quit. Within the card, and
        // for the field's own menu, it stays as typed.
        QWidget *now = QApplication::focusWidget();
        if (isEditing && static_cast<QFocusEvent *>(e)->reason() != Qt::PopupFocusReason && !(now && isAncestorOf(now))) {
            // The item is written at once, but its row made on the next turn:
            // a window going away takes the focus while half torn down, and
            // a widget placed in it then brings it down.
            if (const QList<FoodItem> items = meal::newItems(add->text()); !items.isEmpty()) {
                const bool ownRow = laterItems.isEmpty(); // else it comes after the rows not made yet
                laterItems += items;
                add->clear();
                commit();
                if (ownRow)
                    later([this] {
                        if (isEditing)
                            makeRows(rowCount() + int(laterItems.size()));
                    });
            }
        }
        return false;
    }
    if (watched == add && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (isEnter(k->key())) {
            if (add->text().trimmed().isEmpty())
                finish();
            else
                addItem();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            add->clear();
            finish();
            return true;
        }
        return false;
    }
    for (const auto &r : rows) {
        if (watched != r->text && watched != r->kcal)
            continue;
        Row *row = r.get();
        auto *field = static_cast<CardField *>(watched);
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (isEnter(k->key())) {
                if (QWidget *next = nextField(field))
                    next->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                field->setText(field == row->text ? meal::editText(row->item) : meal::kcalText(row->item));
                finish();
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // The focus has already moved on, so the check sees where it went;
            // made at once, a quit that takes the focus saves what it commits.
            blurCheck(row);
            return false;
        } else if (e->type() == QEvent::FocusIn && field == row->kcal) {
            QPointer<CardField> f(field);
            later([f] {
                if (f && f->hasFocus())
                    f->selectAll();
            });
        }
        return false;
    }
    return QWidget::eventFilter(watched, e);
}

void MealCard::refreshHead()
{
    kcalLabel->setText(l10n().foodKcal(number(kcalSum(isEditing ? shownItems : current.items))));
    const bool hasMacros = std::any_of(current.items.begin(), current.items.end(),
                                       [](const FoodItem &i) { return i.macros.has_value(); });
    chevron->setVisible(!isEditing && hasMacros);
    chevron->setTurn(showMacros ? 180 : 0);
    const QString label = showMacros ? l10n().foodHideMacros() : l10n().foodShowMacros();
    chevron->setToolTip(label);
    chevron->setAccessibleName(label);
    announceExpanded(chevron, showMacros);
    pencil->setVisible(!isEditing);
    pencil->setEnabled(!busy);
}

void MealCard::refresh()
{
    refreshHead();
    if (body) {
        // Keep the add field: it moves from editor to editor.
        if (add->parentWidget() != this) {
            add->hide();
            add->setParent(this);
        }
        body->hide();
        body->deleteLater();
    }
    rowsBox = nullptr;
    viewBox = nullptr;
    unknownBadges.clear();
    editBox = nullptr;
    editRest = nullptr; // goes with the editor before
    body = isEditing ? buildEditor() : buildView();
    column->addWidget(body);
    body->show();
    update();
    updateGeometry();
}

QWidget *MealCard::buildView()
{
    auto *view = new QWidget;
    auto *v = new QVBoxLayout(view);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const bool hasMacros = std::any_of(current.items.begin(), current.items.end(),
                                       [](const FoodItem &i) { return i.macros.has_value(); });
    if (hasMacros) {
        auto *line = new Clickable([this] { later([this] { toggleMacros(); }); });
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 6);
        h->setSpacing(12);
        const Macros sum = mealMacros(current);
        const AppLocalizations &tr = l10n();
        const std::pair<QString, double> parts[] = {
            {tr.foodProteinLetter(), sum.protein}, {tr.foodCarbsLetter(), sum.carbs}, {tr.foodFatLetter(), sum.fat}};
        const QColor inks[] = {proteinColors().ink, carbsColors().ink, fatColors().ink};
        for (int i = 0; i < 3; ++i) {
            auto *l = new TextLabel(tr.foodMacroGrams(parts[i].first, grams(parts[i].second)), t(13, 800, inks[i]));
            l->setOptions({.wrap = false});
            h->addWidget(l);
        }
        h->addStretch(1);
        v->addWidget(line);
    }
    viewBox = nullptr;
    viewRest = nullptr; // goes with the view before
    badgesBusy = busy;
    if (current.items.isEmpty()) {
        viewMade = 0;
        v->addWidget(new TextLabel(l10n().foodMealEmpty(), t(14, 600, palette::muted)));
        return view;
    }
    viewBox = v;
    // A rebuild keeps the rows already seen, so the view does not shrink
    // under a scrolled page.
    const int wanted = int(std::min<qsizetype>(current.items.size(), std::max(itemBatch, viewMade)));
    viewMade = 0;
    addViewItems(wanted);
    return view;
}

KcalBadge *MealCard::unknownBadge(int i)
{
    if (busy)
        return new KcalBadge(std::nullopt, 12);
    auto *badge = new KcalBadge(std::nullopt, 13, [this, i] { later([this, i] { startAt(i, true); }); });
    badge->setToolTip(l10n().foodAddEstimate());
    return badge;
}

void MealCard::addViewItems(int upTo)
{
    QVBoxLayout *v = viewBox;
    if (viewRest) {
        v->removeWidget(viewRest);
        delete viewRest.data();
    }
    QWidget *last = nullptr;
    for (int i = viewMade; i < upTo; ++i) {
        const FoodItem &item = current.items[i];
        const bool shown = v->parentWidget() && v->parentWidget()->isVisible();
        if (i > 0) {
            auto *rule = new ItemRule;
            v->addWidget(rule);
            if (shown)
                rule->show();
        }
        auto *row = new ItemRow;
        row->onDoubleClick = [this, i] {
            if (!busy)
                later([this, i] { startAt(i); });
        };
        auto *rv = new QVBoxLayout(row);
        rv->setContentsMargins(0, 6, 0, 6);
        rv->setSpacing(2);
        auto *h = new QHBoxLayout;
        h->setSpacing(8);
        if (!item.qty.isEmpty())
            h->addWidget(new Chip(item.qty));
        auto *name = new TextLabel(item.name, t(15, 600));
        name->setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
        h->addWidget(name, 1);
        if (item.kcal) {
            h->addWidget(new KcalBadge(item.kcal, 12));
        } else {
            KcalBadge *badge = unknownBadge(i);
            unknownBadges.emplace_back(badge, i);
            h->addWidget(badge);
        }
        rv->addLayout(h);
        if (showMacros && item.macros) {
            auto *m = new TextLabel(l10n().foodItemMacros(grams(item.macros->protein), grams(item.macros->carbs),
                                                          grams(item.macros->fat)),
                                    t(12, 600, palette::muted));
            m->setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
            rv->addWidget(m);
        }
        v->addWidget(row);
        if (shown)
            row->show();
        last = row;
    }
    viewMade = upTo;
    const qsizetype rest = current.items.size() - viewMade;
    if (rest <= 0)
        return;
    // The rows not made take the height of the last one made (and its rule):
    // a long meal's rows are alike, so the page hardly moves as they come.
    const int step = (last ? last->sizeHint().height() : 32) + 1;
    viewRest = new LaterItems([this] {
        if (growing)
            return;
        growing = true;
        later([this] {
            growing = false;
            growView();
        });
    });
    viewRest->setFixedHeight(int(std::min<qsizetype>(rest * step, QWIDGETSIZE_MAX / 2)));
    v->addWidget(viewRest);
    if (v->parentWidget() && v->parentWidget()->isVisible())
        viewRest->show();
}

void MealCard::growView()
{
    if (isEditing || !viewBox || !viewRest || viewRest->visibleRegion().isEmpty())
        return;
    addViewItems(int(std::min<qsizetype>(current.items.size(), viewMade + itemBatch)));
}

QWidget *MealCard::buildEditor()
{
    auto *editor = new QWidget;
    auto *v = new QVBoxLayout(editor);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    rowsBox = new QVBoxLayout;
    rowsBox->setSpacing(8);
    for (const auto &r : rows)
        rowsBox->addWidget(r->line);
    v->addLayout(rowsBox);
    editBox = v;
    placeEditRest();
    add->setParent(editor);
    v->addWidget(add);
    add->show();
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    const AppLocalizations &tr = l10n();
    // Made inside the editor: a button without a parent would show as a
    // window of its own and take the activation from the page's window.
    deleteButton = new CardButton(QString(), foodIcons::trash, palette::white, tr.foodDeleteMeal(),
                                  [this] { askDelete(); }, editor);
    confirmButton = new CardButton(QString(), foodIcons::check, confirmFill, tr.foodConfirmDelete(),
                                   [this] { later([this] { confirmDelete(); }); }, editor);
    deleteButton->setVisible(!arm.armed());
    confirmButton->setVisible(arm.armed());
    buttons->addWidget(deleteButton);
    buttons->addWidget(confirmButton);
    buttons->addWidget(new CardButton(tr.foodDone(), QString(), palette::yellow, QString(),
                                      [this] { later([this] { finish(); }); }));
    v->addLayout(buttons);
    retab();
    return editor;
}

void MealCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge = isEditing ? editingBorder : palette::ink;
    const QRectF face = QRectF(rect()).adjusted(1, 1, -1, -1 - drop);
    p.setPen(Qt::NoPen);
    p.setBrush(edge);
    p.drawRoundedRect(face.translated(0, drop), 16, 16);
    p.setPen(QPen(edge, 2));
    p.setBrush(palette::white);
    p.drawRoundedRect(face, 16, 16);
}

} // namespace ovrin
