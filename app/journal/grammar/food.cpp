/*
 * Reads a day's free-form food text into meals and items, and writes items back in a canonical
 * form that reads back the same. parseFood walks the lines and asks mealHead whether each opens a
 * meal, either a meal word alone or one before a colon. eachLineItem cuts each line at separators
 * and hands every piece to parseItem, which strips macros, then kcal, from the end and an amount
 * from the start, leaving the name. On the writing side, itemText joins an item's parts, itemLine
 * adjusts that text when it would read back differently, and mealLines and foodText build whole
 * meals and days from it. The word table and every pattern are function-local statics built on
 * first use.
 */
#include "journal/grammar/food.h"

#include "core/regex.h"
#include "core/text.h"
#include "journal/grammar/food_number.h"

#include <QHash>
#include <atomic>
#include <QStringTokenizer>

namespace ovrin {

namespace {

const QString kFood = QStringLiteral("Food");
// Longest entry of mealWords in UTF-16 units. The assert there holds every word to it, and
// mealKeyOf relies on it to turn away long lines without lower-casing them.
constexpr qsizetype kLongestMealWord = 16;

// Heading words of every journal language, lower case.
const QHash<QString, MealKey> &mealWords()
{
    // Built once, on first call. Each word maps to one key: in debug builds the assert rejects a
    // word listed twice, and in release builds QHash::insert would let the later set's key win.
    static const QHash<QString, MealKey> words = [] {
        const struct
        {
            MealKey key;
            std::initializer_list<const char16_t *> words;
        } sets[] = {
            {MealKey::breakfast,
             {u"breakfast", u"brekkie", u"brunch", u"早餐", u"早饭", u"早飯", u"早上", u"早", u"frühstück",
              u"fruehstueck", u"desayuno", u"petit-déjeuner", u"petit déjeuner", u"petit-déj", u"petit déj",
              u"petit-dej", u"petit dej", u"colazione", u"ontbijt", u"śniadanie", u"sniadanie", u"café da manhã",
              u"café-da-manhã", u"cafe da manha", u"pequeno-almoço", u"frukost", u"завтрак", u"сніданок", u"朝食",
              u"朝ごはん", u"朝ご飯", u"朝", u"아침", u"아침식사", u"아침 식사", u"조식"}},
            {MealKey::lunch,
             {u"lunch", u"午餐", u"午饭", u"午飯", u"中午", u"中饭", u"中飯", u"mittagessen", u"mittag",
              u"almuerzo", u"déjeuner", u"dejeuner", u"pranzo", u"middageten", u"obiad", u"almoço", u"almoco",
              u"обед", u"обід", u"昼食", u"昼ごはん", u"昼ご飯", u"昼", u"ランチ", u"점심", u"점심식사",
              u"점심 식사"}},
            {MealKey::dinner,
             {u"dinner", u"dinna", u"diner", u"supper", u"晚餐", u"晚饭", u"晚飯", u"晚上", u"abendessen",
              u"abendbrot", u"cena", u"dîner", u"souper", u"avondeten", u"kolacja", u"jantar", u"middag", u"ужин",
              u"вечеря", u"夕食", u"夕ごはん", u"夕ご飯", u"夕飯", u"晩ごはん", u"晩ご飯", u"晩飯", u"夜ごはん", u"夜",
              u"ディナー", u"저녁", u"저녁식사", u"저녁 식사", u"석식"}},
            {MealKey::snack,
             {u"snack", u"snacks", u"加餐", u"零食", u"夜宵", u"下午茶", u"点心", u"點心", u"zwischenmahlzeit",
              u"merienda", u"tentempié", u"en-cas", u"encas", u"en cas", u"collation", u"goûter", u"gouter",
              u"spuntino", u"merenda", u"tussendoortje", u"przekąska", u"przekaska", u"lanche", u"mellanmål",
              u"перекус", u"間食", u"おやつ", u"간식"}},
        };
        QHash<QString, MealKey> h;
        for (const auto &set : sets) {
            for (const char16_t *w : set.words) {
                const QString word = QString::fromUtf16(w);
                Q_ASSERT(word.size() <= kLongestMealWord && !h.contains(word));
                h.insert(word, set.key);
            }
        }
        return h;
    }();
    return words;
}

const Regex &headingRe()
{
    // A heading word of 1 to 12 characters with no colon or comma, an ASCII or full-width colon,
    // then the items: "Lunch: rice, egg" gives "Lunch" and "rice, egg". A comma ahead of the
    // colon, as in "rice, soup: hot", keeps the line from matching.
    static const Regex re(QStringLiteral("^([^:：,，]{1,12})[:：]\\s*(.*)$"));
    return re;
}

const Regex &macroGroupRe()
{
    // A bracket group at the very end, brackets ASCII or full-width and possibly mixed, with no
    // bracket inside: "toast (P5 C20 F3)" captures "P5 C20 F3". The white space before the group
    // is part of the match, so cutting at capturedStart leaves no trailing space.
    static const Regex re(QStringLiteral("\\s*[(（]([^()（）]*)[)）]$"));
    return re;
}

const Regex &macroPartRe()
{
    // One macro part: p, c, f or fiber, then grams with an optional decimal and an optional g. In
    // "fiber5" the f is tried first, fails on the i, and the match backtracks to fiber; "F12g"
    // reads as fat 12.
    static const Regex re(QStringLiteral("^(p|c|f|fiber)\\s*(\\d+(?:\\.\\d+)?)\\s*g?$"), Regex::ignoreCase);
    return re;
}

const Regex &spacesRe()
{
    static const Regex re(QStringLiteral("\\s+"));
    return re;
}

const Regex &macroSeparatorRe()
{
    static const Regex re(QStringLiteral("[\\s,，/]+"));
    return re;
}

const Regex &kcalRe()
{
    // Whole kcal at the end only, with optional spaces: in "2 eggs 140kcal" the match starts at
    // the space before 140.
    static const Regex re(QStringLiteral("\\s*(\\d+)\\s*kcal$"), Regex::ignoreCase);
    return re;
}

const Regex &qtyRe()
{
    // An amount at the start (a mixed number, a fraction character, a fraction or a decimal) with
    // an optional unit, then white space and the name: "200 g chicken" gives "200 g" and
    // "chicken". The name must follow white space, so "2eggs" stays whole. In "2 grapes" the g is
    // tried as a unit, finds no space after it, and the amount falls back to "2".
    static const Regex re(
        QStringLiteral("^((?:\\d+\\s+\\d+/\\d+|\\d*[½¼¾⅓⅔]|\\d+/\\d+|\\d+(?:\\.\\d+)?)\\s*(?:kg|g|克|ml|毫升|l|升|inch|in|\"|"
                       "寸|个|個|根|片|块|塊|碗|杯|勺|枚|本|つ|切れ|皿|개|잔|장|그릇|공기|조각|cups?|bowls?|slices?|pcs|tbsp|tsp|"
                       "scoops?|oz|x)?)\\s+(.+)$"),
        Regex::ignoreCase);
    return re;
}

const Regex &mixedFractionRe()
{
    // Only the start is anchored, so foldAmount can keep whatever unit follows the mixed number.
    static const Regex re(QStringLiteral("^(\\d+)\\s+(\\d+)/(\\d+)"));
    return re;
}

const Regex &trailingZeroRe()
{
    // Strips a final ".0" so that a whole result reads as an integer. The ".0" that parseItem adds
    // on purpose comes after this step.
    static const Regex re(QStringLiteral("\\.0$"));
    return re;
}

const Regex &kcalWordRe()
{
    // One word of whole kcal, possibly with a trailing comma: "350kcal," passes and "350 kcal"
    // does not.
    static const Regex re(QStringLiteral("^\\d+kcal[,，]?$"), Regex::ignoreCase);
    return re;
}

const Regex &macroWordMarksRe()
{
    // isMacroWord drops brackets and commas before testing a word, so "(P20" and "F5)," count as
    // macro words.
    static const Regex re(QStringLiteral("[()（）,，]"));
    return re;
}

// Exact screens that skip a pattern when its match is impossible; the
// food page reads every day on every rebuild.
bool hasAny(const QString &s, QStringView chars)
{
    for (QChar c : s)
        if (chars.contains(c))
            return true;
    return false;
}

bool mayBeMacroToken(QStringView token)
{
    // Screens the first character only: p, c or f in either case, which also covers fiber.
    return !token.isEmpty() && QStringView(u"pPcCfF").contains(token[0]);
}

// ASCII only, as the pattern means it (a Kelvin sign is no k).
bool endsWithKcal(const QString &s)
{
    if (s.size() < 4)
        return false;
    const char *kcal = "kcal";
    for (int i = 0; i < 4; ++i) {
        const char16_t c = s[s.size() - 4 + i].unicode();
        // OR-ing 0x20 lowers an ASCII capital, so "KCAL" and "Kcal" pass; any unit above 0x7f
        // fails first.
        if (c > 0x7f || char(c | 0x20) != kcal[i])
            return false;
    }
    return true;
}

// The text after the last run of white space.
QStringView lastToken(const QString &s)
{
    // Walks back from the end to the first white space. A text without white space comes back
    // whole, and an empty one comes back as an empty view.
    qsizetype i = s.size();
    while (i > 0 && !food::isSpace(s[i - 1]))
        --i;
    return QStringView(s).mid(i);
}

bool mayStartAmount(const QString &s)
{
    // Every amount form in qtyRe starts with a digit or a fraction character, so any other first
    // character skips the pattern.
    return !s.isEmpty() && ((s[0] >= u'0' && s[0] <= u'9') || QStringView(u"½¼¾⅓⅔").contains(s[0]));
}

// A heading found by mealHead: the label as written, and the items text after the colon, which is
// empty when the line has no colon.
struct Head
{
    MealKey key;
    QString label;
    QString rest;
};

std::optional<Head> mealHead(const QString &line)
{
    // Without a colon, or with one that headingRe rejects, the whole line must be a meal word.
    // "Lunch" opens lunch with no items, and "Lunch: rice" gives the label "Lunch" and the rest
    // "rice".
    QString word = line;
    QString rest;
    if (hasAny(line, u":：")) {
        const auto m = headingRe().match(line);
        if (m.hasMatch()) {
            word = trim(m.captured(1));
            rest = m.captured(2);
        }
    }
    const auto key = mealKeyOf(word);
    if (!key)
        return std::nullopt;
    return Head{*key, word, rest};
}

// A line's items one at a time: a line of a great many items is never held
// as a list of pieces.
void eachLineItem(const QString &text, const std::function<void(FoodItem &&)> &fn)
{
    // Testing start <= size visits the piece after the last separator even when it is empty; after
    // that piece start is size + 1 and the loop ends. "rice, egg、tea" hands on rice, egg and tea,
    // and an empty text yields one empty piece, which is skipped.
    const QStringView separators(u",，、");
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !separators.contains(text[end]))
            ++end;
        const QString t = trim(text.mid(start, end - start));
        if (!t.isEmpty())
            fn(parseItem(t));
        start = end + 1;
    }
}

