/*
 * Resets the fake machine and expects drive 2 to be current.
 */
#include <gtest/gtest.h>
#include "platform/fake/machine.hpp"
TEST(FakeMachine, Builds) { dos::fake::reset(); EXPECT_EQ(dos::current_drive(), 2); }
