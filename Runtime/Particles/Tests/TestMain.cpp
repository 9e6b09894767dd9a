/*
 * Runs the particle tests through the shared runner, inside the particle environment.
 */
#include "Foundation/Tests/TestProgramMain.h"
#include "Particles/Tests/ParticleTestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &CreateParticleTestEnvironment});
}