// Protein, carbs and fat all present, or none; a number that is not finite
// leaves the group unread.
std::optional<Macros> readMacros(const QString &text)
{
    // Every piece, split at white space, commas and slashes, must be a macro part, or the whole
    // group is none. "P20 C30 F10" gives 20, 30 and 10 with no fiber; a letter given twice keeps
    // its last value.
    std::optional<double> p, c, f, fiber;
    for (const QString &piece : macroSeparatorRe().split(trim(text))) {
        const auto m = macroPartRe().match(piece);
        if (!m.hasMatch())
            return std::nullopt;
        const auto value = food::decimalValue(m.capturedView(2));
        if (!value)
            return std::nullopt;
        const QString field = lower(m.captured(1));
        if (field == u"p")
            p = value;
        else if (field == u"c")
            c = value;
        else if (field == u"f")
            f = value;
        else
            fiber = value;
    }
    // A group lacking protein, carbs or fat reads as nothing: "C2" alone, or fiber alone, gives
    // none.
    if (!p || !c || !f)
        return std::nullopt;
    return Macros{*p, *c, *f, fiber};
}

// The folded amount, or none when a mixed number has no value that can be
// written (a zero denominator, digits beyond any integer).
std::optional<QString> foldAmount(const QString &text)
{
    // A mixed number becomes a decimal rounded to hundredths. "1 1/2 cups" is 1 + 1/2 = 1.5, or
    // 150 hundredths, written "1.5" with " cups" after it; "1 1/3" gives 133 hundredths, written
    // "1.33".
    QString t = text;
    const auto m = mixedFractionRe().match(t);
    if (m.hasMatch()) {
        const auto a = food::decimalValue(m.capturedView(1));
        const auto b = food::decimalValue(m.capturedView(2));
        const auto c = food::decimalValue(m.capturedView(3));
        if (!a || !b || !c)
            return std::nullopt;
        const auto hundredths = roundHalfAway((*a + *b / *c) * 100);
        if (!hundredths)
            return std::nullopt;
        const QString number = trailingZeroRe().replaceAll(shortestNumber(double(*hundredths) / 100), QString());
        t = number + t.mid(m.capturedEnd());
    }
    // Every amount, folded or not, loses its white space: "200 g" becomes "200g" and "1.5 cups"
    // becomes "1.5cups".
    return spacesRe().replaceAll(t, QString());
}

} // namespace

