/*
 * Implements add_todo, check_todo and edit_todo on a day's items, a flat list in which depth nests
 * each row under the nearest shallower row above it. Each tool first reads everything it needs,
 * including any database lookup and the target day of a move. Only then does it call edits.touch,
 * change the day, call edits.changed and record one Change. findTopic, blockEnd and bestMatch
 * supply the lookups.
 */
#include "assistant/todo_tools.h"

#include "assistant/tool_args.h"
#include "assistant/tool_edits.h"

#include "core/json.h"
#include "core/regex.h"
#include "core/text.h"
#include "journal/store/store.h"

namespace ovrin::tool {

namespace {

bool blank(const Item &item)
{
    return trim(item.text).isEmpty();
}

// The day's topic row for a topic: its exact name first, else one that
// contains it or is contained in it ("work" and "work stuff").
qsizetype findTopic(const QList<Item> &rows, const QString &topic)
{
    // Only depth-0 rows can be topics. Example: "work" finds "Work" in the exact pass, or "Work
    // stuff" in the second. Rows with empty text are skipped there, because the empty string is
    // contained in any topic.
    const QString t = lower(topic);
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].depth == 0 && lower(rows[i].text) == t)
            return i;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString text = lower(rows[i].text);
        if (rows[i].depth == 0 && !text.isEmpty() && (text.contains(t) || t.contains(text)))
            return i;
    }
    return -1;
}

// The index just after the row's block: the row and its deeper rows below it.
qsizetype blockEnd(const QList<Item> &rows, qsizetype i)
{
    // Example: with depths 0, 1, 2, 1, 0, the block of row 0 ends at 4 and that of row 1 at 3.
    qsizetype j = i + 1;
    while (j < rows.size() && rows[j].depth > rows[i].depth)
        ++j;
    return j;
}

// Among `candidates` (indexes into rows): the exact text, else the first open row
// containing the words, else the row holding the largest share of the query's words.
std::optional<qsizetype> bestMatch(const QList<Item> &rows, const QList<qsizetype> &candidates, const QString &words)
{
    const QString q = lower(words);
    // Stage one: the whole text is equal, ignoring case and surrounding space.
    for (qsizetype i : candidates)
        if (lower(trim(rows[i].text)) == q)
            return i;
    std::optional<qsizetype> containing;
    for (qsizetype i : candidates)
        if (lower(rows[i].text).contains(q)) {
            if (!rows[i].done)
                return i;
            if (!containing)
                containing = i;
        }
    if (containing)
        return containing;

    static const Regex spaces(QStringLiteral("\\s+"));
    QStringList queryWords;
    // Words shorter than two characters are ignored; if none remain, every score is 0 and nothing
    // matches.
    for (const QString &w : spaces.split(q))
        if (w.size() >= 2)
            queryWords << w;
    const double count = queryWords.isEmpty() ? 1 : double(queryWords.size());
    std::optional<qsizetype> best;
    double bestScore = 0;
    for (qsizetype i : candidates) {
        const QString text = lower(rows[i].text);
        int hits = 0;
        for (const QString &w : std::as_const(queryWords))
            if (text.contains(w))
                ++hits;
        const double score = hits / count;
        // The first candidate always becomes best. A later one replaces it on a higher score, or
        // on an equal score when the later one is open and the best is done.
        if (!best || score > bestScore || (score == bestScore && rows[*best].done && !rows[i].done)) {
            best = i;
            bestScore = score;
        }
    }
    // Example: "call the dentist" against "call dentist" scores 2 of 3 and matches; against
    // "dentist appointment" it scores 1 of 3, below one half.
    if (best && bestScore >= 0.5)
        return best;
    return std::nullopt;
}

} // namespace

TodoTools::TodoTools(Store &store, Clock &clock, ToolEdits &edits) : store(store), clock(clock), edits(edits)
{
}

