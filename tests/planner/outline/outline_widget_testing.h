#pragma once

#include "core/clock.h"
#include "journal/grammar/markdown.h"
#include "journal/store/store.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace ovrin::test {

// The outline widget on one day of an in-memory store. settle() lets the
// outline's deferred focus, layout and frame work run, as the event loop would.
class OutlineWidgetTest : public ::testing::Test
{
protected:
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};
    QDate date{2026, 3, 4};

    void settle()
    {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        QTest::qWait(40);
        QApplication::processEvents();
    }
    QString text() { return formatItems(store.day(date).items); }
};

} // namespace ovrin::test