QString toString(MealKey key)
{
    switch (key) {
    case MealKey::breakfast:
        return QStringLiteral("MealKey.breakfast");
    case MealKey::lunch:
        return QStringLiteral("MealKey.lunch");
    case MealKey::dinner:
        return QStringLiteral("MealKey.dinner");
    case MealKey::snack:
        return QStringLiteral("MealKey.snack");
    case MealKey::other:
        break;
    }
    return QStringLiteral("MealKey.other");
}

Macros Macros::operator+(const Macros &o) const
{
    return {protein + o.protein, carbs + o.carbs, fat + o.fat, fiber.value_or(0) + o.fiber.value_or(0)};
}

// Unlike operator+, scaling leaves a missing fiber missing instead of turning it into 0.
Macros Macros::scale(double x) const
{
    std::optional<double> f;
    if (fiber)
        f = *fiber * x;
    return {protein * x, carbs * x, fat * x, f};
}

size_t qHash(const Macros &m, size_t seed) noexcept
{
    // 0.0 and -0.0 are equal, so they must hash alike.
    const auto h = [](double v) { return v == 0 ? ::qHash(0.0) : ::qHash(v); };
    const auto combine = [](size_t s, size_t v) { return s ^ (v + 0x9e3779b9 + (s << 6) + (s >> 2)); };
    seed = combine(seed, h(m.protein));
    seed = combine(seed, h(m.carbs));
    seed = combine(seed, h(m.fat));
    return combine(seed, m.fiber ? h(*m.fiber) : size_t(0x51ed27));
}

