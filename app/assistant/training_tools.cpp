/*
 * Implements the training tools the model calls: logging lines into a day, editing or removing one
 * exercise line, moving a day's training to another date and renaming an exercise over a date
 * range. Each tool parses its JSON arguments and reads the day's training lines from the Store. It
 * builds new lines with the training grammar (serialize, parseTraining and the kind, time and rest
 * predicates). It then writes through ToolEdits, so the day is snapshotted first, and records one
 * Change. Bad arguments go back to the model through fail(), often with a listing of what the day
 * already has.
 */
#include "assistant/training_tools.h"

#include "assistant/tool_args.h"
#include "assistant/tool_edits.h"

#include "core/json.h"
#include "core/regex.h"
#include "core/text.h"
#include "journal/grammar/training.h"
#include "journal/store/store.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovrin::tool {

namespace {

// The only values logTraining accepts for kind, compared exactly, case included.
const QStringList &kinds()
{
    static const QStringList list{QStringLiteral("Leg day"),    QStringLiteral("Push day"),  QStringLiteral("Pull day"),
                                  QStringLiteral("Upper body"), QStringLiteral("Full body"), QStringLiteral("Core"),
                                  QStringLiteral("Cardio"),     QStringLiteral("Mobility")};
    return list;
}

bool isKind(const QString &line)
{
    // Trims before asking kindOf, so surrounding spaces do not matter.
    return kindOf(trim(line)).has_value();
}

bool isExercise(const QString &line)
{
    const QString t = trim(line);
    // An exercise is any non-blank line that is not a kind, a time or a rest line.
    return !t.isEmpty() && !isKind(t) && !isTimeLine(t) && !isRestLine(t);
}

QStringList exerciseLines(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (isExercise(l))
            out << l;
    return out;
}

// Why a text cannot name an exercise: it would not read back as one.
std::optional<QString> badName(const QString &name)
{
    static const Regex spaces(QStringLiteral("\\s+"));
    if (name.isEmpty())
        return QStringLiteral("a name is needed");
    // U+FF5C is the full-width vertical bar, which this file treats like "|" everywhere a done bar
    // is looked for.
    if (name.contains(u'\n') || name.contains(u'\r') || name.contains(u'|') || name.contains(QChar(0xFF5C)))
        return QStringLiteral("a name is one line, without \"|\"");
    const QString what = isRestLine(name) ? QStringLiteral("rest")
                         : isKind(name)   ? QStringLiteral("kind")
                         : isTimeLine(name) ? QStringLiteral("time")
                                            : QString();
    if (!what.isEmpty())
        return u'"' + name + QStringLiteral("\" is read as a day's ") + what + QStringLiteral(", not an exercise");
    // A word starting with a digit, e.g. "21s", would be read as a number, so names must spell
    // numbers out.
    for (const QString &word : spaces.split(trim(name)))
        if (!word.isEmpty() && word[0] >= u'0' && word[0] <= u'9')
            return u'"' + word + QStringLiteral("\" in \"") + name
                   + QStringLiteral("\" would be read as a number; write the name in words and the numbers in sets, "
                                    "minutes or km");
    return std::nullopt;
}

// The length of `name` at the start of the line, ignoring case, when it is followed
// by nothing, a done bar or a number (so "pull-ups" is not "Pull-ups wide"); else 0.
qsizetype nameAt(const QString &line, const QString &name)
{
    // Compares only the first name.size() characters, ignoring case; e.g. name "pull-ups" on
    // "Pull-ups 3x10" gives 8, since a digit follows after the space, but on "Pull-ups wide 3x10"
    // gives 0, since "w" follows.
    if (name.isEmpty() || line.size() < name.size()
        || QStringView(line).left(name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return 0;
    qsizetype k = name.size();
    while (k < line.size() && isTrimSpace(line[k]))
        ++k;
    if (k == line.size() || line[k] == u'|' || line[k] == QChar(0xFF5C) || (line[k] >= u'0' && line[k] <= u'9'))
        return name.size();
    return 0;
}

// An exercise argument after checking; done counts how many sets, from the front, are finished.
struct ExerciseArg
{
    QString name;
    QList<TSet> sets;
    int done = 0;
    std::optional<double> minutes;
    std::optional<double> km;
};

ExerciseArg exercise(const Json &value, const QString &label)
{
    static const Regex spaces(QStringLiteral("\\s+"));
    if (!value.is_object())
        fail(label + QStringLiteral(" must be an exercise"));
    ExerciseArg e;
    const Json *name = arg(value, "name");
    if (name && name->is_string())
        e.name = trim(spaces.replaceAll(jsonString(*name), QStringLiteral(" ")));
    if (const auto reason = badName(e.name))
        fail(label + QStringLiteral(": ") + *reason);

    const Json *sets = arg(value, "sets");
    if (sets && !sets->is_array())
        fail(label + QStringLiteral(".sets must be a list"));
    // done: false on the exercise marks it as planned, which overrides each set's own done flag.
    const bool planned = isFalse(value, "done");
    // Becomes true at the first set not done; a later done set is then refused, because done sets
    // must all come first.
    bool stillToDo = false;
    if (sets) {
        int i = 0;
        for (const Json &element : *sets) {
            // A set that is not an object is read as an empty one, so it fails the reps check
            // below with its own index in the message.
            const Json set = element.is_object() ? element : Json::object();
            const QString at = label + QStringLiteral(".sets[") + QString::number(i) + u']';
            const Json *reps = arg(set, "reps");
            // Whole, at least 1, and small enough to count without overflow.
            if (!reps || !reps->is_number() || reps->get<double>() != std::floor(reps->get<double>())
                || reps->get<double>() < 1 || reps->get<double>() > std::numeric_limits<int>::max())
                fail(at + QStringLiteral(".reps must be a whole number of reps"));
            auto kg = num(arg(set, "kg"), at + QStringLiteral(".kg"));
            // A weight of 0 is kept as no weight at all.
            if (kg && *kg == 0)
                kg.reset();
            const bool done = !planned && !isFalse(set, "done");
            if (done && stillToDo)
                fail(label + QStringLiteral(": the done sets come first, then the ones still to do"));
            if (done)
                ++e.done;
            else
                stillToDo = true;
            // reps was checked to be whole and within int range, so this cast loses nothing.
            e.sets << TSet{qint64(reps->get<double>()), kg};
            ++i;
        }
    }
    e.minutes = num(arg(value, "minutes"), label + QStringLiteral(".minutes"));
    // The rounded value is discarded here; e.minutes keeps the given value, and extentOf rounds
    // it.
    if (e.minutes)
        rounded(*e.minutes, label + QStringLiteral(".minutes"));
    e.km = num(arg(value, "km"), label + QStringLiteral(".km"));
    // With no sets, done is 1 for a finished exercise and 0 for a plan; a plan that has only a
    // name would say nothing, so it needs minutes or km.
    if (e.sets.isEmpty()) {
        if (planned && !e.minutes && !e.km)
            fail(label + QStringLiteral(": a plan with no sets needs minutes or km"));
        e.done = planned ? 0 : 1;
    }
    return e;
}

ExerciseExtent extentOf(const ExerciseArg &e)
{
    ExerciseExtent x;
    if (e.minutes)
        x.minutes = *roundHalfAway(*e.minutes);
    x.km = e.km;
    return x;
}

// Decides whether a number-with-unit word is a distance; any other unitWord match is a time, so
// "5km" is a distance while "400m" counts as a time.
bool isDistance(const QString &word)
{
    const QString w = lower(word);
    return w.endsWith(QStringLiteral("km")) || w.endsWith(QStringLiteral("公里")) || w.endsWith(QStringLiteral("米"))
           || w.endsWith(QStringLiteral("meter")) || w.endsWith(QStringLiteral("meters"));
}

// What editTraining asks to change on one line; hasMinutes and hasKm tell a key left out from one
// given without a value, which editLine reads as clearing it.
struct LineEdit
{
    QString nameText;
    std::optional<QString> newName;
    std::optional<QList<TSet>> newSets;
    std::optional<int> done; // sets done, with new sets
    std::optional<bool> allDone; // without new sets
    bool hasMinutes = false;
    std::optional<double> minutes;
    bool hasKm = false;
    std::optional<double> km;
};

// The words among a line's set words that new sets do not replace, each with
// the number of sets read before it: notes, gear, a weight no set follows.
// Extents the tool does not write itself (an incline, a speed) go to `extents`.
QList<KeptWord> wordsBesideSets(const QString &line, const QStringList &setWords, QStringList &extents)
{
    const QString t = trim(line);
    // Words the grammar left unused when it read the whole line, each tagged with how many sets
    // came before it.
    const QList<KeptWord> spare = keptWords(t, parseTraining(t).exercises.value(0));
    // Parses the words as the set part of a dummy exercise named "x", so only the words themselves
    // decide what is read.
    const auto read = [](const QStringList &words) {
        return parseTraining(QStringLiteral("x ") + words.join(u' ')).exercises.value(0);
    };
    QList<KeptWord> out;
    QList<qsizetype> at; // the index in setWords of each kept word
    qsizetype lastSet = -1;
    for (qsizetype i = 0; i < setWords.size(); ++i) {
        const QString &w = setWords[i];
        if (w == u"|" || w == QChar(0xFF5C))
            continue;
        const Exercise alone = read({w});
        // A word that alone reads cleanly as sets or a weight is a set word, unless the full line
        // left that same word unused at that same position.
        const bool setWord = alone.name == u"x" && alone.clean && (!alone.sets.isEmpty() || !alone.weights.isEmpty());
        const qsizetype before = read(setWords.mid(0, i)).sets.size();
        const bool unused = std::any_of(spare.cbegin(), spare.cend(), [&](const KeptWord &k) {
            return k.word == w && k.setsBefore == before;
        });
        if (setWord && !unused) {
            lastSet = i;
            continue;
        }
        // Words that alone read only as an extent go to extents, so editLine can write them after
        // the new sets.
        if (alone.name == u"x" && alone.sets.isEmpty() && alone.weights.isEmpty() && alone.timed()) {
            extents << w;
            continue;
        }
        out << KeptWord{w, before};
        at << i;
    }
    // last marks the kept words that came after the line's final set word.
    for (qsizetype k = 0; k < out.size(); ++k)
        out[k].last = at[k] > lastSet;
    return out;
}

// The line rewritten with what changed, everything else as the day wrote it:
// set words first, then time, then distance.
QString editLine(const QString &line, const LineEdit &edit)
{
    static const Regex unitWord(QString::fromUtf8("^\\d+(?:\\.\\d+)?(m|min|mins|分钟|分|km|公里|米|meters?)$"),
                                Regex::ignoreCase);
    static const Regex unitApart(QString::fromUtf8("(\\d)\\s+(min|mins|分钟|分|km|公里|米|meters?)(?![a-z])"),
                                 Regex::ignoreCase);
    static const Regex spaces(QStringLiteral("\\s+"));

    // The name is cut off by length, as nameAt matched it, so what remains holds the set, time and
    // distance words.
    QString rest = trim(line).mid(edit.nameText.size());
    // Bars get spaces around them so each becomes a word of its own, e.g. "3x10|3x10" splits into
    // "3x10", "|" and "3x10".
    rest.replace(u'|', QStringLiteral(" | ")).replace(QChar(0xFF5C), QStringLiteral(" | "));
    // Joins a number to its unit, e.g. "30 min" becomes "30min", so unitWord sees one word.
    rest = trim(unitApart.replaceAll(rest, [](const QRegularExpressionMatch &m) {
        return m.captured(1) + m.captured(2);
    }));

    QStringList setWords, times, distances;
    if (!rest.isEmpty())
        for (const QString &w : spaces.split(rest)) {
            if (unitWord.test(w))
                (isDistance(w) ? distances : times) << w;
            else
                setWords << w;
        }
    // Minutes given replace every time word on the line; minutes given without a value remove them
    // all.
    if (edit.hasMinutes)
        times = edit.minutes ? QStringList{QString::number(*roundHalfAway(*edit.minutes)) + QStringLiteral("min")}
                             : QStringList{};
    if (edit.hasKm)
        distances = edit.km ? QStringList{fmtAmount(*edit.km) + QStringLiteral("km")} : QStringList{};

    // Without new sets only the bar moves: done: true removes it, and done: false puts one at the
    // front so every set is still to do.
    if (!edit.newSets) {
        if (edit.allDone) {
            setWords.removeAll(QStringLiteral("|"));
            if (!*edit.allDone)
                setWords.prepend(QStringLiteral("|"));
        }
    } else {
        // k is the number of done sets; it defaults to all of the new sets.
        const int k = edit.done.value_or(int(edit.newSets->size()));
        QStringList extents;
        const QList<KeptWord> kept = wordsBesideSets(line, setWords, extents);
        // Serializes under the dummy name "x" and drops that first word, leaving the kept words
        // where serialize placed them.
        setWords = serialize(QStringLiteral("x"), *edit.newSets, k, {}, kept).split(u' ').mid(1);
        // A line left with no sets and none done, but with a time or distance, becomes a bar and
        // its kept words, so the line still reads as not done.
        if (edit.newSets->isEmpty() && k < 1 && !(times.isEmpty() && distances.isEmpty())) {
            setWords = QStringList{QStringLiteral("|")};
            for (const KeptWord &w : kept)
                setWords << w.word;
        }
        setWords += extents;
    }
    // The written order is name, set words, times, distances.
    return (QStringList{edit.newName.value_or(edit.nameText)} + setWords + times + distances).join(u' ');
}

} // namespace

TrainingTools::TrainingTools(Store &store, Clock &clock, ToolEdits &edits) : store(store), clock(clock), edits(edits)
{
}

QString TrainingTools::logTraining(const Json &args)
{
    const QDate date = dateArg(args, "date", clock);
    const Json *given = arg(args, "exercises");
    if (given && !given->is_array())
        fail(QStringLiteral("exercises must be a list"));
    QStringList added;
    if (given) {
        int i = 0;
        for (const Json &element : *given) {
            const ExerciseArg e = exercise(element, QStringLiteral("exercises[") + QString::number(i++) + u']');
            // Exercises done without sets pass no done count to serialize; planned ones pass 0,
            // and ones with sets pass how many are done.
            const bool doneWithoutSets = e.sets.isEmpty() && e.done == 1;
            added << serialize(e.name, e.sets, doneWithoutSets ? std::nullopt : std::optional<int>(e.done), extentOf(e));
        }
    }
    std::optional<QString> kind;
    if (arg(args, "kind")) {
        kind = str(args, "kind");
        if (!kinds().contains(*kind))
            fail(QStringLiteral("kind must be one of: ") + kinds().join(QStringLiteral(", ")));
    }
    const auto minutesArg = num(arg(args, "minutes"), QStringLiteral("minutes"));
    const std::optional<int> minutes =
        minutesArg ? std::optional<int>(rounded(*minutesArg, QStringLiteral("minutes"))) : std::nullopt;
    const bool rest = isTrue(args, "rest");

    // These checks keep a rest day apart from exercises and from a kind, and refuse a call that
    // would change nothing.
    if (rest && !added.isEmpty())
        fail(QStringLiteral("a rest day has no exercises"));
    if (added.isEmpty() && !kind && !minutes && !rest)
        fail(QStringLiteral("Nothing to log: give exercises, kind, minutes or rest"));
    if (rest && kind)
        fail(QStringLiteral("a rest day has no kind"));

    QStringList lines = trainingLines(store.day(date));
    // Existing exercises block a rest day instead of being dropped.
    if (rest) {
        const QStringList exercises = exerciseLines(lines);
        if (!exercises.isEmpty())
            fail(isoDate(date)
                 + QStringLiteral(" has exercises, so it can't be a rest day: remove them with edit_training or move "
                                  "them with move_training first. The day has:\n")
                 + listing(exercises));
    }

    // Removes from lines every line the predicate matches.
    const auto without = [&](auto drop) {
        QStringList kept;
        for (const QString &l : std::as_const(lines))
            if (!drop(l))
                kept << l;
        lines = kept;
    };
    // A new kind replaces any old one and goes first.
    if (kind) {
        without(isKind);
        lines.prepend(*kind);
    }
    if (!added.isEmpty()) {
        // Adding exercises ends a rest day.
        without(isRestLine);
        lines << added;
    }
    QStringList changeLines = added;
    // The new time replaces any time line; e.g. minutes 45 gives "45m".
    if (minutes) {
        without(isTimeLine);
        const QString time = QString::number(*minutes) + u'm';
        lines << time;
        changeLines << time;
    }
    if (rest) {
        // A rest day also loses any kind line.
        without([](const QString &l) { return isRestLine(l) || isKind(l); });
        lines << QStringLiteral("rest");
        changeLines << QStringLiteral("rest");
    }

    // The recorded change lists only what this call added, not the whole day.
    edits.setTraining(date, lines);
    edits.record({ChangeKind::training, QStringLiteral("added"), kind.value_or(QString()), date, changeLines,
                  std::nullopt, std::nullopt});
    return QStringLiteral("Saved to training on ") + isoDate(date) + QStringLiteral(". The day's training:\n")
           + lines.join(u'\n');
}

QString TrainingTools::editTraining(const Json &args)
{
    const QDate date = dateArg(args, "date", clock);
    const QString name = str(args, "exercise");
    QStringList lines = trainingLines(store.day(date));
    const QStringList exercises = exerciseLines(lines);
    // Lines whose start matches the name as nameAt reads it; exactly one must match.
    QList<qsizetype> matches;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (isExercise(lines[i]) && nameAt(trim(lines[i]), name) > 0)
            matches << i;

    const QString dayHas = exercises.isEmpty() ? QStringLiteral(" The day has no exercises.")
                                               : QStringLiteral(" The day has:\n") + listing(exercises);
    if (matches.isEmpty())
        fail(QStringLiteral("No exercise called \"") + name + QStringLiteral("\" on ") + isoDate(date) + u'.' + dayHas);
    if (matches.size() > 1)
        fail(u'"' + name + QStringLiteral("\" is on ") + isoDate(date)
             + QStringLiteral(" more than once; it can't tell which.") + dayHas);

    const qsizetype at = matches.front();
    const QString line = trim(lines[at]);
    // Removal ignores every other argument.
    if (isTrue(args, "remove")) {
        lines.removeAt(at);
        edits.setTraining(date, lines);
        edits.record({ChangeKind::training, QStringLiteral("removed"), QString(), date, {line}, std::nullopt,
                      std::nullopt});
        return QStringLiteral("Removed ") + line + QStringLiteral(" from ") + isoDate(date) + u'.';
    }

    LineEdit edit;
    // Keeps the day's own spelling and case of the name, since the match ignored case.
    edit.nameText = line.left(name.size());
    if (arg(args, "name")) {
        edit.newName = str(args, "name");
        if (const auto reason = badName(*edit.newName))
            fail(*reason);
    }
    if (const Json *sets = arg(args, "sets")) {
        // The new sets are wrapped with the name and checked by exercise(), so they follow the
        // same rules as in logTraining.
        Json value = Json::object();
        value["name"] = toStd(edit.newName.value_or(edit.nameText));
        value["sets"] = *sets;
        const ExerciseArg e = exercise(value, QStringLiteral("sets"));
        edit.newSets = e.sets;
        // done: false makes every new set still to do; otherwise the sets' own done flags decide.
        edit.done = isFalse(args, "done") ? 0 : e.done;
    } else {
        // Without sets, done applies to the whole line through the bar.
        edit.allDone = boolean(arg(args, "done"), QStringLiteral("done"));
    }
    edit.hasMinutes = args.contains("minutes");
    edit.hasKm = args.contains("km");
    if (!edit.newName && !edit.newSets && !edit.allDone && !edit.hasMinutes && !edit.hasKm)
        fail(QStringLiteral("Nothing to change: give name, sets, minutes, km, done, or remove"));
    // The rounded value is discarded; editLine rounds the minutes when it writes them.
    edit.minutes = num(arg(args, "minutes"), QStringLiteral("minutes"));
    if (edit.minutes)
        rounded(*edit.minutes, QStringLiteral("minutes"));
    edit.km = num(arg(args, "km"), QStringLiteral("km"));

    const QString updated = editLine(lines[at], edit);
    // A call that leaves the line as it was writes nothing and records no change, but still
    // reports the line.
    if (updated != lines[at]) {
        lines[at] = updated;
        edits.setTraining(date, lines);
        edits.record({ChangeKind::training, QStringLiteral("changed"), QString(), date, {trim(updated)}, line,
                      std::nullopt});
    }
    return QStringLiteral("Changed to ") + updated + QStringLiteral(" on ") + isoDate(date) + u'.';
}

QString TrainingTools::moveTraining(const Json &args)
{
    const QDate from = dateArg(args, "from", clock, QStringLiteral("from"));
    const QDate to = parseDate(str(args, "to"), QStringLiteral("to"));
    if (from == to)
        fail(QStringLiteral("from and to are the same day"));

    const QStringList source = trainingLines(store.day(from));
    // A day with only a kind, time or rest line has nothing to move.
    if (exerciseLines(source).isEmpty())
        fail(isoDate(from) + QStringLiteral(" has no exercises to move.")
             + (source.isEmpty() ? QString() : QStringLiteral(" The day has:\n") + listing(source)));
    const QStringList target = trainingLines(store.day(to));
    const QStringList targetExercises = exerciseLines(target);
    // Moving onto a day that already has exercises needs after: true, which appends.
    if (!targetExercises.isEmpty() && !isTrue(args, "after"))
        fail(isoDate(to) + QStringLiteral(" already has exercises; nothing was moved. Give after: true to put these "
                                          "after them. ")
             + isoDate(to) + QStringLiteral(" has:\n") + listing(targetExercises));

    QStringList result;
    // A target with exercises keeps all its lines but rest; an empty target is replaced entirely,
    // so e.g. its rest or kind line is lost.
    if (!targetExercises.isEmpty())
        for (const QString &l : target)
            if (!isRestLine(l))
                result << l;
    QStringList moved;
    // Kind and time lines move only onto a day without exercises; the source's rest line never
    // moves.
    for (const QString &l : source)
        if (isExercise(l) || (targetExercises.isEmpty() && (isKind(l) || isTimeLine(l))))
            moved << l;
    result << moved;
    // The first kind found goes to the front, and every other line equal to it is removed, so it
    // appears once.
    const auto kindAt = std::find_if(result.cbegin(), result.cend(), isKind);
    if (kindAt != result.cend()) {
        const QString kind = *kindAt;
        result.removeAll(kind);
        result.prepend(kind);
    }

    // The source day is emptied entirely, including any lines that were not moved.
    edits.setTraining(from, {});
    edits.setTraining(to, result);
    edits.record({ChangeKind::training, QStringLiteral("moved"), QString(), to, exerciseLines(moved), std::nullopt,
                  QStringLiteral("from ") + isoDate(from)});
    return QStringLiteral("Moved ") + isoDate(from) + QStringLiteral("'s training to ") + isoDate(to)
           + QStringLiteral(". ") + isoDate(to) + QStringLiteral("'s training:\n") + result.join(u'\n');
}

QString TrainingTools::renameExercise(const Json &args)
{
    // dateRange refuses a range longer than 366 days with the given message.
    const auto [from, to] = dateRange(args, 366, QStringLiteral("at most a year at a time"));
    const QString name = str(args, "name");
    const QString newName = str(args, "new_name");
    // A line break or a bar in the new name would split or re-plan every line it lands in.
    if (const auto reason = badName(newName))
        fail(QStringLiteral("new_name: ") + *reason);

    // Every day is read before the first is written, so a week that fails to load
    // leaves the whole range as it was.
    QList<QPair<QDate, QString>> rewritten;
    QStringList report;
    for (QDate d = from; d <= to; d = addDays(d, 1)) {
        const QString &text = store.day(d).training;
        if (text.isEmpty())
            continue;
        QStringList lines = text.split(u'\n');
        bool any = false;
        for (QString &l : lines) {
            // nameAt is given each line as stored, not trimmed.
            const qsizetype n = nameAt(l, name);
            if (n == 0)
                continue;
            // Only the matched prefix changes; e.g. name "bench" with new_name "Bench press" turns
            // "bench 3x8" into "Bench press 3x8".
            const QString renamed = newName + l.mid(n);
            // A line already written with the new name is neither counted nor written.
            if (renamed == l)
                continue;
            l = renamed;
            any = true;
            report << QStringLiteral("- ") + isoDate(d) + QStringLiteral(": ") + l;
        }
        if (any)
            rewritten.append({d, lines.join(u'\n')});
    }
    if (report.isEmpty())
        return QStringLiteral("No exercise called \"") + name + QStringLiteral("\" from ") + isoDate(from)
               + QStringLiteral(" to ") + isoDate(to) + u'.';

    for (const auto &[d, text] : std::as_const(rewritten)) {
        // touch() snapshots each day before its training text is replaced.
        edits.touch(d).training = text;
        edits.changed(d);
    }
    const qsizetype n = report.size();
    const QString plural = n >= 2 ? QStringLiteral("s") : QString();
    // The change spans a range, so it carries no single date.
    edits.record({ChangeKind::training, QStringLiteral("renamed"), QString(), std::nullopt, {newName}, name,
                  QStringLiteral("on ") + QString::number(n) + QStringLiteral(" day") + plural});
    return QStringLiteral("Renamed ") + QString::number(n) + QStringLiteral(" line") + plural + QStringLiteral(":\n")
           + report.join(u'\n');
}

} // namespace ovrin::tool
