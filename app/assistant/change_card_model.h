#pragma once

#include "assistant/change.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace ovrin {

// What a change card shows, worked out without a screen: the card widget
// only paints this. `today` is the local date the card is read on.
struct CardRow
{
    enum class Look { food, todo, plain, exercise };
    Look look = Look::plain;
    QString text;    // food or exercise name, to-do or plain text
    QString qty;     // food: "×2", "200g"; empty when none
    std::optional<int> kcal;
    QString done;    // exercise: the sets done
    QString planned; // exercise: the sets still planned
    bool checked = false;
    bool struck = false;
    bool operator==(const CardRow &) const = default;
};

struct MacroEntry
{
    QColor dot;
    QString label;
    QString amount; // "31g"
    bool operator==(const MacroEntry &) const = default;
};

struct ChangeCardModel
{
    ChangeKind kind = ChangeKind::todo;
    QString title;
    QString subtitle;
    std::optional<QString> badge; // the food card's kcal total
    bool gone = false;            // removed or undone: struck, grey badge, no macros
    QList<CardRow> rows;          // the before row first, when there is one
    QList<MacroEntry> macros;
};

ChangeCardModel changeCardModel(const Change &change, bool undone, const QDate &today);

// The pieces, for the card and its tests.
QString changeVerbText(const Change &change);
// "today", "tomorrow", "yesterday" or "other".
QString nearness(const QDate &date, const QDate &today);
QString changeDayText(const QDate &date, const QDate &today);
QString changeDetailText(const QString &detail, const QDate &today);
// A meal heading in the current language when it is a meal's English word.
QString changeMealText(const QString &text);
QString changeTitle(const Change &change);
// A food quantity as shown: a bare number gets a leading "×".
QString quantityText(const QString &qty);
CardRow exerciseRow(const QString &line);
// One decimal in the date locale's digits and separator ("2.5", "2,5").
QString oneDecimal(double value);

} // namespace ovrin
