/*
 * Turns free-form training text into a Session, line by line: a whole-line duration sets the
 * session's minutes, a digit-free rest word or day-kind phrase is noted, and any other line is an
 * exercise line. Exercise lines are normalised, split on white space and stripped of extent tokens
 * (minutes, km, km/h, slope). The leading tokens that are not numberish form the name, and the
 * rest are read as sets by readSets; a line with no name continues the previous exercise. All
 * patterns and lookup tables live in one Patterns object built on first use and shared through
 * pats(). keptWords replays the same steps over one exercise's lines to recover the tokens the
 * writer would drop.
 */
#include "training.h"

#include "core/regex.h"
#include "core/text.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace ovrin {

namespace {

// Unit words that may end a duration token. They also feed the unit-apart pattern and
// lengthEndings, so a word added here is both matched and joined to a number written apart from
// it.
const QStringList kMinuteWords = {
    u"min"_qs,   u"mins"_qs,   u"minuten"_qs, u"minutes"_qs, u"minutos"_qs, u"minuti"_qs,
    u"minuter"_qs, u"мин"_qs,  u"минут"_qs,   u"минуты"_qs,  u"хв"_qs,      u"хвилин"_qs,
    u"хвилини"_qs, u"分钟"_qs, u"分鐘"_qs,    u"分"_qs,      u"분"_qs,
};
const QStringList kKgWords = {u"kg"_qs, u"кг"_qs};
const QStringList kKmWords = {u"km"_qs, u"公里"_qs, u"км"_qs};

// Kind keys in table order, each with its phrases.
struct KindAliases
{
    // The Session title given when a whole line equals one of the phrases.
    const char16_t *kind;
    std::initializer_list<const char16_t *> phrases;
};

// The Patterns constructor loads these into kindOfPhrase, keyed by the phrase as written, so
// lookups only hit after lower(trim(line)). QHash::insert replaces, so if a phrase were listed
// under two kinds, the later kind would win.
const KindAliases kAliases[] = {
    {u"Leg day",
     {u"leg day", u"beintag", u"día de pierna", u"dia de pierna", u"jambes", u"gambe", u"beendag", u"dzień nóg",
      u"dia de perna", u"bendag", u"день ног", u"день ніг", u"脚の日", u"하체 데이", u"하체", u"练腿日", u"練腿日",
      u"练腿", u"練腿"}},
    {u"Push day",
     {u"push day", u"push-tag", u"push tag", u"día de empuje", u"dia de empuje", u"poussée", u"spinta", u"pushdag",
      u"dzień push", u"dia de empurrar", u"жимовой день", u"жимовий день", u"プッシュの日", u"푸시 데이", u"推日"}},
    {u"Pull day",
     {u"pull day", u"pull-tag", u"pull tag", u"día de tirón", u"dia de tiron", u"tirage", u"trazione", u"pulldag",
      u"dzień pull", u"dia de puxar", u"тяговый день", u"тяговий день", u"プルの日", u"풀 데이", u"拉日"}},
    {u"Upper body",
     {u"upper body", u"oberkörper", u"tren superior", u"haut du corps", u"parte superiore", u"bovenlichaam",
      u"góra ciała", u"membros superiores", u"överkropp", u"верх тела", u"верх тіла", u"上半身", u"상체", u"上肢"}},
    {u"Full body",
     {u"full body", u"ganzkörper", u"cuerpo completo", u"corps entier", u"total body", u"hele lichaam",
      u"całe ciało", u"corpo inteiro", u"helkropp", u"всё тело", u"все тело", u"усе тіло", u"全身", u"전신"}},
    {u"Core", {u"core", u"rumpf", u"gainage", u"кор", u"体幹", u"코어", u"核心"}},
    {u"Cardio", {u"cardio", u"kondition", u"кардио", u"кардіо", u"有酸素", u"유산소", u"有氧"}},
    {u"Mobility",
     {u"mobility", u"movilidad", u"mobilité", u"mobilità", u"mobiliteit", u"mobilność", u"mobilidade",
      u"rörlighet", u"мобильность", u"мобільність", u"モビリティ", u"모빌리티", u"灵活性", u"活動度"}},
};

// A line equal to one of these after trim and lower marks a rest. None holds a digit, and
// parseTrainingUntil relies on that when it looks them up only for digit-free lines.
const char16_t *const kRestWords[] = {
    u"rest",       u"rest day",   u"休息",       u"休息日",          u"ruhetag",     u"pause",
    u"descanso",   u"día de descanso", u"dia de descanso", u"repos", u"jour de repos", u"riposo",
    u"giorno di riposo", u"rust", u"rustdag",    u"odpoczynek",      u"dzień odpoczynku", u"vila",
    u"vilodag",    u"отдых",      u"день отдыха", u"відпочинок",     u"день відпочинку", u"休養",
    u"休養日",     u"休み",       u"휴식",       u"휴식일",          u"쉬는 날",
};

// Backslash-escapes every regex metacharacter so each word is matched literally; for example,
// "km/h" becomes "km\/h".
QString escaped(const QString &word)
{
    static const QString special = u"\\^$.*+?()[]{}|/-"_qs;
    QString out;
    for (QChar c : word) {
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

// An alternation of literal words, longest first so that a word never loses to its own prefix.
QString alt(QStringList words)
{
    std::stable_sort(words.begin(), words.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // Escaping comes after sorting, so the order follows the lengths of the raw words.
    for (QString &w : words)
        w = escaped(w);
    return words.join(u'|');
}

// Every compiled pattern and lookup table the reader needs. It is built once by pats() and only
// read afterwards.
struct Patterns
{
    // A plain decimal such as "62.5", which readSets takes as a weight.
    Regex decimal{u"^\\d+\\.\\d+$"_qs};
    // Reps, then the set count: "8x3" is three sets of 8 reps. The "×" and "*" signs are accepted
    // as well.
    Regex times{u"^(\\d+)[x×*](\\d+)$"_qs, Regex::ignoreCase};
    // One set with its own weight: "5@100" is 5 reps at 100.
    Regex at{u"^(\\d+)@(\\d+(?:\\.\\d+)?)$"_qs};
    // A weight with its unit attached, such as "60kg" or "60кг".
    Regex kg{u"^(\\d+(?:\\.\\d+)?)(?:"_qs + alt(kKgWords) + u")$"_qs, Regex::ignoreCase};
    // The unit may stand apart from the number here, so that a whole line like "30 min" matches. A
    // bare "m" counts as minutes, which is why takeExtents reads "500m" as 500 minutes: this
    // pattern is tried before the metre one.
    Regex duration{u"^(\\d+)\\s*("_qs + alt(kMinuteWords + QStringList{u"m"_qs}) + u")$"_qs, Regex::ignoreCase};
    Regex speed{u"^(\\d+(?:\\.\\d+)?)(km/h|kmh|kph|公里/小时)$"_qs, Regex::ignoreCase};
    Regex km{u"^(\\d+(?:\\.\\d+)?)("_qs + alt(kKmWords) + u")$"_qs, Regex::ignoreCase};
    // Whole metres only, with "meter(s)" or "米". takeExtents turns them into km.
    Regex meters{u"^(\\d+)(米|meters?)$"_qs, Regex::ignoreCase};
    // A slope with an ASCII or full-width percent sign, such as "5%".
    Regex slope{u"^(\\d+(?:\\.\\d+)?)[%％]$"_qs};

    // The lookahead refuses a number that runs on as digits or is followed by kg or a set sign. In
    // "incline 60kg", backtracking to "6" leaves "0" next and fails, so 60kg stays a weight.
    Regex slopeWord{u"(?:坡度|\\b(?:incline|slope)\\b)\\s*(\\d+(?:\\.\\d+)?)\\s*[%％]?(?![\\d.]|\\s*(?:kg|[x×*@]))"_qs,
                    Regex::ignoreCase};
    // Turns "时速 8" into " 8km/h " in normalised. There are no ASCII letters, so no case folding is
    // needed.
    Regex speedWord{u"(?:时速|速度)\\s*(\\d+(?:\\.\\d+)?)(?![\\d.])"_qs};
    // Joins a unit to the number written apart from it, so "30 min" becomes the single token
    // "30min". The lookahead keeps a longer word apart: "3 minimal" is left alone.
    Regex unitApart{u"(\\d)\\s+("_qs
                        + alt(kMinuteWords + kKmWords + QStringList{u"kph"_qs, u"米"_qs, u"meters"_qs, u"meter"_qs})
                        + u")(?![a-z])"_qs,
                    Regex::ignoreCase};
    // Closes the gaps in "8km / h" so it becomes "8km/h" and the speed pattern can read it.
    Regex perHour{u"(\\d(?:km|公里))\\s*/\\s*(h|小时)(?![a-z])"_qs, Regex::ignoreCase};

    // Searched anywhere in an exercise's name to guess the day's kind; the first that matches counts.
    struct KindPattern
    {
        QString kind;
        Regex re;
    };
    // Tried in the order added: pull, push, leg, core, cardio. A name matching both the pull and
    // the leg patterns counts only as pull.
    std::vector<KindPattern> kinds;

    QString lengthEndings; // last characters of the minute, kilometre and metre words, in both cases
    // Lower-case phrase to kind title, from kAliases.
    QHash<QString, QString> kindOfPhrase;
    QSet<QString> restWords;

    Patterns()
    {
        // Each kind pattern is unanchored and case-blind, so it hits anywhere in an exercise name.
        const auto add = [&](const char16_t *kind, const char16_t *pattern) {
            kinds.push_back({QString::fromUtf16(kind), Regex(QString::fromUtf16(pattern), Regex::ignoreCase)});
        };
        // The "(?!er)" after "row" keeps names with "rower", which is listed under cardio, from
        // counting as pull.
        add(u"Pull day",
            u"引体|划船|2头|二头|背|引體|划船|pull|row(?!er)|curl|lat|chin-?up|klimmzug|rudern|latzug|bizeps|dominada|"
            u"remo|traction|rowing|trazion|rematore|optrek|roeien|podciąg|wiosł|barra fixa|remada|rodd|подтяг|тяга|"
            u"бицепс|підтяг|біцепс|懸垂|ローイング|ラットプル|カール|턱걸이|로우|컬|랫풀");
        add(u"Push day",
            u"俯卧撑|卧推|3头|三头|肩|伏地挺身|臥推|push|bench|dip|press|bankdrück|liegestütz|trizeps|banca|flexion|"
            u"fondo|développé|pompe|panca|piegament|bankdruk|opdruk|wyciskan|pompk|supino|flexõe|bänkpress|armhävning|"
            u"жим|отжим|брусья|трицепс|віджим|брус|ベンチ|腕立て|ディップス|プレス|벤치|푸시업|팔굽혀|딥스|프레스");
        add(u"Leg day",
            u"腿|深蹲|硬拉|squat|leg|lunge|deadlift|kniebeuge|beinpresse|kreuzheben|ausfallschritt|sentadilla|zancada|"
            u"peso muerto|fente|soulevé de terre|accosciat|affond|stacco|przysiad|wykrok|martwy ciąg|agachamento|"
            u"avanço|levantamento terra|knäböj|utfall|marklyft|присед|выпад|станов|присід|випад|スクワット|"
            u"デッドリフト|ランジ|脚|스쿼트|데드리프트|런지|레그");
        add(u"Core",
            u"core|腹|平板|卷腹|plank|crunch|planke|bauch|plancha|abdominal|planche|abdo|addominal|buikspier|deska|"
            u"brzuch|prancha|planka|mage|планк|пресс|прес|腹筋|クランチ|플랭크|복근|크런치");
        add(u"Cardio",
            u"跑|run|bike|骑|swim|游泳|騎|row machine|laufen|joggen|radfahr|fahrrad|schwimm|correr|carrera|bici|nadar|"
            u"natación|course|courir|vélo|natation|corsa|nuoto|hardlop|fiets|zwem|bieg|rower|pływ|corrida|bicicleta|"
            u"natação|löpning|cykl|simning|бег|велос|плаван|біг|ジョギング|ランニング|自転車|水泳|달리기|러닝|조깅|"
            u"자전거|수영");
        // Adds the last character of each length unit in its own, lower and upper forms, once
        // each; "km" adds 'm' and 'M'.
        for (const QString &w : kMinuteWords + kKmWords + QStringList{u"m"_qs, u"米"_qs, u"meter"_qs, u"meters"_qs})
            for (QChar c : {w.back(), w.back().toLower(), w.back().toUpper()})
                if (!lengthEndings.contains(c))
                    lengthEndings += c;
        for (const auto &k : kAliases)
            for (const char16_t *p : k.phrases)
                kindOfPhrase.insert(QString::fromUtf16(p), QString::fromUtf16(k.kind));
        for (const char16_t *w : kRestWords)
            restWords.insert(QString::fromUtf16(w));
    }
};

// A function-local static: it is built on the first call, C++ makes that initialisation
// thread-safe, and every later call shares the same object.
const Patterns &pats()
{
    static const Patterns p;
    return p;
}

// The matcher folds case by Unicode's full sets, so KELVIN SIGN would match "k" and
// LONG S "s". Case-blind matching here never maps a non-ASCII letter onto ASCII, so
// these two are masked by a caseless stand-in of the same length before matching.
bool needsMask(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() == 0x212A || c.unicode() == 0x017F)
            return true;
    return false;
}

// Returns s itself when nothing needs masking. Otherwise each masked character is one UTF-16 unit
// replaced by one unit, so lengths and offsets stay the same.
QString masked(const QString &s)
{
    if (!needsMask(s))
        return s;
    QString out = s;
    for (QChar &c : out)
        if (c.unicode() == 0x212A || c.unicode() == 0x017F)
            c = QChar(0xFFFD);
    return out;
}

// Offsets in the result hold for s, but any captured text comes from the masked copy.
QRegularExpressionMatch matchCaseless(const Regex &re, const QString &s)
{
    return re.match(masked(s));
}

// Replaces every match of `re` in `s`, matching on the masked text but keeping the
// original characters outside the matches (the mask keeps every offset).
QString replaceCaseless(const Regex &re, const QString &s,
                        const std::function<QString(const QRegularExpressionMatch &)> &fn)
{
    // Without masked characters, the plain replacement gives the same result.
    if (!needsMask(s))
        return re.replaceAll(s, fn);
    const QString m = masked(s);
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(m);
    while (it.hasNext()) {
        const auto hit = it.next();
        // The text between matches is copied from s, so masked characters come back there. fn sees
        // the masked match, so inside a replacement they stay masked.
        out += QStringView(s).mid(last, hit.capturedStart() - last);
        out += fn(hit);
        last = hit.capturedEnd();
    }
    out += QStringView(s).mid(last);
    return out;
}

// Every token pattern begins with a digit; the check spares names the matcher.
bool startsWithDigit(const QString &s)
{
    // ASCII digits only; a full-width digit does not count.
    return !s.isEmpty() && s[0] >= u'0' && s[0] <= u'9';
}

// A run of ASCII digits as a 64-bit integer; none when it does not fit.
std::optional<qint64> integer(QStringView digits)
{
    // Uses GCC/Clang overflow builtins, so "9223372036854775808" gives none instead of wrapping.
    // Empty input and any non-ASCII-digit character also give none.
    qint64 v = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9' || __builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c.unicode() - u'0', &v))
            return std::nullopt;
    }
    return digits.isEmpty() ? std::nullopt : std::optional<qint64>(v);
}

// A run of ASCII digits as a real number, however long.
double magnitude(QStringView digits)
{
    if (const auto v = integer(digits))
        return double(*v);
    return digits.toDouble();
}

std::optional<double> real(QStringView digits)
{
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// ECMAScript white space and line terminators.
bool isSpace(char16_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        // The general-punctuation spaces U+2000 to U+200A.
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Splits on runs of isSpace. Running i up to s.size() flushes the last token. Leading, trailing
// and repeated spaces give no empty tokens, and an empty string gives an empty list.
QStringList tokensOf(const QString &s)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        const bool space = i == s.size() || isSpace(s[i].unicode());
        if (space && start >= 0) {
            out.append(s.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return out;
}

// The set token shapes. Each is decided by one pattern; cheap character tests pick
// the only pattern that could match, so most tokens never reach the matcher.
enum class Shape { other, integer, decimal, times, at, kg };

struct Classified
{
    Shape shape = Shape::other;
    std::optional<QRegularExpressionMatch> match; // of the shape's pattern, when one ran
};

bool allDigits(QStringView s) // the test of "^\d+$"
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// At most one pattern runs, and which one is picked by cheap tests in this order: a last character
// g/G/г/Г picks kg, then '@', then '.', and otherwise times. If that pattern fails, the token is
// other. "8x3kg" therefore ends in g, fails kg and is other, as is "5@60kg".
Classified classify(const QString &token)
{
    if (!startsWithDigit(token))
        return {};
    if (allDigits(token))
        return {Shape::integer, {}};
    const Patterns &p = pats();
    const char16_t last = token.back().unicode();
    const auto tryShape = [&](Shape shape, const Regex &re) -> std::optional<Classified> {
        auto m = matchCaseless(re, token);
        if (m.hasMatch())
            return Classified{shape, std::move(m)};
        return std::nullopt;
    };
    std::optional<Classified> c;
    if (last == u'g' || last == u'G' || last == u'г' || last == u'Г')
        c = tryShape(Shape::kg, p.kg);
    else if (token.contains(u'@'))
        c = tryShape(Shape::at, p.at);
    else if (token.contains(u'.'))
        c = tryShape(Shape::decimal, p.decimal);
    else
        c = tryShape(Shape::times, p.times);
    return c.value_or(Classified{});
}

bool isNumberish(const QString &token)
{
    // The done bar counts as numberish, so a "|" also ends an exercise name.
    return token == u"|" || classify(token).shape != Shape::other;
}

struct LineExtent
{
    ExerciseExtent extent;
    // The token is still removed from the line, but the exercise is marked not clean.
    bool unreadable = false; // an extent whose number does not fit
};

// Takes the extents out of `tokens`, wherever they stand.
LineExtent takeExtents(QStringList &tokens)
{
    const Patterns &p = pats();
    LineExtent out;
    ExerciseExtent &e = out.extent;
    for (qsizetype i = 0; i < tokens.size();) {
        const QString &t = tokens[i];
        // Every extent is a number with a unit or a sign after it.
        if (!startsWithDigit(t) || (t.back() >= u'0' && t.back() <= u'9')) {
            ++i;
            continue;
        }
        // Matched on the masked token. Every capture used is digits and a dot, so the mask never
        // shows up in a value.
        const QString m = masked(t);
        const QChar last = t.back();
        bool taken = true;
        // The last character tells which unit could end the token.
        if (last == u'%' || last == u'％') {
            // A later extent of the same kind overwrites an earlier one: "5km 3km" leaves km at 3.
            if (auto hit = p.slope.match(m); hit.hasMatch()) {
                if (auto v = real(hit.capturedView(1)))
                    e.slope = v;
                else
                    out.unreadable = true;
            } else {
                taken = false;
            }
        } else if (last == u'h' || last == u'H' || last == u'时') {
            if (auto hit = p.speed.match(m); hit.hasMatch()) {
                if (auto v = real(hit.capturedView(1)))
                    e.kmh = v;
                else
                    out.unreadable = true;
            } else {
                taken = false;
            }
        } else if (!p.lengthEndings.contains(last)) {
            taken = false;
        } else if (auto hit = p.duration.match(m); hit.hasMatch()) {
            if (auto v = integer(hit.capturedView(1)))
                e.minutes = v;
            else
                out.unreadable = true;
        } else if (auto hit = p.km.match(m); hit.hasMatch()) {
            if (auto v = real(hit.capturedView(1)))
                e.km = v;
            else
                out.unreadable = true;
        } else if (auto hit = p.meters.match(m); hit.hasMatch()) {
            if (auto v = integer(hit.capturedView(1)))
                e.km = double(*v) / 1000;
            else
                out.unreadable = true;
        } else {
            taken = false;
        }
        // After a removal, i stays put because the next token has moved into place.
        if (taken)
            tokens.removeAt(i);
        else
            ++i;
    }
    return out;
}

// Only the fields that are set overwrite, so an extent on a continuation line adds to the exercise
// without clearing the values it already has.
void applyExtent(Exercise &ex, const ExerciseExtent &e)
{
    if (e.minutes)
        ex.minutes = e.minutes;
    if (e.km)
        ex.km = e.km;
    if (e.kmh)
        ex.kmh = e.kmh;
    if (e.slope)
        ex.slope = e.slope;
}

// Adds one line's set tokens (sets, weights and the done bar) to an exercise.
// With `kept`, also notes the tokens the writer would not write back: those
// not recognised, and weights that no set follows before the next weight.
void readSets(QStringList tokens, Exercise &ex, QList<KeptWord> *kept = nullptr)
{
    // The weight carries over from the last set already read, so a continuation line "8x3" reuses
    // the previous line's weight.
    std::optional<double> weight = ex.sets.isEmpty() ? std::nullopt : ex.sets.last().kg;
    std::optional<KeptWord> unused; // the latest weight, until a set takes it
    qsizetype unusedAt = 0;         // its place among the kept words
    const auto keepUnused = [&] {
        if (kept && unused)
            kept->insert(unusedAt, *unused);
        unused.reset();
    };
    // The first bar's index is taken before all bars are removed, so it counts positions in the
    // bar-free list. For "8 8 | 8", bar is 2, and doneCount becomes 2 when j reaches 2.
    const qsizetype barAt = tokens.indexOf(u"|"_qs);
    const std::optional<qsizetype> bar = barAt >= 0 ? std::optional<qsizetype>(barAt) : std::nullopt;
    tokens.removeAll(u"|"_qs);
    const qsizetype n = tokens.size();

    std::vector<Classified> shapes;
    shapes.reserve(size_t(n));
    for (const QString &t : tokens)
        shapes.push_back(classify(t));
    const auto is = [&](qsizetype j, Shape shape) { return j >= 0 && j < n && shapes[size_t(j)].shape == shape; };

    for (qsizetype j = 0; j < n; ++j) {
        if (bar && j == *bar && !ex.doneCount)
            ex.doneCount = int(ex.sets.size());
        const QString &t = tokens[j];
        const qsizetype setsBefore = ex.sets.size();
        const auto &hitOrNone = shapes[size_t(j)].match;
        const auto group = [&](int g) { return hitOrNone ? hitOrNone->capturedView(g) : QStringView(); };
        std::optional<double> newWeight;
        bool recognised = true;
        switch (shapes[size_t(j)].shape) {
        case Shape::kg:
            newWeight = real(group(1));
            recognised = newWeight.has_value();
            break;
        case Shape::decimal:
            newWeight = real(t);
            recognised = newWeight.has_value();
            break;
        case Shape::times: {
            const auto reps = integer(group(1));
            const auto count = integer(group(2));
            // kMaxSetsPerToken caps how many sets one token may append. "5x0" is recognised but
            // adds no set.
            recognised = reps && count && *count <= kMaxSetsPerToken;
            if (recognised)
                for (qint64 k = 0; k < *count; ++k)
                    ex.sets.append({*reps, weight});
            break;
        }
        case Shape::at: {
            const auto reps = integer(group(1));
            const auto kg = real(group(2));
            // An "at" set carries its own weight and leaves the running weight unchanged.
            recognised = reps && kg;
            if (recognised)
                ex.sets.append({*reps, kg});
            break;
        }
        case Shape::integer: {
            const auto k = integer(t);
            bool asWeight = false;
            // A leading integer followed by at least two integers is a weight when it is at least
            // 20 and at least 2.5 times the largest of them. "60 8 8 8" gives three sets of 8 at
            // 60, while "20 10 10" gives three sets of 20, 10 and 10 reps.
            if (j == 0 && ex.sets.isEmpty() && is(j + 1, Shape::integer) && is(j + 2, Shape::integer)) {
                const double kv = magnitude(t);
                if (kv >= 20) {
                    double largest = 0;
                    for (qsizetype r = j + 1; is(r, Shape::integer); ++r)
                        largest = std::max(largest, magnitude(tokens[r]));
                    asWeight = kv >= 2.5 * largest;
                }
            }
            // An integer before a times token, at the start or right after another times token, is
            // a weight. In "60 8x3 70 8x2", both 60 and 70 are weights.
            if (!asWeight && is(j + 1, Shape::times) && (j == 0 || is(j - 1, Shape::times)))
                asWeight = true;
            if (!k)
                recognised = false;
            else if (asWeight)
                newWeight = double(*k);
            else
                ex.sets.append({*k, weight});
            break;
        }
        case Shape::other:
            recognised = false;
            break;
        }
        if (!recognised) {
            ex.clean = false;
            // An unrecognised token is kept with the number of sets before it, so the writer knows
            // where it stood.
            if (kept)
                kept->append({t, ex.sets.size()});
            continue;
        }
        if (newWeight) {
            weight = newWeight;
            ex.weights.append(*newWeight);
            // The earlier weight never took a set before this one replaced it, so it is kept at
            // the place it was seen. In "60kg 70kg 8x3", 60kg is kept and 70kg is taken by 8x3.
            keepUnused();
            unused = KeptWord{t, setsBefore};
            // The insertion index for this weight among the kept words, in case no set takes it.
            unusedAt = kept ? kept->size() : 0;
        } else if (kept) {
            const auto shape = shapes[size_t(j)].shape;
            // Sets that use the running weight take it. An "at" set does not, since it brings its
            // own weight.
            if (shape != Shape::at && ex.sets.size() > setsBefore)
                unused.reset();
            else if (shape == Shape::times && ex.sets.size() == setsBefore)
                kept->append({t, setsBefore}); // "5x0": no set to write
        }
    }
    // A weight still pending at the end of the line has no set after it and is kept.
    keepUnused();
    // A bar after every token marks all the sets read so far as done, as in "8 8 |".
    if (bar && *bar >= n && !ex.doneCount)
        ex.doneCount = int(ex.sets.size());
}

// Counts each exercise under the first kind its masked name matches, then picks the kind with the
// highest count. Ties go to the kind counted first because the test is strict. With "squat" then
// "bench", leg and push each have 1, so the title is "Leg day". When nothing matches, the first
// exercise's name is used, so exercises must not be empty.
QString titleFor(const QList<Exercise> &exercises)
{
    const auto &kinds = pats().kinds;
    std::vector<int> counts(kinds.size());
    std::vector<size_t> order; // kinds in the order they were first counted
    for (const Exercise &ex : exercises) {
        const QString name = masked(ex.name);
        for (size_t k = 0; k < kinds.size(); ++k) {
            if (kinds[k].re.test(name)) {
                if (counts[k]++ == 0)
                    order.push_back(k);
                break;
            }
        }
    }
    if (order.empty())
        return exercises.first().name;
    size_t best = order.front();
    for (size_t k : order)
        if (counts[k] > counts[best])
            best = k;
    return kinds[best].kind;
}

// The whole line is a duration; minutes is none when its number does not fit.
bool durationLine(const QString &trimmed, std::optional<qint64> &minutes)
{
    if (!startsWithDigit(trimmed))
        return false;
    // minutes stays untouched when the line is not a duration.
    const auto hit = matchCaseless(pats().duration, trimmed);
    if (!hit.hasMatch())
        return false;
    minutes = integer(hit.capturedView(1));
    return true;
}

// A digit, white space and a letter that can begin a unit: where a unit may stand
// apart from its number.
bool unitApartFrom(const QString &s)
{
    // Covers, in both cases where they have them, the first characters of every unit word in
    // unitApart. A false hit only costs a regex run.
    static const QString starts = u"mMkKмМхХкК分분公米"_qs;
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9' || !isSpace(s[i + 1].unicode()))
            continue;
        qsizetype j = i + 1;
        while (j < s.size() && isSpace(s[j].unicode()))
            ++j;
        if (j < s.size() && starts.contains(s[j]))
            return true;
    }
    return false;
}

bool containsDigit(const QString &s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// ASCII letters compared without case; the word is lower-case ASCII.
bool containsWord(const QString &s, QLatin1StringView word)
{
    const qsizetype n = word.size();
    for (qsizetype i = 0; i + n <= s.size(); ++i) {
        qsizetype k = 0;
        while (k < n && (s[i + k].unicode() | 0x20) == char16_t(word[k].unicode()))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// The steps run in this order: bars (ASCII and full-width) are spaced into "|" tokens, slope and
// speed words become padded number tokens, the ends are trimmed, units are joined to their numbers
// and "/ h" is closed up. "Treadmill incline 5 30 min" becomes "Treadmill  5%  30min", which gives
// the tokens "Treadmill", "5%" and "30min".
QString normalised(const QString &trimmed)
{
    const Patterns &p = pats();
    QString s = trimmed;
    if (s.contains(u'|') || s.contains(u'｜')) {
        s.replace(u'|', u" | "_qs);
        s.replace(u'｜', u" | "_qs);
    }
    if (!containsDigit(s))
        return s; // every pattern below needs a number
    // Each pattern runs only where its words could be; the checks never miss a match.
    if (s.contains(u"坡度") || containsWord(s, QLatin1StringView("incline")) || containsWord(s, QLatin1StringView("slope")))
        s = replaceCaseless(p.slopeWord, s, [](const QRegularExpressionMatch &m) {
            return u' ' + m.captured(1) + u"% "_qs;
        });
    if (s.contains(u"时速") || s.contains(u"速度"))
        s = p.speedWord.replaceAll(s, [](const QRegularExpressionMatch &m) {
            return u' ' + m.captured(1) + u"km/h "_qs;
        });
    s = trim(s);
    if (unitApartFrom(s))
        s = replaceCaseless(p.unitApart, s, [](const QRegularExpressionMatch &m) {
            return m.captured(1) + m.captured(2);
        });
    if (s.contains(u'/'))
        s = replaceCaseless(p.perHour, s, [](const QRegularExpressionMatch &m) {
            return m.captured(1) + u'/' + m.captured(2);
        });
    return s;
}

} // namespace

Exercise::Exercise(QString name, int firstLine, int lastLine)
    : name(std::move(name)), firstLine(firstLine), lastLine(lastLine)
{
}

// The four extent fields, so a caller can compare or copy them as one value.
ExerciseExtent Exercise::extent() const
{
    return {minutes, km, kmh, slope};
}

size_t qHash(const TSet &s, size_t seed)
{
    // 0.0 and -0.0 are equal weights, so they must hash alike.
    const double kg = s.kg ? (*s.kg == 0 ? 0.0 : *s.kg) : 0.0;
    // Mixing in has_value keeps a set with no weight apart from one at 0.
    return qHashMulti(seed, s.reps, s.kg.has_value(), kg);
}

// An exact whole-line lookup after trim and lower. A phrase with any extra word, or one with a
// digit, gives none.
std::optional<QString> kindOf(const QString &line)
{
    const auto &phrases = pats().kindOfPhrase;
    const auto it = phrases.constFind(lower(trim(line)));
    if (it == phrases.cend())
        return std::nullopt;
    return *it;
}

// Like kindOf, only an exact whole-line match counts.
bool isRestLine(const QString &line)
{
    return pats().restWords.contains(lower(trim(line)));
}

// Also true when the number is too large to fit, as the reader still skips such a line.
bool isTimeLine(const QString &line)
{
    std::optional<qint64> ignored;
    return durationLine(trim(line), ignored);
}

// Replays the reader over the exercise's lines, using the same '\n' split and line indices that
// parseTrainingUntil counts. It returns nothing when the range falls outside the text, when a
// later line starts another exercise, or when the replayed sets differ from the exercise's.
// Extents are removed but not applied, and tokens before the first numberish one on the first line
// are passed over as the name.
QList<KeptWord> keptWords(const QString &text, const Exercise &exercise)
{
    const QStringList lines = text.split(u'\n');
    if (exercise.firstLine < 0 || exercise.lastLine < exercise.firstLine || exercise.lastLine >= lines.size())
        return {};
    QList<KeptWord> kept;
    Exercise ex;
    for (int i = exercise.firstLine; i <= exercise.lastLine; ++i) {
        // The lines the reader passes over inside an exercise.
        const QString t = trim(lines[i]);
        std::optional<qint64> minutes;
        if (t.isEmpty() || durationLine(t, minutes))
            continue;
        if (!containsDigit(t)) {
            const QString low = lower(t);
            if (pats().restWords.contains(low) || pats().kindOfPhrase.contains(low))
                continue;
        }
        QStringList tokens = tokensOf(normalised(t));
        takeExtents(tokens);
        qsizetype first = 0;
        while (first < tokens.size() && !isNumberish(tokens[first]))
            ++first;
        if (i > exercise.firstLine && first > 0)
            return {}; // a named line starts another exercise: not this one's lines
        readSets(tokens.mid(first), ex, &kept);
    }
    // A mismatch means the text and the exercise no longer agree, so no words are returned rather
    // than misplaced ones.
    if (ex.sets != exercise.sets)
        return {};
    // A kept word is marked last when no set follows it, so the writer knows it belongs after
    // every set.
    for (KeptWord &w : kept)
        w.last = w.setsBefore >= ex.sets.size();
    return kept;
}

namespace {
// Counts every read, as parseTraining goes through parseTrainingUntil. Relaxed order is enough
// because only the count is read, and nothing else is ordered by it.
std::atomic<int> trainingReads{0};
} // namespace

int trainingParses()
{
    return trainingReads.load(std::memory_order_relaxed);
}

Session parseTraining(const QString &text)
{
    return parseTrainingUntil(text, {});
}

// The loop bound lets a text ending in '\n' yield a final empty line, and empty text yields one
// empty line. i counts every line, blank and skipped ones included, so firstLine and lastLine
// index text.split('\n').
Session parseTrainingUntil(const QString &text, const std::function<bool(const Session &)> &enough)
{
    trainingReads.fetch_add(1, std::memory_order_relaxed);
    Session session;
    std::optional<QString> kind;
    bool sawRest = false;
    // Line by line, so that a read that stops early copies only what it read.
    int i = -1;
    for (qsizetype from = 0; from <= text.size();) {
        ++i;
        // Checked before each line, the first included, so a stopped read holds only whole lines.
        // The title is still computed from what was read.
        if (enough && enough(session))
            break;
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        const QString t = trim(text.mid(from, end - from));
        from = end + 1;
        if (t.isEmpty())
            continue;
        std::optional<qint64> minutes;
        if (durationLine(t, minutes)) {
            // A duration whose number does not fit is still a duration line; it just says nothing.
            if (minutes)
                session.minutes = minutes;
            continue;
        }
        // No rest word or kind phrase holds a digit.
        if (!containsDigit(t)) {
            const QString low = lower(t);
            if (pats().restWords.contains(low)) {
                sawRest = true;
                continue;
            }
            if (const auto it = pats().kindOfPhrase.constFind(low); it != pats().kindOfPhrase.cend()) {
                // When several kind phrases appear, the last one read wins.
                kind = *it;
                continue;
            }
        }

        QStringList tokens = tokensOf(normalised(t));
        const LineExtent ext = takeExtents(tokens);
        qsizetype first = 0;
        while (first < tokens.size() && !isNumberish(tokens[first]))
            ++first;
        const QString name = tokens.mid(0, first).join(u' ');
        const QStringList setTokens = tokens.mid(first);

        // A line with no name starts an exercise only when none exists yet; its name is then
        // empty. Otherwise its sets, extents and line join the previous exercise.
        if (!name.isEmpty() || session.exercises.isEmpty()) {
            Exercise ex(name, i, i);
            applyExtent(ex, ext.extent);
            readSets(setTokens, ex);
            if (ext.unreadable)
                ex.clean = false;
            session.exercises.append(std::move(ex));
        } else {
            Exercise &ex = session.exercises.last();
            readSets(setTokens, ex);
            applyExtent(ex, ext.extent);
            if (ext.unreadable)
                ex.clean = false;
            ex.lastLine = i;
        }
    }

    // A rest word only makes a rest day when no exercise was read. A kind phrase takes precedence
    // over the title guessed from the exercise names.
    session.rest = sawRest && session.exercises.isEmpty();
    if (session.exercises.isEmpty())
        session.title = sawRest ? u"Rest"_qs : QString();
    else
        session.title = kind ? *kind : titleFor(session.exercises);
    return session;
}

} // namespace ovrin
