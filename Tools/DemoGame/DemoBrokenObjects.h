#pragma once
// Objects of the scene whose stored links do not resolve, as a damaged scene file holds them, for
// the tests of how the player drops them while the rest of the scene loads and runs.

#include <cstdint>

class DemoFileWriter;
class Material;
class Mesh;

// Makes the broken objects and adds them to `file` at local ids from `firstLocalID` on (at most
// 100 ids). `mesh` and `material` are declared in `file` already.
//   "Camera Without Transform": a game object that lists only its camera;
//   "Renderer Without Transform": a mesh filter and mesh renderer on a game object without transform;
//   "Renderer With A Missing Transform": the game object's transform entry names an object the
//   file does not hold;
//   "Camera Listed As Transform": the game object's only entry names its camera as a transform;
//   a camera and a mesh renderer whose game object the file does not hold (no game object lists them);
//   a transform whose game object the file does not hold, father of "Child Of An Orphan" (a whole
//   object with a mesh renderer, which stays).
void AddBrokenObjects(DemoFileWriter& file, int64_t firstLocalID, Mesh* mesh, Material* material);
