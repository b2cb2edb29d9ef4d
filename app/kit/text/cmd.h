#pragma once

#include <QKeySequence>
#include <QString>

namespace ovrin {

// The prefix of every shortcut label and the modifier's name in prose.
inline const QString cmd = QStringLiteral("Ctrl+");
inline const QString cmdName = QStringLiteral("Ctrl");

// A single key with Control held and no other modifier.
inline QKeySequence cmdKey(Qt::Key key) { return QKeySequence(QKeyCombination(Qt::ControlModifier, key)); }

} // namespace ovrin