// Scales macros by the ratio of the kcal: an item of 200 kcal with P10, set to 300 kcal, gets P15.
// When the old kcal is 0 or none the ratio is unknown, so the macros stay as they are beside the
// new kcal.
FoodItem FoodItem::withKcal(std::optional<int> k) const
{
    if (macros && k && kcal && *kcal != 0)
        return {qty, name, k, macros->scale(double(*k) / double(*kcal))};
    if (!k)
        return {qty, name, std::nullopt, std::nullopt};
    return {qty, name, k, macros};
}

QString FoodItem::toString() const
{
    return itemText(*this);
}

std::optional<MealKey> mealKeyOf(const QString &word)
{
    // No meal word is longer, and lower-casing never shortens a text: this
    // spares lower-casing every item line.
    if (word.size() > kLongestMealWord && trim(word).size() > kLongestMealWord)
        return std::nullopt;
    const auto &words = mealWords();
    // Trimmed and lower-cased before the lookup, so " LUNCH " finds lunch.
    const auto it = words.constFind(lower(trim(word)));
    if (it == words.cend())
        return std::nullopt;
    return *it;
}

FoodItem parseItem(const QString &input)
{
    // Reads from the end inward, the reverse of itemText's order: macros, then kcal, then the
    // amount at the start, leaving the name. "2 eggs 140kcal P12 C1 F10" gives macros 12, 1 and
    // 10, then kcal 140 from "2 eggs 140kcal", then qty "2" and name "eggs".
    QString text = trim(food::wellFormed(input));
    std::optional<Macros> macros;

    bool grouped = false;
    // A final bracket group settles the macros by itself. Once a group is found, trailing tokens
    // are not tried, so "soup (P5)" keeps "(P5)" in its name.
    if (text.endsWith(u')') || text.endsWith(u'）')) {
        const auto group = macroGroupRe().match(text);
        if (group.hasMatch()) {
            grouped = true;
            macros = readMacros(group.captured(1));
            if (macros)
                text = trim(text.left(group.capturedStart()));
        }
    }
    if (!grouped && mayBeMacroToken(lastToken(text))) {
        // Tokens are taken back from the end while each is a macro part; "140kcal" or any name
        // word stops the walk.
        const QStringList tokens = spacesRe().split(text);
        qsizetype start = tokens.size();
        while (start > 0 && mayBeMacroToken(tokens[start - 1]) && macroPartRe().test(tokens[start - 1]))
            --start;
        if (start < tokens.size()) {
            // When readMacros fails, as for "vitamin C2", the text is left as it was. On success
            // the remaining tokens are rejoined with single spaces.
            macros = readMacros(tokens.mid(start).join(u' '));
            if (macros)
                text = tokens.mid(0, start).join(u' ');
        }
    }

    std::optional<int> kcal;
    // kcal is read after the macros because itemText writes it before them.
    if (endsWithKcal(text)) {
        const auto k = kcalRe().match(text);
        // A value beyond any integer stays in the name.
        if (k.hasMatch() && (kcal = food::intValue(k.capturedView(1))))
            text = trim(text.left(k.capturedStart()));
    }

    QString qty;
    // When a mixed number cannot be folded, qty stays empty and the whole amount remains part of
    // the name.
    if (mayStartAmount(text)) {
        const auto q = qtyRe().match(text);
        if (q.hasMatch()) {
            if (const auto folded = foldAmount(q.captured(1))) {
                qty = *folded;
                text = trim(q.captured(2));
                // A mixed number that folds to a whole one ("2 2/2" is 3) before a
                // name that starts with a fraction would be written as another
                // mixed number ("3 1/2 rice"); its point keeps the two apart.
                if (mixedFractionRe().test(q.captured(1)) && mixedFractionRe().test(qty + u' ' + text))
                    qty += QStringLiteral(".0");
            }
        }
    }
    return {qty, text, kcal, macros};
}

