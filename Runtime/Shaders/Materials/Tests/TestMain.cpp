// The main of materials_tests: records the main thread, activates the memory manager and runs the
// start-up table the way the player's start-up does, registers the classes the material tests make
// (shaders, the shader registry, textures, materials), then runs every test.
#include "Shaders/Tests/ShaderTestMain.h"

#include "Shaders/Materials/Material.h"
#include "Textures/TextureClasses.h"

namespace
{
void ResetCachedPassesWithMaterials() { SetMaterialsCachedPassesReset(Material::ResetAllMaterialsCachedPasses); }
}  // namespace

int main(int argc, char** argv)
{
    return RunShaderTests(argc, argv, {RegisterTextureClasses, RegisterMaterialClasses}, ResetCachedPassesWithMaterials);
}
