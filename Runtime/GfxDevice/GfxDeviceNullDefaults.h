#pragma once

// A GfxDevice whose every required operation does nothing and returns false, 0 or null, and
// which adds the threadable extension with the same defaults. Generated from the operation list:
// the null device and the test devices derive from it and override only what they do differently.

#include "GfxDevice/GfxDevice.h"

class GfxDeviceNullDefaults : public GfxThreadableDevice
{
public:
#define GFX_OP_REQUIRED(result, name, params, args) \
    result name params override { return GfxDefaultResult<result>(); }
#define GFX_OP_DEFAULT(result, name, params, args)
#define GFX_OP_BASE(result, name, params, args)
#define GFX_OP(kind, result, name, params, args) GFX_OP_##kind(result, name, params, args)
#define GFX_THREADABLE_OP(kind, result, name, params, args) \
    result name params override { return GfxDefaultResult<result>(); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "GfxDevice/GfxDeviceOperations.def"
#pragma GCC diagnostic pop
#undef GFX_OP_REQUIRED
#undef GFX_OP_DEFAULT
#undef GFX_OP_BASE
};