QList<FoodItem> lineItems(const QString &text)
{
    QList<FoodItem> items;
    eachLineItem(text, [&](FoodItem &&item) { items.append(std::move(item)); });
    return items;
}

QString oneWordAmount(const QString &input)
{
    const QString text = food::wellFormed(input);
    // When folding gives none, the text still loses its white space.
    if (auto folded = foldAmount(text))
        return *folded;
    return spacesRe().replaceAll(text, QString());
}

namespace {
// A plain counter read by foodParses; no other data is ordered through it, so relaxed operations
// are used throughout.
std::atomic<int> foodReads{0};
} // namespace

int foodParses()
{
    return foodReads.load(std::memory_order_relaxed);
}

FoodDay parseFood(const QString &text)
{
    foodReads.fetch_add(1, std::memory_order_relaxed);
    FoodDay day;
    std::optional<Meal> open;
    // last holds the index of the latest non-blank line, so trailing blank lines never extend a
    // meal's lastLine.
    int last = 0;
    // Blank lines are skipped but keep their index, so firstLine and lastLine count every line of
    // the text as split here.
    const QStringList lines = food::wellFormed(text).split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = trim(lines[i]);
        if (line.isEmpty())
            continue;
        // A heading closes the open meal. Lines before any heading gather into an `other` meal
        // labelled "Food", and every later line adds to the open meal.
        if (auto head = mealHead(line)) {
            if (open) {
                open->lastLine = last;
                day.meals.append(std::move(*open));
            }
            open = Meal{head->key, head->label, lineItems(head->rest), i, i};
        } else if (!open) {
            open = Meal{MealKey::other, kFood, lineItems(line), i, i};
        } else {
            open->items.append(lineItems(line));
        }
        last = i;
    }
    if (open) {
        open->lastLine = last;
        day.meals.append(std::move(*open));
    }

    // A heading with no items still makes a meal, so a day of only "Lunch" is not empty. Each item
    // adds its kcal or counts as unknown, and likewise for macros: items of 100 kcal and of no
    // kcal give kcal 100 and unknownKcal 1.
    day.isEmpty = day.meals.isEmpty();
    for (const Meal &meal : day.meals) {
        for (const FoodItem &item : meal.items) {
            if (item.kcal)
                day.kcal += *item.kcal;
            else
                ++day.unknownKcal;
            if (item.macros)
                day.macros += *item.macros;
            else
                ++day.noMacros;
        }
    }
    return day;
}

