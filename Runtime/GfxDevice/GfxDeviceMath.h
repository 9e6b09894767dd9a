#pragma once

// The math value types that travel through the device interface.

#include "Math/Color.h"
#include "Math/Matrix4x4.h"
#include "Math/Rect.h"
