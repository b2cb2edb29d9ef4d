#pragma once

// The training log: a day's free text read into exercises with sets, written
// back line by line, and turned into the labels the pages show.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace ovrin {

// One set: repetitions and, when known, the weight in kg.
struct TSet
{
    qint64 reps = 0;
    std::optional<double> kg;

    bool operator==(const TSet &) const = default;
    // "10" without weight, "12@12.5" with it: the form the reader reads back.
    QString toString() const;
};

size_t qHash(const TSet &s, size_t seed = 0);

// Minutes, distance, speed and incline of an exercise.
struct ExerciseExtent
{
    std::optional<qint64> minutes;
    std::optional<double> km;
    std::optional<double> kmh;
    std::optional<double> slope;
};

struct Exercise
{
    QString name;
    QList<TSet> sets;
    QList<double> weights; // every weight met on the lines, in order
    std::optional<qint64> minutes;
    std::optional<double> km;
    std::optional<double> slope;
    std::optional<double> kmh;
    bool clean = true; // false when a token after the name was not recognised
    std::optional<int> doneCount; // sets before the first done bar; none without a bar
    int firstLine = 0;
    int lastLine = 0;

    explicit Exercise(QString name = {}, int firstLine = 0, int lastLine = 0);

    // No sets, but some extent: done or not done as a whole.
    bool timed() const;
    int total() const;
    int done() const;
    QString weightSummary() const;
    ExerciseExtent extent() const;
};

struct Session
{
    QList<Exercise> exercises;
    std::optional<qint64> minutes; // from the last duration line
    bool rest = false;             // a rest line and no exercise
    QString title;                 // a kind key, "Rest", "" or an exercise's name

    // The session's own minutes, else the sum of its exercises' minutes.
    std::optional<qint64> totalMinutes() const;
};

// Sets one token like "5x999" may add; a larger count leaves the token unread.
inline constexpr qint64 kMaxSetsPerToken = 100;

// Reading.
Session parseTraining(const QString &text);
// The session of the lines read until `enough`, asked before each line, holds;
// for questions the first lines of a long day settle.
Session parseTrainingUntil(const QString &text, const std::function<bool(const Session &)> &enough);
// How many texts parseTraining has read, for tests that count them.
int trainingParses();
std::optional<QString> kindOf(const QString &line); // the kind key of a kind line
bool isRestLine(const QString &line);
std::optional<QString> kindWord(const QString &kind); // short word of a kind key
bool isTimeLine(const QString &line);                  // "42m", "45 min" on a line alone

// A word on an exercise's lines that the writer does not write from the model
// (a note, gear, a weight no set follows), with the number of the exercise's
// sets read before it: where it goes back among rewritten sets. A word after
// every set stays after every set, however many there are now.
struct KeptWord
{
    QString word;
    qsizetype setsBefore = 0;
    bool last = false; // after the last set

    bool operator==(const KeptWord &) const = default;
};

// The kept words of `exercise`, read from the lines of `text` it came from.
QList<KeptWord> keptWords(const QString &text, const Exercise &exercise);

// Writing and edits.
QString fmtNum(double value);
// `kept` words go back among the sets at their places, or at the end of the
// line where that would change what the line reads as.
QString serialize(const QString &name, const QList<TSet> &sets, std::optional<int> done,
                  const ExerciseExtent &extent = {}, const QList<KeptWord> &kept = {});
QString setSessionMinutes(const QString &text, std::optional<qint64> minutes);
// `sets` none deletes the exercise; `done` none keeps its doneCount; `extent`
// none keeps its extents. An exercise whose lines are not in `text` changes nothing.
QString replaceExercise(const QString &text, const Exercise &exercise, const std::optional<QList<TSet>> &sets,
                        std::optional<int> done = std::nullopt,
                        const std::optional<ExerciseExtent> &extent = std::nullopt);
QString planOf(const QString &text);
QString mergeTraining(const QString &current, const QString &plan);

// Labels and summaries, in the current catalog's language.
QString kindName(const QString &title);
QString extentSummary(const Exercise &exercise);
QString fmtKm(double km);
QString fmtKmh(double kmh);
QString fmtSlope(double percent);
QString weightSummary(const Exercise &exercise);
QString setsSummary(const Exercise &exercise);

} // namespace ovrin

template <> struct std::hash<ovrin::TSet>
{
    size_t operator()(const ovrin::TSet &s) const noexcept { return ovrin::qHash(s); }
};