QString TodoTools::addTodo(const Json &args)
{
    const QDate date = dateArg(args, "date", clock);
    const QString text = str(args, "text");
    const QString topic = str(args, "topic", false);
    const bool note = isTrue(args, "note");
    const ChangeKind kind = note ? ChangeKind::note : ChangeKind::todo;
    Day &day = store.day(date);

    // Without a topic, the item is appended at the end of the day.
    if (topic.isEmpty()) {
        edits.touch(date);
        day.items.append(Item(text, {.note = note}));
        edits.changed(date);
        edits.record({kind, QStringLiteral("added"), QString(), date, {text}, std::nullopt, std::nullopt});
        return QStringLiteral("Added \"") + text + QStringLiteral("\" to ") + isoDate(date) + u'.';
    }

    qsizetype at = findTopic(day.items, topic);
    QString heading;
    if (at < 0) {
        // The topic as the user last wrote it; looked up before anything changes, so a
        // database failure here leaves the day alone.
        store.save();
        // A case-insensitive lookup across all days finds the most recent top-level row with that
        // text, so a new topic heading reuses the user's spelling. With no hit, the topic is used
        // as given.
        const QVariantList found = store.db().database().query(
            QStringLiteral("SELECT text FROM items WHERE depth = 0 AND deleted = 0 AND lower(text) = lower(?) "
                           "ORDER BY date DESC LIMIT 1"),
            {topic});
        heading = found.isEmpty() ? topic : found.front().toMap().value(QStringLiteral("text")).toString();
    } else {
        heading = day.items[at].text;
    }

    edits.touch(date);
    if (at < 0) {
        // A new topic heading goes to the end of the day.
        day.items.append(Item(heading));
        at = day.items.size() - 1;
    }
    // Inserted at the end of the topic's block, so the item follows existing sub-items, one level
    // deeper than the heading.
    day.items.insert(blockEnd(day.items, at), Item(text, {.note = note, .depth = day.items[at].depth + 1}));
    edits.changed(date);
    const QString title = trim(heading);
    edits.record({kind, QStringLiteral("added"), title, date, {text}, std::nullopt, std::nullopt});
    return QStringLiteral("Added \"") + text + QStringLiteral("\" under ") + title + QStringLiteral(" on ")
           + isoDate(date) + u'.';
}

QString TodoTools::checkTodo(const Json &args)
{
    const QDate date = dateArg(args, "date", clock);
    const QString text = str(args, "text");
    // done is true unless given as false, so check_todo checks by default.
    const bool done = !isFalse(args, "done");
    Day &day = store.day(date);

    QList<qsizetype> candidates;
    QStringList open;
    // Notes and blank rows cannot be checked; open rows are collected for the no-match message.
    for (qsizetype i = 0; i < day.items.size(); ++i)
        if (!day.items[i].note && !blank(day.items[i])) {
            candidates << i;
            if (!day.items[i].done)
                open << day.items[i].text;
        }
    const auto best = bestMatch(day.items, candidates, text);
    if (!best)
        fail(QStringLiteral("No to-do on ") + isoDate(date) + QStringLiteral(" matches \"") + text + QStringLiteral("\".")
             + (open.isEmpty() ? QString() : QStringLiteral(" Open ones:\n") + listing(open)));

    edits.touch(date);
    Item &row = day.items[*best];
    row.done = done;
    edits.changed(date);
    edits.record({ChangeKind::todo, done ? QStringLiteral("checked") : QStringLiteral("unchecked"), QString(), date,
                  {row.text}, std::nullopt, std::nullopt});
    return (done ? QStringLiteral("Checked off") : QStringLiteral("Unchecked")) + QStringLiteral(" \"") + row.text
           + QStringLiteral("\" on ") + isoDate(date) + u'.';
}

