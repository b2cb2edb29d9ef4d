#pragma once

// A journal of several years for benchmarks: every day holds about eight
// to-dos, three or four meals in food text the grammar reads, training four
// days a week and a rest day, and every week a note. The same shape and seed
// always give the same journal.

#include <QDate>
#include <QString>

namespace ovrin {

class Store;

namespace bench {

struct JournalShape
{
    QDate first = QDate(2022, 1, 1); // the first day written
    int years = 5;                   // calendar years from `first`
    quint32 seed = 20220101;
};

// Writes the journal into the Store's cache and saves it; the number of days written.
int fillJournal(Store &store, const JournalShape &shape = {});

// The same into "ovrin.db" in dataDir (made when missing).
int writeJournal(const QString &dataDir, const JournalShape &shape = {});

// A temporary folder holding a journal of `years` calendar years that ends
// with lastYear; written once per run, so benchmarks of one program share it.
// In a smoke run, of one year whatever `years` asks.
QString journalFolder(int years, int lastYear);

// The resident memory (VmRSS) in kB of process `pid`, this one when 0, or -1
// when it cannot be read.
long rssKb(qint64 pid = 0);

} // namespace bench
} // namespace ovrin
