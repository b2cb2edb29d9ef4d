#pragma once

// What a training session looks like after the writer wrote it and the reader
// read it back; shared by the round-trip test and the training fuzzer.

#include "journal/grammar/training.h"

#include <QStringList>

namespace ovrin::test {

// The writer's lines for a session, one per exercise.
inline QString written(const Session &session)
{
    QStringList lines;
    for (const Exercise &ex : session.exercises)
        lines << serialize(ex.name, ex.sets, ex.doneCount, ex.extent());
    return lines.join(u'\n');
}

// The name an exercise line made only of this name would carry: a name whose
// words the reader itself joins or takes apart ("a3 min") cannot be written as it stands.
inline QString nameAsRead(const QString &name)
{
    const Session s = parseTraining(name);
    return s.exercises.size() == 1 && s.exercises[0].sets.isEmpty() && !s.exercises[0].timed()
        ? s.exercises[0].name
        : name;
}

// A set without weight after a weighted one is written without one and so
// reads back with the weight before it.
inline QList<TSet> setsAsRead(QList<TSet> sets)
{
    for (qsizetype k = 1; k < sets.size(); ++k)
        if (!sets[k].kg)
            sets[k].kg = sets[k - 1].kg;
    return sets;
}

} // namespace ovrin::test
