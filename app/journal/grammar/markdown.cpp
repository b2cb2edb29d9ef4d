/*
 * Reads and writes a week as markdown: a "# Week" title, an optional "## Notes" section, and for
 * each day a "## date" heading followed by list rows and optional "### Training" and "### Food"
 * blocks. parseWeek walks the text once, switching its target on each heading, and hands each row
 * to a callback with the day's index. The two-argument overload collects those rows and normalizes
 * each day. formatWeek writes the same structure back, skipping empty days, and formatItems
 * renders rows indented two spaces per depth. DepthStack turns the raw indent widths of successive
 * lines into nesting depths.
 */
#include "markdown.h"

#include "core/regex.h"
#include "core/text.h"

#include <QStringTokenizer>
#include <vector>

namespace ovrin {

namespace {

// Uses isTrimSpace, the same test as trim, so line edges lose the same characters.
QString trimStart(const QString &s)
{
    qsizetype b = 0;
    while (b < s.size() && isTrimSpace(s[b]))
        ++b;
    return s.mid(b);
}

QString trimEnd(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && isTrimSpace(s[e - 1]))
        --e;
    return s.left(e);
}

// A tab counts as two spaces, so tab-indented and space-indented lists nest alike.
int indentOf(const QString &line)
{
    // Counts only leading spaces and tabs: a tab followed by two spaces gives 4.
    int n = 0;
    for (QChar c : line) {
        if (c == u' ')
            n += 1;
        else if (c == u'\t')
            n += 2;
        else
            break;
    }
    return n;
}

// Rows nest one level below the nearest earlier row indented less; rows
// indented alike are siblings, whatever the widths in between.
class DepthStack
{
public:
    // Pops every earlier indent at least as wide, and the depth is how many remain. Indents 0, 4,
    // 2, 4 give depths 0, 1, 1, 2.
    int depthFor(int indent)
    {
        while (!stack.empty() && stack.back() >= indent)
            stack.pop_back();
        const int depth = static_cast<int>(stack.size());
        stack.push_back(indent);
        return depth;
    }
    // Cleared at each day heading, so a day's first row is at depth 0 whatever the previous day's
    // indents were.
    void clear() { stack.clear(); }

private:
    std::vector<int> stack;
};

// One trimmed line known to hold a list row.
Item listItem(const QString &line, int depth)
{
    // At most one marker is stripped. "[ ] " or a bare "[ ]" gives an open task, and "[x]" or
    // "[X]" followed by a space or the end gives a done one. Anything else is a note, so "- Milk"
    // is a note and "[x]Ship" is a note with text "[x]Ship".
    QString rest = line;
    for (const char *marker : {"- ", "* ", "+ "}) {
        if (rest.startsWith(QLatin1String(marker))) {
            rest = rest.mid(2);
            break;
        }
    }
    static const Regex doneBox(QStringLiteral("^\\[[xX]\\]( |$)"));
    if (rest.startsWith(QLatin1String("[ ] ")) || rest == QLatin1String("[ ]"))
        return Item(trimStart(rest.mid(3)), {.depth = depth});
    if (doneBox.test(rest))
        return Item(trimStart(rest.mid(3)), {.done = true, .depth = depth});
    return Item(rest, {.note = true, .depth = depth});
}

// Indexed by dayOfWeek() - 1, since Qt numbers Monday as 1.
const char *const weekdayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The first word of a day heading: an ISO 8601 calendar date, optionally with a time.
std::optional<QDate> headingDate(const QString &word)
{
    // Four, two and two digits, each dash optional on its own, with an optional time tail. The
    // captured numbers then go to validDate.
    static const Regex re(QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(?:[T ][0-9:.,+\\-Z]*)?$"));
    const auto m = re.match(word);
    if (!m.hasMatch())
        return std::nullopt;
    return validDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

} // namespace

QString formatItems(const QList<Item> &items)
{
    // No items give an empty text.
    if (items.isEmpty())
        return {};
    // Depths are shifted so the shallowest row is written unindented: depths 2 and 3 give zero and
    // two spaces.
    int least = items.front().depth;
    for (const Item &it : items)
        least = std::min(least, it.depth);
    QString out;
    for (const Item &it : items) {
        out += QString(2 * std::max(0, it.depth - least), u' ');
        out += QLatin1String("- ");
        // A note gets only "- ", so listItem reads it back as a note.
        if (!it.note)
            out += it.done ? QLatin1String("[x] ") : QLatin1String("[ ] ");
        QString text = it.text;
        // Line feeds become spaces so each item stays on one line.
        text.replace(u'\n', u' ');
        out += text;
        out += u'\n';
    }
    return out;
}

QList<Item> parseItems(const QString &text)
{
    // A line counts as a list row when it starts with a marker and a space or with a checkbox;
    // indentation sets depth in either case.
    static const Regex listLine(QStringLiteral("^([-*+] |\\[[ xX]\\])"));
    QList<Item> out;
    DepthStack depths;
    for (const QString &line : text.split(u'\n')) {
        const QString t = trim(line);
        if (t.isEmpty())
            continue;
        const int depth = depths.depthFor(indentOf(line));
        if (listLine.test(t))
            out.append(listItem(t, depth));
        else
            out.append(Item(t, {.depth = depth})); // a plain pasted line is a to-do
    }
    return out;
}

QString formatWeek(const Week &week)
{
    // Week number over the year's week count. parseWeek skips this line, because a single-#
    // heading only clears the day.
    QString out = QStringLiteral("# Week %1/%2\n").arg(week.id.week).arg(WeekId::weeksIn(week.id.year));
    const QString note = trim(week.text);
    if (!note.isEmpty())
        out += QLatin1String("\n## Notes\n") + note + u'\n';
    for (int i = 0; i < 7; ++i) {
        const Day &day = week.days[i];
        const QString training = trim(day.training);
        const QString food = trim(day.food);
        const bool rows = !day.items.isEmpty();
        // A day with no rows, no training and no food is left out entirely.
        if (!rows && training.isEmpty() && food.isEmpty())
            continue;
        out += QLatin1String("\n## ") + isoDate(day.date);
        // A week outside the calendar (year 0) has days without a weekday.
        if (day.date.isValid())
            out += u' ' + QLatin1String(weekdayNames[day.date.dayOfWeek() - 1]);
        out += u'\n';
        out += formatItems(day.items);
        if (!training.isEmpty()) {
            // A blank line separates sections only when something precedes them under the same
            // day.
            if (rows)
                out += u'\n';
            out += QLatin1String("### Training\n") + training + u'\n';
        }
        if (!food.isEmpty()) {
            if (rows || !training.isEmpty())
                out += u'\n';
            out += QLatin1String("### Food\n") + food + u'\n';
        }
    }
    return out;
}

Week parseWeek(const WeekId &id, const QString &text)
{
    QList<Item> rows[7];
    // Rows are collected by day index 0 to 6 and attached only after parsing, and then each day is
    // normalized.
    Week week = parseWeek(id, text, [&](int day, Item &&row) { rows[day].append(std::move(row)); });
    for (int i = 0; i < 7; ++i) {
        week.days[i].items = std::move(rows[i]);
        week.days[i].normalize();
    }
    return week;
}

Week parseWeek(const WeekId &id, const QString &text, const std::function<void(int day, Item &&row)> &row)
{
    Week week(id);
    Day *day = nullptr;
    QString notes; // each line followed by a line feed
    DepthStack depths;

    // A block gathers the lines of a training or food section of the current day.
    enum class Sink { none, notes, training, food };
    Sink sink = Sink::none;
    QString block; // each line followed by a line feed

    // Stores the trimmed block in the current day's training or food. A block with no day is
    // dropped. The notes sink is only reset, so several Notes sections all add to the same notes.
    auto flush = [&] {
        if (sink == Sink::training || sink == Sink::food) {
            if (day) {
                const QString joined = trim(block);
                (sink == Sink::training ? day->training : day->food) = joined;
            }
            block.clear();
        }
        sink = Sink::none;
    };

    static const Regex spaces(QStringLiteral("\\s+"));
    // Line by line over the text itself: a week of many short rows would hold
    // a copy of every line besides the rows made of them.
    for (const QStringView line : QStringTokenizer(text, u'\n')) {
        const QString r = trimEnd(line.toString());
        const QString t = trimStart(r);
        if (t.startsWith(u'#')) {
            qsizetype h = 0;
            while (h < t.size() && t[h] == u'#')
                ++h;
            const QString title = trim(t.mid(h));
            const QString key = lower(title);
            // "### Training" and "### Food" switch sections only inside a day. Any other heading
            // of three or more #s is not a heading and falls through to the content handling
            // below.
            if (h == 3 && day && (key == QLatin1String("training") || key == QLatin1String("food"))) {
                flush();
                sink = key == QLatin1String("training") ? Sink::training : Sink::food;
                continue;
            }
            // Ends the current section and day. The title is either Notes, or a heading whose
            // first word is a date matching one of the week's days. A date outside the week, or
            // any other title, leaves no day, so the lines after it are dropped.
            if (h == 2) {
                flush();
                day = nullptr;
                if (key == QLatin1String("notes")) {
                    sink = Sink::notes;
                } else if (const auto date = headingDate(spaces.split(title).value(0))) {
                    for (Day &d : week.days)
                        if (d.date == *date)
                            day = &d;
                    depths.clear();
                }
                continue;
            }
            // Any line that starts with a single '#', such as "#tag", also ends the day, so rows
            // after it up to the next heading are lost.
            if (h == 1) {
                flush();
                day = nullptr;
                continue;
            }
        }
        // Notes and blocks keep each line's indent and lose only trailing space. Inside a day
        // every non-empty line becomes a row through listItem, so an unmarked line is a note here,
        // unlike in parseItems. Lines before any day heading are dropped.
        if (sink == Sink::notes)
            notes += r + u'\n';
        else if (sink != Sink::none)
            block += r + u'\n';
        else if (day && !t.isEmpty())
            row(static_cast<int>(day - week.days.data()), listItem(t, depths.depthFor(indentOf(r))));
    }
    // The last open block has no heading after it, so it must be stored here.
    flush();
    week.text = trim(notes);
    return week;
}

} // namespace ovrin
