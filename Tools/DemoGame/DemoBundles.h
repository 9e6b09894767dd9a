#pragma once
// The bundle test game, written when the tool is given "--bundle-game": the demo's managers, a
// scene "level0" whose loader script, given "-bundleUrl <url>" (and "-bundleCrc <crc>") on the
// player's command line, loads the bundle through WWW.LoadFromCacheOrDownload and then its scene
// "BundleLevel" additively; and, next to the data folder in "Bundles", the scene bundle
// "bundlelevel" stored and LZ4 with the CRCs of their data in "crc.txt", and its two serialized
// files loose (the shared assets holding the bundle object, and the scene) for other packers; and
// the prefab bundle "herobundle" (stored and LZ4) and the manifest bundle "heromanifest", with
// their serialized files loose, which the loader reads with "-heroBundle" and "-heroManifest".

#include "DemoFileWriter.h"

#include <string>

class MonoManager;
class PreloadData;

namespace demobundles
{
// Enters the bundle class in the tool's class registration.
void RegisterClasses();
void SetBundleGame(bool bundles);
bool IsBundleGame();
// The loader's and the greeter's script assets in the managers' assets file, and their entries
// among the runtime scripts.
void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
// "level0" with the loader, and the three bundles.
bool WriteBundleLevels(const std::string& folder);
}  // namespace demobundles
