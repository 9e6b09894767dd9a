#pragma once
// The managed list that the renderers' and the terrain's GetClosestReflectionProbes fill.

#include "Mono/MonoTypes.h"

class AABB;
class Transform;

// The probes that affect the bounds under the usage, into a managed List<ReflectionProbeBlendInfo>:
// its item array is replaced when shorter than the result, each record (probe wrapper, weight) is
// written from index 0, the count set and the version stepped. A list of another kind raises
// ArgumentException. The caller checks the list for null.
void FillReflectionProbeBlendList(MonoObject* list, const AABB& bounds, Transform* anchor, int usage);
