#pragma once

#include "core/clock.h"

#include <QString>

namespace ovrin {

class Store;

// Sample days around today, written straight to the database and recorded in
// the synced settings row "demo" so that any device can remove them again.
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
    // Removes what is left of the sample: rows the user changed into new rows
    // and a week note the user edited stay. Throws on a malformed record,
    // leaving everything as it was.
    static void remove(Store &store);
    static QString note();
};

} // namespace ovrin
