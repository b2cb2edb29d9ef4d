#pragma once

// The earlier training days that the copy tab offers, and copying one into
// the shown day as a plan.

#include "journal/grammar/training.h"

#include <QDate>
#include <QList>
#include <QString>

namespace ovrin {

class Store;

// Up to 12 earlier days with at least one exercise, newest first.
QList<QDate> trainingSessions(Store &store, const QDate &before);
// An earlier day's session as the copy list reads it: kept for every day the
// list may look at, so that a list made again reads only the days whose text
// changed.
Session readCopiedSession(const QString &text);
// Merges the plan of `from` into `to`'s training; returns the message shown after copying.
QString copyTraining(Store &store, const QDate &from, const QDate &to);

} // namespace ovrin
