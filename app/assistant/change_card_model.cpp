/*
 * Turns one assistant Change into the display model of a chat card: a localized title, a subtitle
 * of verb, day and detail joined by middots, one row for each line styled by kind, and for food a
 * calorie badge and macro totals. The helpers translate the English wire words of verbs, details
 * and meal names into catalog wording and fall back to the text as it came when nothing matches. A
 * card is gone when the change was undone or its verb is "removed"; a gone card strikes its rows
 * and shows no macros.
 */
#include "assistant/change_card_model.h"

#include "core/regex.h"
#include "core/text.h"
#include "journal/grammar/food.h"
#include "journal/grammar/training.h"
#include "kit/palette.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"

#include <unicode/numberformatter.h>

#include <cmath>

namespace ovrin {

namespace {

const QString removedVerb = QStringLiteral("removed");

bool isGone(const Change &change, bool undone) { return undone || change.verb == removedVerb; }

// Parses the line with the food grammar and keeps its name, its quantity as display text and its
// calories.
CardRow foodRow(const QString &line, bool struck)
{
    const FoodItem item = parseItem(line);
    CardRow row;
    row.look = CardRow::Look::food;
    row.text = item.name;
    row.qty = quantityText(item.qty);
    row.kcal = item.kcal;
    row.struck = struck;
    return row;
}

CardRow plainRow(const QString &text, bool struck, CardRow::Look look = CardRow::Look::plain)
{
    CardRow row;
    row.look = look;
    row.text = text;
    row.struck = struck;
    return row;
}

// Amounts of 10 g or more are rounded to a whole number, so 12.4 shows as 12; smaller amounts keep
// one decimal, so 3.25 shows as 3.3.
QString gramsText(double amount)
{
    if (amount >= 10)
        return number(roundHalfAway(amount).value_or(0));
    return oneDecimal(amount);
}

} // namespace

// Formats with ICU in the date locale, always with one decimal, without grouping and rounding half
// up. Infinite and NaN values show as zero, and an ICU failure falls back to Qt's C-locale
// formatting.
QString oneDecimal(double value)
{
    if (!std::isfinite(value))
        value = 0;
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(dateLocale().toLatin1().constData()))
                               .precision(icu::number::Precision::fixedFraction(1))
                               .grouping(UNUM_GROUPING_OFF)
                               .roundingMode(UNUM_ROUND_HALFUP)
                               .formatDouble(value, status);
    const icu::UnicodeString s = formatted.toString(status);
    if (U_FAILURE(status))
        return QString::number(value, 'f', 1);
    // The ICU buffer holds UTF-16, so it is copied straight into a QString.
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// A quantity made only of digits, dots, common fractions, slashes and spaces is a count and gets a
// × sign, so "2" shows as ×2 while "200 g" stays as written.
QString quantityText(const QString &qty)
{
    static const Regex bareNumber(QStringLiteral("^[\\d.½¼¾⅓⅔/ ]+$"));
    if (qty.isEmpty())
        return {};
    return bareNumber.test(qty) ? QStringLiteral("×") + qty : qty;
}

QString changeVerbText(const Change &change)
{
    // A training line whose bar comes before any digit has nothing done, only a plan; when every
    // added line is like that the card says planned instead of logged.
    static const Regex nothingDone(QStringLiteral("^[^|\\d]*\\|"));
    const auto &l = l10n();
    const QString &verb = change.verb;
    if (verb == QLatin1String("added")) {
        if (change.kind == ChangeKind::training && !change.lines.isEmpty() &&
            std::all_of(change.lines.cbegin(), change.lines.cend(),
                        [](const QString &line) { return nothingDone.test(line); }))
            return l.chatVerbPlanned();
        if (change.kind == ChangeKind::food || change.kind == ChangeKind::training)
            return l.chatVerbLogged();
        return l.chatVerbAdded();
    }
    if (verb == QLatin1String("changed"))
        return l.chatVerbChanged();
    if (verb == removedVerb)
        return l.chatVerbRemoved();
    if (verb == QLatin1String("checked"))
        return l.chatVerbCheckedOff();
    if (verb == QLatin1String("unchecked"))
        return l.chatVerbUnchecked();
    if (verb == QLatin1String("moved"))
        return l.chatVerbMoved();
    if (verb == QLatin1String("renamed"))
        return l.chatVerbRenamed();
    return verb;
}

// English keys handed to the catalog; anything more than one day away is "other".
QString nearness(const QDate &date, const QDate &today)
{
    const qint64 days = today.daysTo(date);
    if (days == 0)
        return QStringLiteral("today");
    if (days == 1)
        return QStringLiteral("tomorrow");
    if (days == -1)
        return QStringLiteral("yesterday");
    return QStringLiteral("other");
}

QString changeDayText(const QDate &date, const QDate &today)
{
    const QString near = nearness(date, today);
    if (near == QLatin1String("today"))
        return l10n().chatToday();
    if (near == QLatin1String("yesterday"))
        return l10n().chatYesterday();
    if (near == QLatin1String("tomorrow"))
        return l10n().chatTomorrow();
    return weekdayDayMonthShort(date);
}

// The heading is translated only when it equals a meal's label ignoring case; a heading the
// grammar maps to a meal but words differently is kept as written.
QString changeMealText(const QString &text)
{
    const std::optional<MealKey> key = mealKeyOf(text);
    if (key && text.toLower() == mealLabel(*key).toLower())
        return mealName(*key);
    return text;
}

// Words the four English detail forms the tools write. "moved to food" has its own wording, a
// "from" date passes its nearness for the catalog to choose the phrase, and "on 3 days" becomes
// the catalog's count of 3. Anything unmatched, an invalid date included, is shown as it came.
QString changeDetailText(const QString &detail, const QDate &today)
{
    static const Regex movedTo(QStringLiteral("^moved to (.+)$"));
    static const Regex from(QStringLiteral("^from (\\d{4}-\\d{2}-\\d{2})$"));
    static const Regex now(QStringLiteral("^now a (note|done|to do)$"));
    static const Regex onDays(QStringLiteral("^on (\\d+) days?$"));
    const auto &l = l10n();
    if (const auto m = movedTo.match(detail); m.hasMatch()) {
        const QString where = m.captured(1);
        return where == QLatin1String("food") ? l.chatDetailMovedToFood() : l.chatDetailMovedTo(changeMealText(where));
    }
    if (const auto m = from.match(detail); m.hasMatch()) {
        const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
        if (date.isValid())
            return l.chatDetailFrom(nearness(date, today), weekdayDayMonthShort(date));
    }
    if (const auto m = now.match(detail); m.hasMatch())
        return l.chatDetailNow(m.captured(1));
    if (const auto m = onDays.match(detail); m.hasMatch()) {
        bool ok = false;
        const int days = m.captured(1).toInt(&ok);
        if (ok)
            return l.chatDetailOnDays(days);
    }
    return detail;
}

// Food titles go through the meal wording and training titles through the kind's name; without a
// title, food falls back to the other meal's name and the rest to the catalog's kind name.
QString changeTitle(const Change &change)
{
    if (!change.title.isEmpty()) {
        switch (change.kind) {
        case ChangeKind::food: return changeMealText(change.title);
        case ChangeKind::training: return kindName(change.title);
        case ChangeKind::todo:
        case ChangeKind::note: return change.title;
        }
    }
    switch (change.kind) {
    case ChangeKind::food: return mealName(MealKey::other);
    case ChangeKind::todo: return l10n().chatKindTodo();
    case ChangeKind::note: return l10n().chatKindNote();
    case ChangeKind::training: return l10n().chatKindTraining();
    }
    return {};
}

// Splits at the first whitespace followed by a digit or a bar: the name comes before it, the done
// part before the bar and the planned part after. For example, "Squat 3x5 | 4x5" gives Squat, done
// 3x5 and planned 4x5; a line with no such split is all name.
CardRow exerciseRow(const QString &line)
{
    static const Regex split(QStringLiteral("^(.*?)\\s+([\\d|].*)$"));
    const QString trimmed = line.trimmed();
    CardRow row;
    row.look = CardRow::Look::exercise;
    QString rest;
    if (const auto m = split.match(trimmed); m.hasMatch()) {
        row.text = m.captured(1);
        rest = m.captured(2);
    } else {
        row.text = trimmed;
    }
    const qsizetype bar = rest.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        row.done = rest.trimmed();
    } else {
        row.done = rest.left(bar).trimmed();
        row.planned = rest.mid(bar + 1).trimmed();
    }
    return row;
}

