/*
 * Checks that languages() offers exactly fifteen languages.
 */
#include "shell/i18n.h"

#include <gtest/gtest.h>

using namespace ovrin;

TEST(I18n, Placeholder) { EXPECT_EQ(languages().size(), 15u); }
