#pragma once

#include "core/json_fwd.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace ovrin {

// What part of a day a change touched. On the wire each is its name.
enum class ChangeKind { food, todo, note, training };

QString changeKindName(ChangeKind kind);
std::optional<ChangeKind> changeKindNamed(const QString &name);

// One journal change made by the assistant: the local tools record one per
// successful writing call, the cloud sends them as cards, and the chat shows
// each as a card. `text` is the one-line English summary the model reads.
struct Change
{
    ChangeKind kind = ChangeKind::todo;
    QString verb;                  // "added", "changed", "removed", "checked", ...; others shown as they came
    QString title;                 // meal heading, topic or training kind; "" when none
    std::optional<QDate> date;     // none for a change over several days
    QStringList lines;             // the rows concerned, in the journal's own text forms
    std::optional<QString> before; // the old text of a changed row
    std::optional<QString> detail; // "moved to Dinner", "from 2026-03-04", "now a note", "on 3 days", ...

    // None when the card cannot be read: an unknown kind or a verb that is not text.
    static std::optional<Change> fromJson(const Json &value);
    Json toJson() const;
    QString text() const;

    bool operator==(const Change &) const = default;
};

// The changes' texts, "; " between: how the model reads what a reply saved.
QString changeTexts(const QList<Change> &changes);

} // namespace ovrin