void eachFoodItem(const QString &text, const std::function<void(const Meal &meal, FoodItem &&item)> &fn)
{
    // One Meal object is reused and updated at each heading, so the reference fn receives holds
    // only during that call; its items stay empty and its line numbers stay 0.
    Meal open{MealKey::other, kFood, {}, 0, 0};
    const QString well = food::wellFormed(text);
    for (const QStringView piece : QStringTokenizer(well, u'\n')) {
        const QString line = trim(piece.toString());
        if (line.isEmpty())
            continue;
        QString items = line;
        if (auto head = mealHead(line)) {
            open.key = head->key;
            open.label = head->label;
            items = head->rest;
        }
        eachLineItem(items, [&](FoodItem &&item) { fn(open, std::move(item)); });
    }
}

bool isMealLine(const QString &line)
{
    return mealHead(trim(food::wellFormed(line))).has_value();
}

bool isKcalWord(const QString &word)
{
    return kcalWordRe().test(food::wellFormed(word));
}

bool isMacroWord(const QString &word)
{
    return macroPartRe().test(macroWordMarksRe().replaceAll(food::wellFormed(word), QString()));
}

QString macroText(const Macros &m)
{
    // Written as "P<protein> C<carbs> F<fat>", with " fiber<grams>" when fiber is known: the
    // spaced form that readMacros splits back into parts.
    QString s = u'P' + food::gramsText(m.protein) + QStringLiteral(" C") + food::gramsText(m.carbs) +
                QStringLiteral(" F") + food::gramsText(m.fat);
    if (m.fiber)
        s += QStringLiteral(" fiber") + food::gramsText(*m.fiber);
    return s;
}

QString itemText(const FoodItem &item)
{
    // Parts go in the order qty, name, kcal, macros, with empty ones left out, joined by single
    // spaces.
    QStringList parts;
    if (!item.qty.isEmpty())
        parts.append(item.qty);
    if (!item.name.isEmpty())
        parts.append(item.name);
    if (item.kcal)
        parts.append(QString::number(*item.kcal) + QStringLiteral("kcal"));
    if (item.macros)
        parts.append(macroText(*item.macros));
    return parts.join(u' ');
}

