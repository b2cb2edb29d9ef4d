#include "pages/food/food_sheet.h"

#include "journal/grammar/food_edits.h"
#include "journal/rows/model.h"
#include "journal/store/store.h"
#include "kit/fold.h"
#include "kit/sheets/note_sheet.h"
#include "kit/text/highlight.h"
#include "kit/text/i18n.h"
#include "kit/text/note_area.h"
#include "l10n/l10n.h"
#include "pages/food/food_model.h"

#include <QKeyEvent>
#include <QTextEdit>
#include <exception>

namespace ovrin {

namespace {

// The tab last chosen on a food page; the training page keeps its own.
QuickTab &lastFoodTab()
{
    static QuickTab tab = QuickTab::text;
    return tab;
}

} // namespace

FoodSheet::FoodSheet(ShellContext &c, QWidget *p, QWidget *under, Hooks h)
    : context(c), page(p), hooks(std::move(h)), currentTab(lastFoodTab()),
      kept(c.settings, QStringLiteral("food"), c.store.clock())
{
    sheet = new QuickOverlay(
        under, [this] { return makeBox(); }, [this] { close(); }, true, page);
}

FoodSheet::~FoodSheet()
{
    keepDraft();
    if (sheet)
        sheet->dismiss();
    dropEditor();
}

void FoodSheet::dropEditor()
{
    if (text)
        text->deleteLater();
    text.clear();
}

void FoodSheet::keepDraft()
{
    std::optional<QString> keep = draft.text();
    if (const auto saved = landing.constFind(shownDate); !keep && saved != landing.cend())
        keep = *saved;
    kept.put(shownDate, keep);
}

void FoodSheet::landed(const QDate &date, const QString &saved)
{
    const auto at = landing.constFind(date);
    if (at == landing.cend() || *at != saved)
        return; // a later save of the day is on its way
    landing.erase(at);
    // Elsewhere the file holds what the day was left with: a draft typed since stays.
    if (date == shownDate ? !draft.text() : kept.get(date) == saved)
        kept.put(date, std::nullopt);
}

void FoodSheet::showDay(const QDate &day)
{
    // The day left keeps its draft for when it is shown again.
    keepDraft();
    shownDate = day;
    sheet->dismiss();
    box.clear();
    note.clear();
    dropEditor();
    draft.discard();
    if (const std::optional<QString> typed = kept.get(day)) {
        // The text last saved is no draft, whether its rows are still on their way
        // (they are kept then) or a crash left it and the day reads as it.
        if (*typed != context.store.day(day).food)
            draft.edited(*typed, food(), false);
        if (!draft.text() && !landing.contains(day))
            kept.put(day, std::nullopt); // saved meanwhile, or typed back
    }
    currentTab = lastFoodTab();
}

void FoodSheet::built(bool isPending)
{
    wasPending = isPending;
    if (text && !draft.text() && !composing(*text) && text->text() != food())
        text->setText(food());
    if (box) {
        box->setDirty(isPending);
        if (note)
            note->setPending(isPending);
    }
}

QString FoodSheet::food() const
{
    const QString &raw = context.store.day(context.nav.date()).food;
    if (!normalised.known || raw != normalised.from) {
        normalised.from = raw;
        normalised.text = foodText(raw);
        normalised.known = true;
        ++normalised.reads;
    }
    return normalised.text;
}

bool FoodSheet::pending() const
{
    // Without a draft nothing waits: normalising a long day's text to compare
    // with would cost the page's opening more than its build.
    return draft.text() && draft.pending(food());
}

HighlightController *FoodSheet::editor()
{
    if (!text)
        text = new HighlightController(food::grammar(), draft.text().value_or(food()));
    return text;
}

void FoodSheet::open()
{
    sheet->setCentred(!compact(page));
    sheet->open();
    if (currentTab == QuickTab::text)
        focusEditorLater();
}

void FoodSheet::close()
{
    // The draft stays, and the quick button keeps its dot, until it is saved
    // or discarded.
    keepDraft();
    sheet->dismiss();
    box.clear();
    note.clear();
}

void FoodSheet::setTab(QuickTab tab)
{
    currentTab = tab;
    lastFoodTab() = tab;
    if (box)
        box->setTab(tab);
    if (tab == QuickTab::text)
        focusEditorLater();
}

void FoodSheet::focusEditorLater()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // While the sheet swings in, the note may still be hidden; it
            // takes the focus once shown.
            if (note && currentTab == QuickTab::text)
                note->area()->field()->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

QuickBox *FoodSheet::makeBox()
{
    const AppLocalizations &tr = l10n();
    TextNote::Parts parts;
    parts.controller = editor();
    parts.pending = pending();
    parts.canSave = [this] { return pending(); };
    parts.onChanged = [this](const QString &t) { edited(t); };
    parts.onSave = [this] { saveDraft(); };
    parts.onDiscard = [this] { discardDraft(); };
    parts.saveLabel = tr.foodUpdateMeals();
    parts.hint = tr.foodTextHint();
    parts.help = tr.foodTextHelp();
    const QDate day = context.nav.date();
    parts.title = day == context.nav.clock().today() ? tr.foodTodayEyebrow() : tr.foodDayEyebrow(weekdayName(day.dayOfWeek()));
    note = new TextNote(parts);
    note->area()->field()->installEventFilter(this);
    box = new QuickBox(
        currentTab, pending(), [this](QuickTab t) { setTab(t); }, note, [this] { return copyBox(); });
    return box;
}

void FoodSheet::edited(const QString &typed)
{
    if (text && composing(*text))
        return;
    draft.edited(typed, food(), false);
    kept.typed(shownDate, draft.text());
    const bool now = pending();
    const bool flipped = now != wasPending;
    wasPending = now;
    if (flipped)
        hooks.pendingChanged ? hooks.pendingChanged(now) : hooks.rebuild();
    if (box)
        box->setDirty(now);
    if (note)
        note->setPending(now);
}

void FoodSheet::saveDraft()
{
    if (const std::optional<QString> typed = draft.take()) {
        const QDate date = context.nav.date();
        hooks.setFood(date, [&](const QString &) { return *typed; });
        landing.insert(date, *typed);
        context.store.whenSaved(WeekId::of(date), this, [this, date, saved = *typed] { landed(date, saved); });
    }
    keepDraft();
    hooks.rebuild();
}

void FoodSheet::discardDraft()
{
    draft.discard();
    keepDraft();
    if (text)
        text->setText(food());
    hooks.rebuild();
}

bool FoodSheet::eventFilter(QObject *watched, QEvent *e)
{
    // Every way out of the field passes here (closing the sheet, another
    // page, the window hiding, a quit, which takes the focus first).
    if (note && watched == note->area()->field() && e->type() == QEvent::FocusOut)
        keepDraft();
    if (note && watched == note->area()->field() && (e->type() == QEvent::KeyPress)) {
        auto *k = static_cast<QKeyEvent *>(e);
        const bool composingNow = text && composing(*text);
        switch (FoodDraft::key(e->type(), k->key(), k->modifiers(), composingNow, pending())) {
        case FoodDraft::Key::save:
            saveDraft();
            return true;
        case FoodDraft::Key::discard:
            discardDraft();
            return true;
        case FoodDraft::Key::pass:
            break;
        }
    }
    return QObject::eventFilter(watched, e);
}

QWidget *FoodSheet::copyBox()
{
    const AppLocalizations &tr = l10n();
    std::vector<CopyChoice> choices;
    try {
        for (const QDate &date : food::fedDays(context.store, context.nav.date())) {
            const FoodDay day = food::readCopiedDay(context.store.week(WeekId::of(date)).days[size_t(date.dayOfWeek() - 1)].food);
            QStringList names;
            for (const Meal &meal : day.meals)
                for (const FoodItem &item : meal.items)
                    names.append(item.name);
            CopyChoice choice;
            choice.date = date;
            choice.title = tr.foodKcal(number(day.kcal));
            choice.detail = names.join(QStringLiteral(" · "));
            const QList<Meal> meals = day.meals;
            choice.copy = [this, date, meals] { return copy(date, meals); };
            if (meals.size() >= 2)
                for (const Meal &meal : meals)
                    choice.parts.emplace_back(mealTitle(meal), [this, date, meal] { return copy(date, {meal}); });
            choices.push_back(std::move(choice));
        }
    } catch (const std::exception &e) {
        // The list stays empty: nothing to copy is the honest answer when the
        // journal cannot be read.
        qWarning("food copy list: %s", e.what());
        choices.clear();
    }
    return new CopyBox(std::move(choices), tr.foodCopyHelp(), tr.foodCopyEmpty());
}

QString FoodSheet::copy(const QDate &source, const QList<Meal> &meals)
{
    const QStringList blocks = food::copyBlocks(meals);
    hooks.setFood(context.nav.date(), [&](const QString &t) { return mergeFood(t, blocks); });
    return food::copiedMessage(meals, source);
}

} // namespace ovrin
