#pragma once

#include <QTextEdit>

class QMimeData;

namespace ovrin {

// A multi-line field that only ever holds plain text. Whatever comes in by
// paste or drop is taken as its text alone, typed at the caret: it keeps the
// field's own font and the paragraph format (line height) of the line it lands
// in, so a pasted text looks as if it had been typed.
class PlainField : public QTextEdit
{
public:
    explicit PlainField(QWidget *parent = nullptr);

    // What a paste or drop of `source` puts in: its plain text, or nothing.
    static QString pastedText(const QMimeData *source);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};

} // namespace ovrin
