#pragma once
// The serialized forms of the value types the rendering components share: a float colour
// ("ColorRGBA": "r", "g", "b", "a") and a 32-bit layer mask ("BitField", version 2: "m_Bits"). A
// mask stored by version 1 kept 16 layers: when its bit 5 is set, the tolerant reader sets the
// upper 16 bits as well. Vectors and rectangles come with the shared value types.

#include "Math/Color.h"
#include "Math/Rect.h"
#include "Math/Vector4.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/SerializeTraits.h"

#include <cstdint>

// A layer mask as a serialized value (the camera's culling mask, a light's culling mask, ...).
struct LayerBitField
{
    uint32_t m_Bits = 0;
};

template<>
struct SerializeTraits<ColorRGBAf> : SerializeTraitsForValue<true>
{
    static const char* GetTypeString(const void* = NULL) { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

template<>
struct SerializeTraits<LayerBitField> : SerializeTraitsForValue<false>
{
    static const char* GetTypeString(const void* = NULL) { return "BitField"; }
    template<class TransferFunction>
    static void Transfer(LayerBitField& data, TransferFunction& transfer)
    {
        // Shown as a mask, one bit per layer.
        const int kLayerMaskFlags = 0x400001;
        transfer.SetVersion(2);
        transfer.Transfer(data.m_Bits, "m_Bits", kLayerMaskFlags);
        if (transfer.IsOldVersion(1) && (data.m_Bits & 0x20u) != 0)
            data.m_Bits |= 0xFFFF0000u;
    }
};
