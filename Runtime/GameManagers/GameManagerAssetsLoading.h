#pragma once
// Filling the manager context from the global managers file, in which the manager of context slot
// n has local file id n + 1: first the six managers needed before the graphics device exists,
// then (after the device is up) every registered slot and the assets that the companion assets
// file's PreloadData lists. Both return an error text, empty on success; neither logs it.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"

class Object;

// Slots 0, 1, 10, 6, 11 and 19, each checked against the class its slot requires; the first
// missing or mistyped one stops the load (a mistyped object is not put into its slot).
QorvaStr LoadGlobalGameManagers(const QorvaStr& path);
// Every slot 0 to 22 selected by the mask (bit n: slot n) that has a class; a mistyped object
// leaves its slot empty with a logged error. Then the PreloadData (local id 1) of the assets
// file, the assets it lists, and the rest of that file.
QorvaStr LoadGameManagerAssets(const QorvaStr& path, const QorvaStr& assetsPath, int slotMask);

// The instance ids of the assets a PreloadData object lists; installed by the code that owns the
// PreloadData class (until then the list is empty).
typedef void (*PreloadDataAssetsFunction)(Object& preloadData, dynamic_array<int>& instanceIDs);
void SetPreloadDataAssetsFunction(PreloadDataAssetsFunction function);
