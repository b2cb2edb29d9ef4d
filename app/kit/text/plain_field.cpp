#include "kit/text/plain_field.h"

#include <QMimeData>
#include <QTextCursor>

namespace ovrin {

PlainField::PlainField(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
}

QString PlainField::pastedText(const QMimeData *source)
{
    return source && source->hasText() ? source->text() : QString();
}

bool PlainField::canInsertFromMimeData(const QMimeData *source) const
{
    return !isReadOnly() && !pastedText(source).isEmpty();
}

void PlainField::insertFromMimeData(const QMimeData *source)
{
    const QString text = pastedText(source);
    if (text.isEmpty() || isReadOnly())
        return;
    // Not a document fragment: its paragraphs would bring a format of their
    // own (line height, margins) in place of the field's.
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace ovrin
