#pragma once
// The engine walks transform hierarchies recursively (activation, messages, destruction, the packed
// tree), so a father chain read from a file may be at most kMaxLoadedTransformDepth deep.
#include <cstddef>
#include <iterator>  // used by DynamicArray.h

#include "Foundation/Containers/DynamicArray.h"

class Transform;

const int kMaxLoadedTransformDepth = 4096;

// Run at integration once the loaded links agree (Transform::RepairLoadedHierarchyLinks): a loaded
// transform at kMaxLoadedTransformDepth below its root drops its father and starts a root of its
// own. Each cut transform is appended to `cut`, followed by its former father.
void LimitLoadedTransformDepth(Transform* const* loaded, size_t count, dynamic_array<Transform*>& cut);
