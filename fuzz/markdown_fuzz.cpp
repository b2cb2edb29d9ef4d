// The markdown week and list text readers and writers on any text: nothing
// crashes, and a written week reads back as the same week.

#include "input.h"

#include "journal/grammar/markdown.h"

using namespace ovrin;

namespace {

bool sameItems(const QList<Item> &a, const QList<Item> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].text != b[i].text || a[i].done != b[i].done || a[i].note != b[i].note || a[i].depth != b[i].depth)
            return false;
    return true;
}

bool sameWeek(const Week &a, const Week &b)
{
    if (a.text != b.text)
        return false;
    for (int d = 0; d < 7; ++d)
        if (a.days[d].training != b.days[d].training || a.days[d].food != b.days[d].food
            || !sameItems(a.days[d].items, b.days[d].items))
            return false;
    return true;
}

void fuzzOne(const QString &text)
{
    const Week first = fuzz::roundTrip(
                           text, [](const QString &t) { return parseWeek(WeekId(2025, 2), t); }, formatWeek, sameWeek,
                           "a written week reads back as the same week", "a written week is a fixed point")
                           .first;

    // A week outside the calendar has days without dates.
    Week undated = parseWeek(WeekId(0, 1), text);
    undated.days[0].food = first.days[0].food;
    undated.days[0].items = first.days[0].items;
    formatWeek(undated);

    const QList<Item> items = parseItems(text);
    const QString list = formatItems(items);
    fuzz::check(formatItems(parseItems(list)) == list, "written list text is a fixed point", text, list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::run(data, size, fuzzOne);
}