// undone marks the card gone just as a removal does, which strikes its rows and suppresses the
// macro totals.
ChangeCardModel changeCardModel(const Change &change, bool undone, const QDate &today)
{
    ChangeCardModel card;
    card.kind = change.kind;
    card.gone = isGone(change, undone);
    card.title = changeTitle(change);

    QStringList subtitle{changeVerbText(change)};
    if (change.date)
        subtitle << changeDayText(*change.date, today);
    if (change.detail && !change.detail->isEmpty())
        subtitle << changeDetailText(*change.detail, today);
    card.subtitle = subtitle.join(QStringLiteral(" · "));

    // The old text of a changed row comes first and is always struck; the new lines follow it.
    if (change.before) {
        card.rows << (change.kind == ChangeKind::food ? foodRow(*change.before, true) : plainRow(*change.before, true));
    }
    for (const QString &line : change.lines) {
        switch (change.kind) {
        case ChangeKind::food: card.rows << foodRow(line, card.gone); break;
        case ChangeKind::todo: {
            CardRow row = plainRow(line, card.gone, CardRow::Look::todo);
            row.checked = change.verb == QLatin1String("checked");
            card.rows << row;
            break;
        }
        case ChangeKind::note: card.rows << plainRow(line, card.gone); break;
        case ChangeKind::training: {
            CardRow row = exerciseRow(line);
            row.struck = card.gone;
            card.rows << row;
            break;
        }
        }
    }

    // Only food cards go on to get a calorie badge and macro totals.
    if (change.kind != ChangeKind::food)
        return card;
    QList<FoodItem> items;
    for (const QString &line : change.lines)
        items << parseItem(line);
    const bool anyKcal = std::any_of(items.cbegin(), items.cend(), [](const FoodItem &i) { return i.kcal.has_value(); });
    // The badge sums the calories of every line, counting a line without a value as zero, signed
    // minus for a removal and plus otherwise; a changed card gets none. For example, lines of 300
    // and 150 kcal removed give −450.
    if (anyKcal && change.verb != QLatin1String("changed")) {
        qint64 total = 0;
        for (const FoodItem &i : items)
            total += i.kcal.value_or(0);
        const QString sign = change.verb == removedVerb ? QStringLiteral("\u2212") : QStringLiteral("+");
        card.badge = l10n().chatKcal(sign + QString::number(total));
    }
    const bool anyMacros =
        std::any_of(items.cbegin(), items.cend(), [](const FoodItem &i) { return i.macros.has_value(); });
    // Macro totals need at least two lines, at least one of them with macros, and a card that is
    // not gone; fiber is added only when its sum is above zero.
    if (anyMacros && items.size() > 1 && !card.gone) {
        Macros sum = Macros::zero();
        for (const FoodItem &i : items)
            if (i.macros)
                sum += *i.macros;
        const auto &l = l10n();
        auto entry = [&](const QColor &dot, const QString &label, double grams) {
            card.macros << MacroEntry{dot, label, l.chatMacroGrams(gramsText(grams))};
        };
        entry(palette::violet, l.chatMacroProtein(), sum.protein);
        entry(palette::yellow, l.chatMacroCarbs(), sum.carbs);
        entry(palette::coral, l.chatMacroFat(), sum.fat);
        if (sum.fiber.value_or(0) > 0)
            entry(palette::green, l.chatMacroFiber(), *sum.fiber);
    }
    return card;
}

} // namespace ovrin
