#pragma once

#include "core/clock.h"

#include <QString>

namespace ovrin {

class Store;
class Sync;

// Sample days around today, written straight to the database and recorded in
// the synced settings row "demo" so that any device can remove them again.
// Each device also keeps the list of the rows it added itself, so that its
// sample stays in the record when another device's record replaces it, and
// goes when another device deleted the sample.
class Demo
{
public:
    // Which kinds of rows the sample holds.
    struct Kinds
    {
        bool food = false;
        bool training = false;
        bool todos = false;
    };

    static bool present(Store &store);
    // Does nothing while a sample is present. Texts come from the current catalog.
    static void add(Store &store, Kinds kinds, int kcalGoal, const Clock &clock = Clock::system());
    // Removes what is left of the sample: rows the person changed (ticked,
    // retyped, moved, corrected), the sample rows they stand under and a week
    // note the person edited stay. Throws on a malformed record, leaving
    // everything as it was.
    static void remove(Store &store);
    static QString note();

    // The sample a person asked for on this device: added once the journal
    // holds what the account holds (at once while signed out), and only when
    // that is nothing: a journal that came from elsewhere, or a sample
    // deleted there, gets none.
    static void offer(Store &store, Sync *sync, Kinds kinds, int kcalGoal, Clock &clock);
    // Whether the journal holds rows, or a sample record, that another device wrote.
    static bool heldElsewhere(Store &store);
    // Keeps this device's sample in step with the record from now on: its
    // rows are put back into a record that lacks them, and removed when the
    // record was deleted elsewhere.
    static void follow(Store &store);
    // What follow() does on each notification of the store.
    static void reconcile(Store &store);
    // At each sign-in, sets aside what is left untouched of the sample this
    // device added while it kept its journal alone, and puts it back, in its
    // own places, once the first exchange shows an account that holds no journal.
    static void followSignIns(Store &store, Sync &sync, Clock &clock);
    // What a sign-in does to this device's sample.
    static void joining(Store &store);
};

} // namespace ovrin
