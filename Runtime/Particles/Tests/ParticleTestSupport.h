#pragma once
// The particle tests' process: the class registry with the particle classes, the message
// handlers, and a fake clock for the frame update.

#include <gtest/gtest.h>

::testing::Environment* CreateParticleTestEnvironment();
