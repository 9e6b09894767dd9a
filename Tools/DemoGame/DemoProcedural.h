#pragma once
// The procedural test game ("--procedural"): a LoadGenerate procedural material "ProceduralBricks",
// listed in the resources, whose graph makes a 64 x 64 RGBA diffuse output (a gradient from the
// "tint" input to white, blended towards black by noise) and a 64 x 64 DXT5 normal map of the noise
// (usage mode 3). The camera's DemoProcedural script loads the material with Resources.Load, logs
// its output sizes, changes "tint", rebuilds at once and logs how many diffuse pixels changed; after
// the camera renders it draws both outputs side by side at one texel a pixel at the bottom left of
// a black picture.

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class MonoManager;
class MonoScript;
class PreloadData;
class ResourceManager;

namespace demoprocedural
{
const int kPictureWidth = 320;
const int kPictureHeight = 200;
const int kOutputSize = 64;  // 2^6
const int kCaptureFramerate = 30;
// The tint the material is stored with and the one the script sets.
const float kStoredTint[4] = {0.2f, 0.45f, 0.85f, 1.0f};
const float kScriptTint[4] = {0.9f, 0.35f, 0.1f, 1.0f};
const float kNoiseScale = 4.0f;
const int kSeed = 7;

// The package of the graph "Bricks" (kit package format) and its identifiers.
std::vector<uint8_t> MakePackage();
const uint32_t kDiffuseID = 10;
const uint32_t kNormalID = 12;

void RegisterClasses();
void SetProceduralGame(bool proceduralGame);
bool IsProceduralGame();
// The caching variant ("--procedural-cache"): the material is LoadNothingCached with a hash of its
// own and "scale" shows only when "input.tint.x > 0.5"; the script then also logs whether cached
// data are available, the visibility answers and the preset, makes a renderer's own copy of the
// material with "$randomseed" 3, rebuilds both and logs checksums, and draws the copy's diffuse
// output as a third quad.
void SetCacheVariant(bool cacheVariant);
const int kCloneSeed = 3;
const char* const kScaleVisibleIf = "input.tint.x > 0.5";
// The script and the procedural assets, in the managers' assets file; the material in the resources.
void AddProceduralScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddProceduralRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
void AddProceduralResources(ResourceManager& resources);
bool WriteProceduralLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID);
}  // namespace demoprocedural
