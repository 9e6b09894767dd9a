#pragma once

// Compile-time facts about each GfxDevice operation, generated from the operation list: its
// result, its signature, a member pointer for virtual calls and, for operations with a base-class
// behaviour, a non-virtual call of that behaviour.

#include "GfxDevice/GfxDevice.h"

#include <tuple>

template <int Op>
struct GfxOpInfo;

template <class Signature>
struct GfxSignatureParams;
template <class Result, class... Params>
struct GfxSignatureParams<Result(Params...)>
{
    typedef std::tuple<Params...> Types;
    enum { kCount = sizeof...(Params) };
};

#define GFX_OP_INFO_BASE_CALL_BASE(result, name, params, args) \
    template <class... A>                                       \
    static result CallBase(GfxDevice& device, A&&... a) { return device.GfxDevice::name(std::forward<A>(a)...); }
#define GFX_OP_INFO_BASE_CALL_REQUIRED(result, name, params, args)
#define GFX_OP_INFO_BASE_CALL_DEFAULT(result, name, params, args)

#define GFX_OP_INFO(kind, result, name, params, args)                     \
    template <>                                                           \
    struct GfxOpInfo<kGfxOp_##name>                                       \
    {                                                                     \
        typedef result Result;                                            \
        typedef result Signature params;                                  \
        static constexpr auto kMember = &GfxDevice::name;                 \
        GFX_OP_INFO_BASE_CALL_##kind(result, name, params, args)          \
    };
#define GFX_OP(kind, result, name, params, args) GFX_OP_INFO(kind, result, name, params, args)
#include "GfxDevice/GfxDeviceOperations.def"
#undef GFX_OP_INFO
#undef GFX_OP_INFO_BASE_CALL_BASE
#undef GFX_OP_INFO_BASE_CALL_REQUIRED
#undef GFX_OP_INFO_BASE_CALL_DEFAULT
