#pragma once
// Value types that many classes' Transfer functions share: the 16-byte Hash128 (sixteen "UInt8"
// fields "bytes[0]" to "bytes[15]"), the float vectors and quaternions of the math library and the
// float rectangle ("Rectf", version 2: "x", "y", "width", "height").
// A quaternion field is taken whatever its stored type name, member by member.

#include "Foundation/Hashes/Hash128.h"
#include "Math/Quaternion.h"
#include "Math/Vector2.h"
#include "Math/Rect.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Serialization/SerializeTraits.h"

// The traits of a value type transferred field by field, beside its own GetTypeString and
// Transfer: `Flat` when its layout in memory is the one in the stream (a block of floats).
template<bool Flat>
struct SerializeTraitsForValue
{
    static bool AllowTransferOptimization() { return Flat; }
    static bool IsBasicType() { return false; }
};

template<>
struct SerializeTraits<Hash128> : SerializeTraitsForValue<false>
{
    static const char* GetTypeString(const void* = NULL) { return "Hash128"; }
    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]", "bytes[4]",  "bytes[5]",
                                               "bytes[6]",  "bytes[7]",  "bytes[8]",  "bytes[9]", "bytes[10]", "bytes[11]",
                                               "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.hashData.bytes[i], kNames[i]);
    }
};

template<>
struct SerializeTraits<Vector2f> : SerializeTraitsForValue<true>
{
    static const char* GetTypeString(const void* = NULL) { return "Vector2f"; }
    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<Vector3f> : SerializeTraitsForValue<true>
{
    static const char* GetTypeString(const void* = NULL) { return "Vector3f"; }
    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template<>
struct SerializeTraits<Vector4f> : SerializeTraitsForValue<true>
{
    static const char* GetTypeString(const void* = NULL) { return "Vector4f"; }
    template<class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<Rectf> : SerializeTraitsForValue<true>
{
    static const char* GetTypeString(const void* = NULL) { return "Rectf"; }
    template<class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

template<>
struct SerializeTraits<Quaternionf> : SerializeTraitsForValue<true>
{
    static const char* GetTypeString(const void* = NULL) { return "Quaternionf"; }
    // The tolerant reader takes a stored field of this name whatever its type name.
    static bool IgnoreTypeMismatch() { return true; }
    template<class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};
