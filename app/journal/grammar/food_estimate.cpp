/*
 * Estimates kcal and macros for a food item from its name and amount, using a table of foods. Each
 * row holds a multilingual pattern, kcal per portion, gram, ml, bowl or slice, and macro shares.
 * Starts reads from each pattern's text the characters or pairs a match can begin with, and Screen
 * turns these into bitmasks, so candidates limits the patterns run on a name. named picks the
 * matching rows: the first alone, unless the name joins foods with a word such as "with". amount
 * reads the leading number and unit, estimate turns them into kcal rounded to 5, and
 * estimateMacros splits a kcal value across the rows' macro shares.
 */
#include "journal/grammar/food_estimate.h"

#include "core/regex.h"
#include "core/text.h"
#include "journal/grammar/food_number.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <limits>
#include <vector>

namespace ovrin {

namespace {

// Word characters: ASCII digits and letters, Latin and combining marks,
// Cyrillic, Hangul syllables and both apostrophes. Chinese and Japanese are
// none, so their words match anywhere in a name.
QString withBoundaries(QString pattern)
{
    // Each "\\b" becomes a pair of lookarounds: a word character ahead and none behind, or one
    // behind and none ahead. "\\bkip\\b" thus matches in "kip rice" but not inside "skip".
    static const QString w = QStringLiteral(
        "[0-9A-Za-z\\u00c0-\\u024f\\u0300-\\u036f\\u0400-\\u04ff\\uac00-\\ud7af\\u2019']");
    static const QString boundary =
        QStringLiteral("(?:(?<!") + w + QStringLiteral(")(?=") + w + QStringLiteral(")|(?<=") + w +
        QStringLiteral(")(?!") + w + QStringLiteral("))");
    return pattern.replace(QStringLiteral("\\b"), boundary);
}

Regex ri(const char16_t *pattern)
{
    return Regex(withBoundaries(QString::fromUtf16(pattern)), Regex::ignoreCase | Regex::unicode);
}

struct Food
{
    Regex pattern;
    QString text; // the pattern as written, read by the screen below
    // kcal of one portion, used when no unit applies; protein, carbs and fat below are shares of
    // kcal, and fiberPer100 is grams of fiber per 100 kcal.
    std::optional<int> portionKcal;
    std::optional<double> kcalPerGram;
    std::optional<double> kcalPerMl;
    std::optional<int> kcalPerBowl;
    std::optional<int> kcalPerSlice;
    double protein, carbs, fat, fiberPer100;
    // These flags let named count a sesame sauce once, as sesame.
    bool sesame = false;
    bool dressing = false;
};

// A cheap screen before the patterns run: the pairs of characters with which
// a match of each row can begin (or the single character, where the match
// can end after it), compared case-folded. A pattern whose start this reader
// cannot follow makes its row always tried. Lookarounds are skipped, which
// only lets more names through.
class Starts
{
public:
    // Holds the starts a match can begin with: two characters, or one where the match may end
    // after it or its second character cannot be read.
    QSet<QString> found;

    // False when the start of the pattern cannot be told from its text.
    bool read(QStringView pattern)
    {
        // "ab|c?d" yields "ab", "cd" and "d"; the last comes in because c is optional and d can
        // end the match.
        for (QStringView alt : alternatives(pattern)) {
            const bool known = firsts({alt}, [&](QChar first, const Cont &rest) {
                if (first.isNull())
                    return false; // an empty alternative matches anywhere
                const bool paired = firsts(rest, [&](QChar second, const Cont &) {
                    found.insert(second.isNull() ? QString(first) : QString(first) + second);
                    return true;
                });
                if (!paired)
                    found.insert(QString(first));
                return true;
            });
            // One unreadable alternative makes the whole pattern unknown.
            if (!known)
                return false;
        }
        return true;
    }

private:
    using Cont = QList<QStringView>;

    // Walks a pattern outside escapes and character classes, telling `at` each
    // character with the group depth after it; the first index `at` accepts, or -1.
    template <typename At>
    static qsizetype scan(QStringView p, At at)
    {
        // A backslash skips the escaped character, and inside a class only ] matters. Depth is
        // reported after a bracket changes it, so a group's own ( is seen at depth 1.
        int depth = 0;
        bool inClass = false;
        for (qsizetype i = 0; i < p.size(); ++i) {
            const QChar c = p[i];
            if (c == u'\\') {
                ++i;
                continue;
            }
            if (inClass) {
                inClass = c != u']';
                continue;
            }
            if (c == u'[')
                inClass = true;
            else if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
            if (at(i, c, depth))
                return i;
        }
        return -1;
    }

