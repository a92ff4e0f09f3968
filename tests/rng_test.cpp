/*
 * Pins the first ten IRandom(0, 9) draws of a generator seeded with 1.
 */
#include <gtest/gtest.h>

#include "util/rng.hpp"

namespace tovik {
namespace {

TEST(Generator, SeedOneIRandomSequence) {
    Rng rg(1);
    const int expected[] = {3, 2, 1, 8, 4, 9, 5, 2, 8, 9};
    for (int e : expected) EXPECT_EQ(rg.IRandom(0, 9), e);
}

}  // namespace
}  // namespace tovik
