#pragma once

#include <QDate>
#include <QString>

// Writes editing-, step-, large- and note-sheet- pictures for one language.
void writeEditingGallery(const QString &out, const QString &code, const QDate &today);
