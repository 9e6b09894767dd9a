#pragma once
// The native types that the generated binding prototypes name: the managed runtime's records and
// the engine's value types that cross in place.

#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Random/Rand.h"
#include "Input/TouchTracker.h"
#include "InputBindingTypes.h"
#include "NetworkBindingTypes.h"
#include "Math/AnimationCurve.h"
#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include "Math/Quaternion.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Mono/MonoTypes.h"

#include <cstdint>
#include "GraphicsBindingTypes.h"
#include "Math/SphericalHarmonicsL2.h"
