/*
 * Splits CSV text in one pass, holding the current field, the record and a physical line counter.
 * A quote opens a quoted field only when nothing of the field has been read yet. After the closing
 * quote, fieldStarted stays set so that only a separator may follow. Line breaks inside quotes are
 * counted too, so each record's line and any fault line name lines of the file as written.
 */
#include "csv.h"

namespace ovrin::server {

CsvText parseCsv(const QString &text)
{
    CsvText out;
    CsvRecord record{1, {}};
    QString field;
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool fieldStarted = false;
    auto endField = [&] {
        record.fields << field;
        field.clear();
        fieldStarted = false;
    };
    auto lineBreakAt = [&](qsizetype at) -> qsizetype { // its length, 0 when none
        if (at >= n)
            return 0;
        if (text[at] == u'\r')
            return at + 1 < n && text[at + 1] == u'\n' ? 2 : 1;
        return text[at] == u'\n' ? 1 : 0;
    };
    while (i < n) {
        const QChar c = text[i];
        // A quote that is not at the start of a field falls through to the check at the bare-field
        // test below and is refused there.
        if (c == u'"' && !fieldStarted && field.isEmpty()) {
            const int startLine = line;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'"') {
                    // Two quotes in a row inside a quoted field stand for one literal quote, and
                    // scanning stays inside the field.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                // A break inside quotes is kept as written (CR LF stays two characters) but still
                // advances the line count.
                if (const qsizetype br = lineBreakAt(i)) {
                    field += text.mid(i, br);
                    i += br;
                    ++line;
                    continue;
                }
                field += text[i++];
            }
            // Only a comma, a line break or the end may follow the closing quote.
            if (!closed || (i < n && text[i] != u',' && !lineBreakAt(i))) {
                // Records finished before the bad field stay in out.records, and the fault names
                // the line where its quote opened.
                out.faultLine = startLine;
                return out;
            }
            fieldStarted = true;
            continue;
        }
        if (c == u',') {
            endField();
            ++i;
            continue;
        }
        if (const qsizetype br = lineBreakAt(i)) {
            endField();
            out.records << record;
            i += br;
            ++line;
            record = CsvRecord{line, {}};
            continue;
        }
        if (c == u'"' || fieldStarted) {
            // A quote inside a bare field, or text after a quoted one.
            out.faultLine = line;
            return out;
        }
        field += c;
        ++i;
    }
    // Text ending in a line break leaves nothing pending, so it adds no empty record. "a\n" gives
    // one record, while "a\n\nb" gives a middle record of one empty field.
    if (!field.isEmpty() || fieldStarted || !record.fields.isEmpty()) {
        endField();
        out.records << record;
    }
    return out;
}

} // namespace ovrin::server
