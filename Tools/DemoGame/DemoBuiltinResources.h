#pragma once
// The player's built-in resources file ("Resources/qorva default resources"), written whole and the
// same for every test game: each resource the engine's built-in table names, under its local id and
// class (the shaders the demo tool writes for them, the primitives, the default font, the GUI skin
// and its images, placeholder images and the scripts the table names), the immediate-mode GUI's
// three shaders, the canvas's "UI/Default" and "UI/DefaultETC1", the lens flares'
// "Hidden/Internal-Flare", the splash images and the deferred path's volume meshes. Those six
// shaders are found by name through the script mapper of every game.

#include "DemoFileWriter.h"
#include "DemoSceneDescription.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Mesh;
class ScriptMapper;

namespace demobuiltin
{
// Where the file lies in the data folder, and the path other files refer to it by.
const char* const kFile = "Resources/qorva default resources";
const char* const kReferencePath = "library/qorva default resources";

// The immediate-mode GUI's shaders in the file: clip, clip text, blit; the canvas's two.
const int64_t kGUIShaderLocalIDs[3] = {16001, 16002, 16003};
const int64_t kUIShaderLocalID = 16004, kUIShaderETC1LocalID = 16005;
// The lens flares' shader: the flare texture ("_FlareTexture") times the sprites' vertex colour,
// added over the picture without depth.
const int64_t kFlareShaderLocalID = 16006;
const char* const kFlareShaderName = "Hidden/Internal-Flare";

// What the tool's own writers make for the file.
struct Inputs
{
    std::string errorShaderText;  // "Hidden/InternalErrorShader"
    std::string clearShaderText;  // "Hidden/InternalClear"
    // The primitives' mesh data: cube, cylinder, sphere, capsule, plane; and how a mesh is made.
    demoscene::MeshData cube, cylinder, sphere, capsule, plane;
    Mesh* (*makeMesh)(const demoscene::MeshData&) = nullptr;
    Mesh* quad = nullptr;
    // Turns a shader text of GL core sub-programs into one that also runs on the legacy GL device.
    std::string (*withLegacyGL)(const std::string&) = nullptr;
};

// Writes the file into the data folder; false when a resource cannot be made or the file written.
bool WriteBuiltinResources(const std::string& folder, const Inputs& inputs);

// The global managers' file refers to the GUI's and the canvas's shaders in the built-in file, and
// the script mapper names them.
void DeclareShaders(DemoFileWriter& managers);
void AddShaderNames(ScriptMapper& mapper);
}  // namespace demobuiltin
