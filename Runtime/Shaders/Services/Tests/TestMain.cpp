// The main of shaderservices_tests: records the main thread, activates the memory manager and runs
// the start-up table the way the player's start-up does, registers the classes the tests make
// (text assets, shaders, textures and the shader services' assets), then runs every test.
#include "Shaders/Tests/ShaderTestMain.h"

#include "Shaders/Services/CGProgram.h"
#include "Shaders/Services/ComputeShader.h"
#include "Textures/TextureClasses.h"

int main(int argc, char** argv)
{
    return RunShaderTests(argc, argv, {RegisterCGProgramClass, RegisterComputeShaderClass, RegisterTextureClasses});
}
