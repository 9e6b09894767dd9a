#pragma once
// The bundle test game, written when the tool is given "--bundle-game": the demo's managers, a
// scene "level0" whose loader script, given "-bundleUrl <url>" (and "-bundleCrc <crc>") on the
// player's command line, loads the bundle through WWW.LoadFromCacheOrDownload and then its scene
// "BundleLevel" additively; a scene "level1" whose script reads back, after the loader's
// single-mode load of it, what the loader held through the load; and, next to the data folder in "Bundles", the scene bundle
// "bundlelevel" stored and LZ4 with the CRCs of their data in "crc.txt", and its two serialized
// files loose (the shared assets holding the bundle object, and the scene) for other packers; and
// the prefab bundle "herobundle" (stored and LZ4) and the manifest bundle "heromanifest", with
// their serialized files loose, which the loader reads with "-heroBundle" and "-heroManifest".

#include "DemoFileWriter.h"

#include <string>

class BuildSettings;
class MonoManager;
class PreloadData;

namespace demobundles
{
// Enters the bundle class in the tool's class registration.
void RegisterClasses();
void SetBundleGame(bool bundles);
bool IsBundleGame();
// The loader's, the greeter's, the hero's and the next level's script assets in the managers'
// assets file, their entries among the runtime scripts, and the game's two scenes.
void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build);
// "level0" with the loader, "level1" with the next level's script, and the three bundles.
bool WriteBundleLevels(const std::string& folder);
}  // namespace demobundles
