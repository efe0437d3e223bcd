/*
 * Checks that the version strings configured for the build arrive unchanged in version::Built().
 */
#include <gtest/gtest.h>

#include "app/utils/version/version.hpp"

TEST(BuildValuesTest, ConfiguredValuesReachTheLibraryIntact) {
  EXPECT_EQ(version::Built().Version, WANT_VERSION);
  EXPECT_EQ(version::Built().Commit, WANT_COMMIT);
  EXPECT_EQ(version::Built().BuildDate, WANT_BUILD_DATE);
}
