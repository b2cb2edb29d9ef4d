#pragma once

#include "core/clock.h"
#include "journal/settings.h"
#include "journal/store.h"
#include "shell/nav.h"
#include "shell/shell_slots.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace ovrin::test {

// What a page needs from the shell: an in-memory store on a manual clock set
// to `now`, settings in a folder of their own, and a nav that opens nothing.
class PageTest : public ::testing::Test
{
protected:
    explicit PageTest(const QDateTime &now) : clock(now) {}

    QTemporaryDir dir;
    ManualClock clock;
    Store store{QString(), QString(), {}, clock};
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"));
    Nav nav{clock, {}, [](const QString &) {}};
    SyncLink sync;
    ShellContext context{store, *settings, nav, sync};
};

} // namespace ovrin::test