QString TodoTools::editTodo(const Json &args)
{
    const QDate date = dateArg(args, "date", clock);
    const QString item = lower(str(args, "item"));
    Day &day = store.day(date);

    // Unlike check_todo, any non-blank row can be edited, notes and topic headings included.
    QList<qsizetype> rows;
    for (qsizetype i = 0; i < day.items.size(); ++i)
        if (!blank(day.items[i]))
            rows << i;
    QList<qsizetype> matches;
    // Exact text comes first; substring matches are tried only when none is exact, and more than
    // one match fails with the list.
    for (qsizetype i : rows)
        if (lower(trim(day.items[i].text)) == item)
            matches << i;
    if (matches.isEmpty())
        for (qsizetype i : rows)
            if (lower(day.items[i].text).contains(item))
                matches << i;

    const auto list = [&](const QList<qsizetype> &which) {
        QStringList lines;
        for (qsizetype i : which)
            lines << QString(2 * day.items[i].depth, u' ') + QStringLiteral("- ") + day.items[i].text;
        return lines.join(u'\n');
    };
    if (matches.isEmpty())
        fail(QStringLiteral("No to-do on ") + isoDate(date) + QStringLiteral(" matches \"") + item + QStringLiteral("\".")
             + (rows.isEmpty() ? QString() : QStringLiteral(" The day has:\n") + list(rows)));
    if (matches.size() > 1)
        fail(u'"' + item + QStringLiteral("\" matches more than one row on ") + isoDate(date)
             + QStringLiteral("; give more of its words:\n") + list(matches));

    const qsizetype i = matches.front();
    const qsizetype j = blockEnd(day.items, i);
    const qsizetype n = j - i - 1;
    // Example: a row with two nested rows gives " and its 2 sub-items"; a row without any gives
    // "".
    const QString sub = n == 0 ? QString()
                               : QStringLiteral(" and its ") + QString::number(n)
                                     + (n > 1 ? QStringLiteral(" sub-items") : QStringLiteral(" sub-item"));

    // Removing takes the whole block and records every removed text; the kind follows the top row.
    if (isTrue(args, "remove")) {
        const Item removed = day.items[i];
        QStringList texts;
        for (qsizetype k = i; k < j; ++k)
            texts << day.items[k].text;
        edits.touch(date);
        day.items.remove(i, j - i);
        edits.changed(date);
        edits.record({removed.note ? ChangeKind::note : ChangeKind::todo, QStringLiteral("removed"), QString(), date,
                      texts, std::nullopt, std::nullopt});
        return QStringLiteral("Removed \"") + removed.text + u'"' + sub + QStringLiteral(" from ") + isoDate(date) + u'.';
    }

    const std::optional<QString> newText =
        arg(args, "text") ? std::optional<QString>(str(args, "text")) : std::nullopt;
    const auto done = boolean(arg(args, "done"), QStringLiteral("done"));
    const auto note = boolean(arg(args, "note"), QStringLiteral("note"));
    const QString moveTo = str(args, "move_to", false);
    // A move_to equal to the row's own date counts as no move.
    const QDate target = moveTo.isEmpty() ? date : parseDate(moveTo, QStringLiteral("move_to"));
    const bool moving = target != date;
    // Only given fields count, so repeating the current values still passes this check.
    if (!newText && !done && !note && !moving)
        fail(QStringLiteral("Nothing to change: give text, done, note, move_to, or remove"));
    // Loaded before the first change, so a failure to read the other week changes nothing.
    Day &to = store.day(target);

    const QString old = day.items[i].text;
    edits.touch(date);
    Item &row = day.items[i];
    if (newText)
        row.text = *newText;
    if (note)
        row.note = *note;
    // When done is not given, turning a row into a note clears its done flag.
    if (done)
        row.done = *done;
    else if (note == true)
        row.done = false;
    const Item edited = row;

    if (moving) {
        // The block is appended to the target day with its depths rebased so its top row sits at
        // depth 0: depths 1 and 2 become 0 and 1.
        QList<Item> cut = day.items.mid(i, j - i);
        day.items.remove(i, j - i);
        for (Item &r : cut)
            r.depth -= edited.depth;
        edits.touch(target);
        to.items.append(cut);
        edits.changed(target);
    }
    edits.changed(date);

    const QString state = edited.note   ? QStringLiteral("note")
                          : edited.done ? QStringLiteral("done")
                                        : QStringLiteral("to do");
    const bool textChanged = newText && *newText != old;
    QString verb;
    // A move wins. Otherwise the verb is "changed" when the text differs, when note is given or
    // when done is not given; only a lone done flag reads as checked or unchecked.
    if (moving)
        verb = QStringLiteral("moved");
    else if (textChanged || note || !done)
        verb = QStringLiteral("changed");
    else
        verb = *done ? QStringLiteral("checked") : QStringLiteral("unchecked");
    std::optional<QString> detail;
    if (moving)
        detail = QStringLiteral("from ") + isoDate(date);
    else if (note)
        detail = QStringLiteral("now a ") + state;
    // The change is recorded under the target date, where the row now is.
    edits.record({edited.note ? ChangeKind::note : ChangeKind::todo, verb, QString(), target, {edited.text},
                  textChanged ? std::optional<QString>(old) : std::nullopt, detail});
    const QString where = moving ? QStringLiteral("moved") + sub + QStringLiteral(" to ") + isoDate(target)
                                 : QStringLiteral("on ") + isoDate(date);
    return QStringLiteral("Changed to \"") + edited.text + QStringLiteral("\" (") + state + QStringLiteral("), ") + where
           + u'.';
}

} // namespace ovrin::tool
