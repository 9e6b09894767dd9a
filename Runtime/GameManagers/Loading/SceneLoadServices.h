#pragma once
#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/ConstantString.h"

#include <vector>

// What the scene load needs of the subsystems built after this one (the engine's scene unload and
// after-load clean-up, input, time, audio), one function entry each. Owners install theirs; the
// defaults do what an engine without that subsystem does (nothing).

struct SceneLoadEngineFunctions
{
    // Destroys the game objects of the loaded scenes (kept ones excepted) and unloads their records.
    void (*unloadGameScene)();
    void (*postSceneLoadCleanup)();
    void (*resetInputState)();
    void (*timeManagerLevelLoaded)();
    void (*audioLevelChange)();
    // Orders the preload list of a scene load for loading (the asset-bundle registry's order); the
    // preload data's bundle names widen it by what those bundles need of the listed objects.
    void (*sortPreloadList)(dynamic_array<int32_t>& instanceIDs, const std::vector<ConstantString>& dependencies);
};

SceneLoadEngineFunctions& GetSceneLoadEngineFunctions();
// Every entry back to its default.
void ResetSceneLoadEngineFunctions();

// Connects the runtime scene manager's load requests to the preload manager: scene operations,
// the unused-asset unload behind single loads, waiting for everything, releasing operations.
void InstallSceneLoadingServices();
