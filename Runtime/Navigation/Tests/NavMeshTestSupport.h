// Counting allocation hooks over malloc for the navigation core's tests: every block is counted,
// the fixture checks that all were freed, and a limit makes the next allocations fail.
#pragma once

#include "Navigation/Mesh/NavMeshTypes.h"

#include <gtest/gtest.h>

struct NavMeshCountingHooks
{
    static void Install();
    static void Uninstall();
    static long Live();
    static long Allocations();
    // Allocations fail once this many more have been made (negative: never).
    static void FailAfter(long count);
};

class NavMeshHooksTest : public ::testing::Test
{
protected:
    void SetUp() override { NavMeshCountingHooks::Install(); }
    void TearDown() override
    {
        EXPECT_EQ(NavMeshCountingHooks::Live(), 0) << "navigation blocks left unfreed";
        NavMeshCountingHooks::Uninstall();
    }
};
