#include "kit/palette.h"

#include <gtest/gtest.h>

using namespace ovrin;

// The palette's compile-time colours must be the very colours QColor makes
// from the same numbers, or every screen would shift by a shade.
TEST(Palette, CompileTimeColoursEqualQtsOwn)
{
    for (const quint32 argb : {0xFF1E1B2Eu, 0x661E1B2Eu, 0x00000000u, 0xFFFFFFFFu, 0x80FFD43Bu, 0x01020304u}) {
        SCOPED_TRACE(argb);
        const QColor made = palette::rgba(argb);
        const QColor qts = QColor::fromRgba(argb);
        EXPECT_EQ(made, qts);
        EXPECT_EQ(made.rgba64(), qts.rgba64());
        EXPECT_TRUE(made.isValid());
    }
    EXPECT_EQ(palette::withAlpha(palette::ink, 0x66), QColor::fromRgba(0x661E1B2E));
}
