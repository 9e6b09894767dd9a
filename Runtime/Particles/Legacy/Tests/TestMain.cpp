
/*
 * Passes the command line and this suite's environment factory to the shared runner.
 */
#include <gtest/gtest.h>

#include "Foundation/Tests/TestProgramMain.h"

::testing::Environment* CreateLegacyParticleEnvironment();

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &CreateLegacyParticleEnvironment});
}