    // Splits at top-level bars only: "(a|b)c|d" gives "(a|b)c" and "d".
    static QList<QStringView> alternatives(QStringView p)
    {
        QList<QStringView> out;
        qsizetype start = 0;
        scan(p, [&](qsizetype i, QChar c, int depth) {
            if (c == u'|' && depth == 0) {
                out.append(p.mid(start, i - start));
                start = i + 1;
            }
            return false;
        });
        out.append(p.mid(start));
        return out;
    }

    static qsizetype closing(QStringView p)
    {
        // Called on text starting with "(": that bracket raises the depth to 1, and the ) that
        // brings it back to 0 closes it.
        return scan(p, [](qsizetype, QChar c, int depth) { return c == u')' && depth == 0; });
    }

    static Cont then(QStringView rest, const Cont &cont)
    {
        // The rest of the current piece, followed by the pieces after it; cont.mid(1) drops the
        // piece being consumed.
        Cont out{rest};
        out.append(cont.mid(1));
        return out;
    }

    // Calls f(c, continuation) for every character c that can be consumed
    // first, and f(null) when the sequence can end before consuming one.
    template <typename F>
    static bool firsts(Cont cont, const F &f)
    {
        // Empty pieces are passed over; when none remain, the sequence may end here, which is
        // reported as a null character.
        while (!cont.isEmpty() && cont.front().isEmpty())
            cont.removeFirst();
        if (cont.isEmpty())
            return f(QChar(), cont);
        const QStringView s = cont.front();
        if (s.startsWith(u"\\b"))
            return firsts(then(s.mid(2), cont), f);

        qsizetype end; // index of the element's last character
        QList<QStringView> choices;
        QString set;
        // Lookarounds are passed over as zero width, giving up when they are quantified. Other
        // groups try each alternative followed by the rest.
        if (s[0] == u'(') {
            end = closing(s);
            if (end < 0)
                return false;
            const QStringView inner = s.mid(1, end - 1);
            if (inner.startsWith(u"?=") || inner.startsWith(u"?!") || inner.startsWith(u"?<")) {
                if (end + 1 < s.size() && QStringView(u"?*+{").contains(s[end + 1]))
                    return false;
                return firsts(then(s.mid(end + 1), cont), f);
            }
            choices = alternatives(inner.startsWith(u"?:") ? inner.mid(2) : inner);
        } else if (s[0] == u'[') {
            end = s.indexOf(u']');
            if (end < 0)
                return false;
            const QStringView chars = s.mid(1, end - 1);
            // Only plain lists of characters are read; negated classes, escapes and ranges give
            // up.
            if (chars.isEmpty() || chars.startsWith(u'^') || chars.contains(u'\\') || chars.contains(u'-'))
                return false;
            set = chars.toString();
        } else if (QStringView(u"\\.^$)|").contains(s[0]) || s[0].isSurrogate()) {
            return false;
        } else {
            end = 0;
            set = s[0];
        }

        bool optional = false;
        qsizetype next = end + 1;
        if (next < s.size()) {
            // A ? lets the element be skipped, so the rest is also asked for its first characters;
            // *, + and counted repeats give up.
            if (s[next] == u'?') {
                optional = true;
                ++next;
            } else if (QStringView(u"*+{").contains(s[next])) {
                return false;
            }
        }
        const Cont rest = then(s.mid(next), cont);
        for (QChar c : set)
            if (!f(c, rest))
                return false;
        for (QStringView alt : choices) {
            Cont inner{alt};
            inner.append(rest);
            if (!firsts(inner, f))
                return false;
        }
        return !optional || firsts(rest, f);
    }
};

char16_t folded(QChar c)
{
    // Folds one UTF-16 unit at a time, the same way for patterns and names, so both sides compare
    // alike.
    return c.toCaseFolded().unicode();
}

quint32 pairKey(char16_t a, char16_t b)
{
    // The first unit goes in the high 16 bits: 'a' and 'b' give 0x00610062.
    return (quint32(a) << 16) | b;
}

constexpr std::nullopt_t no = std::nullopt;

const std::vector<Food> &foods()
{
    // Row order matters: without a joining word named takes the first matching row, so narrower
    // rows come before broader ones, such as latte before coffee and milk, chicken breast before
    // chicken, and salmon before fish. The arguments after the pattern are the portion, per-gram,
    // per-ml, per-bowl and per-slice kcal, then the protein, carbs and fat shares and the fiber
    // per 100 kcal.
    static const std::vector<Food> table = [] {
        std::vector<Food> t;
        t.reserve(34);
        const auto add = [&](const char16_t *p, std::optional<int> portion, std::optional<double> perGram,
                             std::optional<double> perMl, std::optional<int> perBowl, std::optional<int> perSlice,
                             double protein, double carbs, double fat, double fiber) {
            t.push_back(Food{ri(p), QString::fromUtf16(p), portion, perGram, perMl, perBowl, perSlice, protein, carbs,
                             fat, fiber});
        };
        add(u"pizza|披萨|比萨|披薩|пицц|піц|ピザ|피자", no, no, no, no, 285, 0.17, 0.45, 0.38, 1.2);
        add(u"banan|banaan|банан|香蕉|バナナ|바나나", 105, 0.89, no, no, no, 0.04, 0.93, 0.03, 2.9);
        add(u"orange|橙|柳丁|apfelsine|naranja|arancia|arance|sinaasappel|pomarańcz|laranja|apelsin|appelsin|"
            u"апельсин|オレンジ|오렌지",
            62, no, no, no, no, 0.08, 0.9, 0.02, 4.6);
        add(u"apple|苹果|蘋果|apfel|äpfel|manzana|pomme(?! de terre)|\\bmel[ae]\\b|appel|jabłk|maçã|äpple|яблок|"
            u"яблук|りんご|リンゴ|林檎|사과",
            95, 0.52, no, no, no, 0.02, 0.95, 0.03, 4.6);
        add(u"egg|鸡蛋|雞蛋|蛋|\\b(ei|eier|eieren|ovos?)\\b|huevo|œuf|oeuf|uov[oa]|jaj|ägg|яйц|яиц|яєц|卵|たまご|"
            u"玉子|계란|달걀",
            72, no, no, no, no, 0.35, 0.02, 0.63, 0);
        add(u"latte|拿铁|拿鐵|ラテ|라떼", 190, no, 0.55, no, no, 0.22, 0.35, 0.43, 0);
        add(u"coffee|咖啡|americano|美式|kaffee?|café|cafe|caffè|caffe|koffie|kaw[aęy]|кофе|кав[аиуі]|コーヒー|커피",
            5, no, no, no, no, 0.3, 0.7, 0, 0);
        add(u"milk|牛奶|milch|leche|\\blait\\b|melk|mlek|leite|mjölk|молок|牛乳|ミルク|우유", 160, no, 0.64, no, no,
            0.21, 0.3, 0.49, 0);
        add(u"yogh?urt|酸奶|優格|joghurt|jogurt|yogur|yaourt|iogurte|йогурт|ヨーグルト|요거트|요구르트", 150, 0.6, no,
            no, no, 0.25, 0.45, 0.3, 0);
        add(u"protein|蛋白粉|shake|proteína|protéine|proteina|białk|протеин|протеїн|プロテイン|프로틴|단백질", 120, no,
            no, no, no, 0.75, 0.15, 0.1, 0);
        add(u"面(?!包)|麵(?!包)|麺|noodle|ramen|nudel|fideos|nouilles|spaghetti|pasta|noedels|makaron|macarrão|nudlar|"
            u"лапш|макарон|паста|ラーメン|うどん|蕎麦|국수|라면",
            450, no, no, 450, no, 0.14, 0.7, 0.16, 1.0);
        add(u"chicken breast|鸡胸|雞胸|hähnchenbrust|pechuga|blanc de poulet|petto di pollo|kipfilet|pierś z kurczaka|"
            u"peito de frango|kycklingbröst|грудк|鶏むね|鶏胸|むね肉|닭가슴살",
            250, 1.65, no, no, no, 0.8, 0, 0.2, 0);
        add(u"chicken|鸡(?!蛋)|雞(?!蛋)|hähnchen|huhn|hühn|pollo|poulet|\\bkip\\b|kurczak|frango|kyckling|куриц|курин|"
            u"курочк|курк|куряч|鶏|チキン|닭",
            300, 2.1, no, no, no, 0.55, 0, 0.45, 0);
        add(u"beef|牛肉|\\brind|ternera|bœuf|boeuf|manzo|rundvlees|wołow|\\bcarne\\b|nötkött|говядин|яловичин|ビーフ|"
            u"소고기|쇠고기",
            350, 2.5, no, no, no, 0.4, 0, 0.6, 0);
        add(u"pork|猪肉|豬肉|schwein|cerdo|\\bporc(?!i)|maiale|varken|wieprz|schab|porco|fläsk|свинин|豚|ポーク|돼지",
            350, 2.4, no, no, no, 0.35, 0, 0.65, 0);
        add(u"salmon|三文鱼|鮭|lachs|salmón|saumon|salmone|zalm|łoso|salmão|\\blax\\b|лосос|сёмг|семг|サーモン|연어", 300,
            2.1, no, no, no, 0.45, 0, 0.55, 0);
        add(u"fish|鱼|魚|fisch|pescado|poisson|pesce|\\bvis\\b|\\bryb|peixe|fisk|\\bрыб|\\bриб|생선", 200, 1.3, no, no,
            no, 0.7, 0, 0.3, 0);
        add(u"tofu|豆腐|тофу|두부", 120, 0.8, no, no, no, 0.4, 0.1, 0.5, 1.0);
        add(u"rice|米饭|饭|飯|reis|arroz|\\briz\\b|riso|rijst|ryż|\\bris\\b|\\bрис|ご飯|ごはん|ライス|白米|밥", 260, 1.3,
            no, 260, no, 0.08, 0.9, 0.02, 0.3);
        add(u"oat|燕麦|燕麥|hafer|avena|avoine|havermout|owsian|aveia|havre|овсян|вівсян|オートミール|오트밀|귀리", 150,
            no, no, 150, no, 0.14, 0.7, 0.16, 2.7);
        add(u"bread|toast|面包|麵包|吐司|brot|brötchen|\\bpan\\b(?![\\s-]*(?:fried|fry|roast|sear))|\\bpane\\b|"
            u"\\bpain\\b|brood(?!je)|chleb|pão|bröd|хлеб|хліб|тост|パン|トースト|빵|토스트",
            80, no, no, no, 80, 0.13, 0.73, 0.14, 2.5);
        add(u"burger|汉堡|漢堡|hamburguesa|бургер|バーガー|버거", 550, no, no, no, no, 0.22, 0.38, 0.4, 0.5);
        add(u"sandwich|三明治|bocadillo|sándwich|panin[io]|broodje|kanapk|sanduíche|smörgås|macka|бутерброд|сэндвич|"
            u"сендвіч|サンド|샌드위치",
            400, no, no, no, no, 0.2, 0.45, 0.35, 1.0);
        add(u"dumpling|饺子|餃子|gyoza|ギョーザ|pierog|пельмен|вареник|만두", 45, no, no, no, no, 0.17, 0.5, 0.33, 0.6);
        add(u"avocado|牛油果|酪梨|aguacate|avocat|abacate|авокадо|アボカド|아보카도", 240, no, no, no, no, 0.04, 0.19,
            0.77, 4.2);
        add(u"salad|沙拉|salat|ensalada|salade|insalat|sallad|sałat|salada|салат|サラダ|샐러드", 80, no, no, 80, no, 0.15,
            0.55, 0.3, 8.0);
        add(u"sesam|sésam|芝麻酱|麻酱|麻醬|sezam|gergelim|кунжут|ごま|胡麻|참깨", 90, no, no, no, no, 0.1, 0.15, 0.75,
            2.0);
        // Flags the row just added; once it has matched, named drops a later dressing row.
        t.back().sesame = true;
        add(u"dressing|sauce|酱|醬|soße|sosse|salsa|sugo|\\bsaus\\b|\\bsos\\b|molho|sås|соус|ソース|ドレッシング|소스|"
            u"드레싱",
            60, no, no, no, no, 0.02, 0.2, 0.78, 0);
        t.back().dressing = true;
        add(u"nuts?|坚果|堅果|almond|nüsse|nuss|mandel|nuez|nueces|almendra|\\bnoix\\b|amande|\\bnoci\\b|mandorl|noten|"
            u"walnoot|orzech|migdał|nozes|amêndoa|nötter|mandlar|орех|горіх|миндал|мигдал|ナッツ|アーモンド|견과|아몬드",
            170, 6, no, no, no, 0.14, 0.14, 0.72, 1.3);
        add(u"chocolate|巧克力|schokolade|chocolat|cioccolat|chocola|czekolad|choklad|шоколад|チョコ|초콜릿|초코", 210,
            5.4, no, no, no, 0.05, 0.45, 0.5, 1.3);
        add(u"beer|啤酒|bier|cerveza|bière|birra|piw[oa]|cerveja|\\böl\\b|пиво|пива|ビール|맥주", 150, no, 0.43, no, no,
            0.03, 0.35, 0, 0);
        add(u"cola|coke|可乐|可樂|кола|コーラ|콜라", 140, no, 0.42, no, no, 0, 1.0, 0, 0);
        add(u"juice|果汁|saft|zumo|jugo|\\bjus\\b|succo|\\bsap\\b|\\bsok\\b|suco|\\bсок|\\bсік|ジュース|주스|쥬스", 110,
            no, 0.45, no, no, 0.02, 0.96, 0.02, 0.2);
        // Drinks and supplements with no kcal: a count gives 0, while grams or ml give none, as
        // the row has no density.
        add(u"creatin|kreatin|créatine|креатин|肌酸|クレアチン|크레아틴|water|wasser|agua|\\beau\\b|acqua|wod[ayę]|"
            u"água|vatten|\\bвод[аыуи]|水|\\b물\\b|\\btea\\b|\\btee\\b|\\bté\\b|\\bthé\\b|\\btè\\b|\\bthee\\b|herbat|"
            u"chá|\\bte\\b|\\bчай|茶|\\b차\\b",
            0, no, no, no, no, 0, 0, 0, 0);
        return t;
    }();
    return table;
}

const Regex &withRe()
{
    // Short joining words count only as whole words, while &, 配, 加, 和, 拌 and と count anywhere.
    static const Regex re = ri(u"\\b(with|and|mit|und|con|y|avec|et|e|met|en|z|i|com|med|och|с|и|з|і|та)\\b|&|配|加|和|"
                               u"拌|と");
    return re;
}

const Regex &pizzaRe()
{
    // The pizza row's own pattern, tested on its own so the size and count rules apply to any name
    // that mentions pizza.
    static const Regex re = ri(u"pizza|披萨|比萨|披薩|пицц|піц|ピザ|피자");
    return re;
}

// The rows that count for a name: the first match alone, or every match when
// the name joins several foods; a sesame sauce counts once, as sesame.
// Per folded character and pair of characters, the rows whose match can
// begin with it; bit i is row i.
struct Screen
{
    // single maps a folded character to rows that can begin with it alone; pair maps a folded pair
    // to rows beginning with it; always holds rows whose start could not be read.
    QHash<char16_t, quint64> single;
    QHash<quint32, quint64> pair;
    quint64 always = 0;
};

const Screen &screen()
{
    static const Screen s = [] {
        Screen out;
        const auto &table = foods();
        static_assert(sizeof(quint64) * 8 >= 34);
        // Row i gets bit i, and the 34 rows fit in 64 bits.
        for (size_t i = 0; i < table.size(); ++i) {
            const quint64 bit = quint64(1) << i;
            Starts starts;
            if (!starts.read(table[i].text)) {
                out.always |= bit;
                continue;
            }
            for (const QString &start : std::as_const(starts.found)) {
                if (start.size() == 1)
                    out.single[folded(start[0])] |= bit;
                else
                    out.pair[pairKey(folded(start[0]), folded(start[1]))] |= bit;
            }
        }
        return out;
    }();
    return s;
}

quint64 candidates(const QString &name)
{
    const Screen &s = screen();
    // Rows in always are tried for any name; each character and each adjacent pair of the folded
    // name adds its rows. "Rice" folds to "rice", whose pair "ri" marks the rice row.
    quint64 mask = s.always;
    char16_t previous = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = folded(name[i]);
        if (!s.single.isEmpty())
            mask |= s.single.value(c);
        if (i > 0)
            mask |= s.pair.value(pairKey(previous, c));
        previous = c;
    }
    return mask;
}

std::vector<const Food *> named(const QString &input)
{
    const QString name = food::wellFormed(input);
    const quint64 mask = candidates(name);
    const auto &table = foods();
    // Whether the name joins foods is tested once, at the first matching row; without a joining
    // word, that row alone is returned.
    std::optional<bool> several;
    std::vector<const Food *> rows;
    for (size_t i = 0; i < table.size(); ++i) {
        if (!(mask & (quint64(1) << i)) || !table[i].pattern.test(name))
            continue;
        rows.push_back(&table[i]);
        if (!several)
            several = withRe().test(name);
        if (!*several)
            return rows;
    }
    bool sesame = false;
    std::vector<const Food *> out;
    // "salad with sesame sauce" matches the salad, sesame and dressing rows; the dressing row
    // comes after sesame and is dropped.
    for (const Food *f : rows) {
        if (f->dressing && sesame)
            continue;
        sesame = sesame || f->sesame;
        out.push_back(f);
    }
    return out;
}

// Nearest multiple of 5, not below 0; none when not finite or beyond int.
std::optional<int> round5(double x)
{
    // 137.4 gives 135 and 137.5 gives 140; a negative value gives 0.
    const double v = std::floor(x / 5 + 0.5) * 5;
    if (!std::isfinite(v))
        return std::nullopt;
    if (v < 0)
        return 0;
    if (v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

const Regex &amountRe()
{
    // The unit is whatever follows the number, with optional spaces: "200g" gives "200" and "g",
    // and "1 1/2 cups" gives "1 1/2" and "cups". A text that does not start with a number gives
    // none.
    static const Regex re(QStringLiteral("^((?:\\d+\\s+\\d+/\\d+|\\d*[½¼¾⅓⅔]|\\d+/\\d+|\\d+(?:\\.\\d+)?))\\s*(.*)$"));
    return re;
}

const Regex &mixedNumberRe()
{
    static const Regex re(QStringLiteral("^(\\d+)\\s+(\\d+)/(\\d+)$"));
    return re;
}

const Regex &fractionCharRe()
{
    static const Regex re(QStringLiteral("^(\\d*)([½¼¾⅓⅔])$"));
    return re;
}

const Regex &fractionRe()
{
    static const Regex re(QStringLiteral("^(\\d+)/(\\d+)$"));
    return re;
}

double fractionValue(QChar c)
{
    // Reached only with a character that fractionCharRe matched, so the default case is ⅔.
    switch (c.unicode()) {
    case u'½':
        return 0.5;
    case u'¼':
        return 0.25;
    case u'¾':
        return 0.75;
    case u'⅓':
        return 1.0 / 3;
    default:
        return 2.0 / 3;
    }
}

bool isOneOf(const QString &unit, std::initializer_list<const char16_t *> units)
{
    for (const char16_t *u : units)
        if (unit == QStringView(u))
            return true;
    return false;
}

} // namespace

std::optional<Amount> amount(const QString &text)
{
    const auto m = amountRe().match(trim(food::wellFormed(text)));
    if (!m.hasMatch())
        return std::nullopt;
    const QString number = m.captured(1);
    double n;
    // Tries a mixed number, a fraction character, a fraction and a plain number, in that order:
    // "1½" is 1 + 0.5 = 1.5, "3/4" is 0.75, and "½" alone is 0 + 0.5.
    if (const auto mixed = mixedNumberRe().match(number); mixed.hasMatch()) {
        n = food::digitsValue(mixed.capturedView(1)) +
            food::digitsValue(mixed.capturedView(2)) / food::digitsValue(mixed.capturedView(3));
    } else if (const auto ch = fractionCharRe().match(number); ch.hasMatch()) {
        const QStringView digits = ch.capturedView(1);
        n = (digits.isEmpty() ? 0 : food::digitsValue(digits)) + fractionValue(ch.capturedView(2).front());
    } else if (const auto fr = fractionRe().match(number); fr.hasMatch()) {
        n = food::digitsValue(fr.capturedView(1)) / food::digitsValue(fr.capturedView(2));
    } else {
        n = food::digitsValue(number);
    }
    return Amount{n, trim(m.captured(2))};
}

std::optional<int> estimate(const QString &qty, const QString &name)
{
    const auto rows = named(name);
    if (rows.empty())
        return std::nullopt;
    const auto a = amount(qty);
    // Without an amount, one portion is assumed. The unit is the whole text after the number,
    // lower-cased, so qty is expected to hold an amount alone, such as "200g".
    const double n = a ? a->number : 1;
    const QString unit = a ? lower(a->unit) : QString();
    if (!std::isfinite(n))
        return std::nullopt;
    // The weight, volume, size, slice and bowl rules use the first row only; a plain count sums
    // every row.
    const Food &first = *rows.front();

    // A weight or volume the food has no density for gives no estimate
    // rather than a count of portions.
    if (isOneOf(unit, {u"g", u"克", u"kg"})) {
        // qty "200g" with "chicken" is 2.1 × 200 = 420. A food with only a per-ml figure takes its
        // grams as ml.
        const double grams = unit == u"kg" ? n * 1000 : n;
        if (first.kcalPerGram)
            return round5(*first.kcalPerGram * grams);
        if (first.kcalPerMl)
            return round5(*first.kcalPerMl * grams);
        return std::nullopt;
    }
    if (isOneOf(unit, {u"ml", u"毫升", u"l", u"升"})) {
        // "250ml" of milk is 0.64 × 250 = 160.
        const double ml = isOneOf(unit, {u"l", u"升"}) ? n * 1000 : n;
        if (first.kcalPerMl)
            return round5(*first.kcalPerMl * ml);
        if (first.kcalPerGram)
            return round5(*first.kcalPerGram * ml);
        return std::nullopt;
    }
    const bool pizza = pizzaRe().test(food::wellFormed(name));
    // A pizza's kcal grows with the square of its size against 12 inches: "10in" is 2200 ×
    // (10/12)², about 1527.8, rounded to 1530. Other foods measured in inches get none.
    if (isOneOf(unit, {u"inch", u"in", u"\"", u"寸"})) {
        if (!pizza)
            return std::nullopt;
        return round5(2200 * (n / 12) * (n / 12));
    }
    // "2slices" of bread is 2 × 80 = 160. A cup counts as a bowl in the rule below.
    if (first.kcalPerSlice && isOneOf(unit, {u"片", u"枚", u"切れ", u"장", u"조각", u"slice", u"slices"}))
        return round5(*first.kcalPerSlice * n);
    if (first.kcalPerBowl &&
        isOneOf(unit, {u"碗", u"皿", u"그릇", u"공기", u"bowl", u"bowls", u"杯", u"cup", u"cups"}))
        return round5(*first.kcalPerBowl * n);
    // A pizza counted without a unit is 2200 each.
    if (pizza)
        return round5(2200 * n);
    double portions = 0;
    // "2" eggs is 2 × 72 = 144, rounded to 145; "rice with chicken" with no amount is 260 + 300 =
    // 560.
    for (const Food *f : rows)
        portions += f->portionKcal.value_or(0);
    return round5(n * portions);
}

std::optional<Macros> estimateMacros(const QString &name, std::optional<int> kcal)
{
    const auto rows = named(name);
    if (rows.empty() || !kcal)
        return std::nullopt;
    // Each row gets a share of the kcal in proportion to its portion kcal, or an equal share when
    // every portion is 0.
    double total = 0;
    for (const Food *f : rows)
        total += f->portionKcal.value_or(0);
    double protein = 0, carbs = 0, fat = 0, fiber = 0;
    for (const Food *f : rows) {
        double w = total != 0 ? f->portionKcal.value_or(0) / total : 1.0 / double(rows.size());
        w *= *kcal;
        // Protein and carbs count 4 kcal a gram and fat 9, and fiber is per 100 kcal. For a 105
        // kcal banana, protein is 0.04 × 105 / 4 ≈ 1.05, carbs ≈ 24.4, fat ≈ 0.35 and fiber ≈
        // 3.05, which round to 1, 24, 0 and 3.
        protein += f->protein * w / 4;
        carbs += f->carbs * w / 4;
        fat += f->fat * w / 9;
        fiber += w * f->fiberPer100 / 100;
    }
    // Values are rounded half away from zero, giving 0 where no integer results; a fiber of 0 is
    // left out.
    const auto whole = [](double v) { return double(roundHalfAway(v).value_or(0)); };
    const double fib = whole(fiber);
    return Macros{whole(protein), whole(carbs), whole(fat), fib != 0 ? std::optional<double>(fib) : std::nullopt};
}

} // namespace ovrin
