#pragma once
// The device reads and writes compiled shader containers with the platform layer's helpers, which
// the in-memory runtime uses for its own checks at shader creation.
#include "Platform/Direct3D11/DXBCContainer.h"
