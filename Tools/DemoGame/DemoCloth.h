#pragma once
// The cloth flag of the physics test game: a 6 × 6 grid (1.2 m square, facing the camera) on a
// SkinnedMeshRenderer without bones, simulated by a Cloth whose top row is fixed to the skin
// (maxDistance 0) and whose other particles may move kMaxDistance from it; a steady wind and a
// random gust push it. Its script (Scripts/DemoClothProbe.cs) logs how far the fixed and the free
// particles are from their skinned places every ten frames.

class DemoFileWriter;
class Material;
class MonoManager;
class PreloadData;

namespace democloth
{
// The flag's top-left corner (its transform), its size, its grid and its coefficients.
const float kCorner[3] = {-2.6f, 2.4f, -1.0f};
const float kSize = 1.2f;
const int kGrid = 6;
const float kMaxDistance = 0.4f;

// Managers assets: the probe script; global managers: it is a runtime script.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
// The scene: the flag's mesh, its renderer (drawn with `material`), its cloth and its probe.
bool AddSceneObjects(DemoFileWriter& scene, Material& material);
}  // namespace democloth
