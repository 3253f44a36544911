/*
 * Checks that CompareAnsi puts "a" before "b", returning exactly -1.
 */
#include <gtest/gtest.h>
#include "platform/text/collation.h"
TEST(Smoke, Builds) { EXPECT_EQ(zet::CompareAnsi("a", "b"), -1); }