QString itemLine(const FoodItem &item)
{
    // Read back, the line must give this item again: the same amount, name and
    // kcal, and macros when it has them (their numbers in written form).
    const auto readsBack = [&](const QString &line) {
        const QList<FoodItem> read = lineItems(line);
        return read.size() == 1 && read[0].qty == item.qty && read[0].name == item.name
            && read[0].kcal == item.kcal && read[0].macros.has_value() == item.macros.has_value();
    };
    QString line = itemText(item);
    // The plain text is kept when it reads back. Otherwise the macros go in brackets, which
    // parseItem reads before any trailing tokens; if neither form reads back, the plain text
    // stays.
    if (item.macros && !readsBack(line)) {
        // A name ending in macro-like words ("C2") would join the macros
        // written after it; in brackets the macros stand apart.
        QString grouped = itemText({item.qty, item.name, item.kcal, std::nullopt});
        // With no qty, name or kcal, the bracket opens the line without a leading space.
        grouped += (grouped.isEmpty() ? QStringLiteral("(") : QStringLiteral(" (")) + macroText(*item.macros) + u')';
        if (readsBack(grouped))
            line = grouped;
    }
    // An item named "lunch" becomes "lunch,", which is no meal word, and eachLineItem drops the
    // empty piece after the comma. "lunch:" stays a heading even with a comma after it, so the
    // comma goes in front instead, where headingRe cannot match.
    if (mealHead(line)) {
        // An item named like a meal word would open a meal of its own: a
        // separator ahead of it or after it keeps it an item of this meal.
        if (!mealHead(line + u','))
            return line + u',';
        return QStringLiteral(", ") + line;
    }
    return line;
}

QStringList mealLines(const Meal &meal, const QList<FoodItem> &items)
{
    QStringList lines;
    lines.reserve(items.size() + 1);
    // An `other` meal gets no heading line, so it reads back as items ahead of any heading; every
    // other meal starts with its label as typed.
    if (meal.key != MealKey::other)
        lines.append(meal.label);
    for (const FoodItem &item : items)
        lines.append(itemLine(item));
    return lines;
}

QString foodText(const QString &text)
{
    // Rewrites a day in canonical form: blank lines are dropped, each item gets its own line, and
    // "Lunch: rice, 2 eggs" becomes "Lunch", "rice", "2 eggs".
    QStringList lines;
    for (const Meal &meal : parseFood(text).meals)
        lines.append(mealLines(meal, meal.items));
    return lines.join(u'\n');
}

Macros mealMacros(const Meal &meal)
{
    // Starting from zero makes fiber a number even when no item has any; items without macros add
    // nothing.
    Macros sum = Macros::zero();
    for (const FoodItem &item : meal.items)
        if (item.macros)
            sum += *item.macros;
    return sum;
}

QString mealLabel(MealKey key)
{
    switch (key) {
    case MealKey::breakfast:
        return QStringLiteral("Breakfast");
    case MealKey::lunch:
        return QStringLiteral("Lunch");
    case MealKey::dinner:
        return QStringLiteral("Dinner");
    case MealKey::snack:
        return QStringLiteral("Snack");
    case MealKey::other:
        break;
    }
    return kFood;
}

MealKey mealAt(const QDateTime &time)
{
    // Local hours 0 to 9 are breakfast, 10 to 14 lunch, 15 to 20 dinner and 21 to 23 snack, so
    // 20:59 is dinner.
    const int hour = time.toLocalTime().time().hour();
    if (hour < 10)
        return MealKey::breakfast;
    if (hour < 15)
        return MealKey::lunch;
    if (hour > 20)
        return MealKey::snack;
    return MealKey::dinner;
}

} // namespace ovrin
