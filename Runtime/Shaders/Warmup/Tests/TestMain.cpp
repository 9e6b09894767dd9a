// The main of shaderwarmup_tests: records the main thread, activates the memory manager and runs
// the start-up table the way the player's start-up does, registers the classes the tests make
// (text assets, shaders, shader variant collections and the graphics settings that list them), then runs every test.
#include "Shaders/Tests/ShaderTestMain.h"

#include "Rendering/GraphicsSettings.h"
#include "Shaders/Warmup/ShaderVariantCollection.h"

int main(int argc, char** argv) { return RunShaderTests(argc, argv, {RegisterShaderVariantCollectionClass, RegisterGraphicsSettingsClass}); }
