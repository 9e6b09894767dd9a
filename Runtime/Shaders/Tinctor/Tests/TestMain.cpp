// The main of tinctor_tests: records the main thread, activates the memory manager and runs the
// start-up table the way the player's start-up does, registers the classes the shader asset tests
// make, then runs every test.
#include "Shaders/Tests/ShaderTestMain.h"

int main(int argc, char** argv) { return RunShaderTests(argc, argv, {}); }
