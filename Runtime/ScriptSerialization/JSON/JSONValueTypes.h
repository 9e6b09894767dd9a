#pragma once
// A member name with its length, and the small value types that the JSON back ends transfer
// besides the math types: a layer mask's bits, the four offsets behind a managed RectOffset, and
// an object reference given as an instance id.

#include "ScriptSerialization/GUIStyle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// A member name and its length in bytes. Names given as plain texts are measured where they are
// passed (for literals the compiler does it); script field commands carry their names' lengths.
struct JSONName
{
    JSONName(const char* name) : text(name), length(std::strlen(name)) {}
    JSONName(const char* name, size_t nameLength) : text(name), length(nameLength) {}
    const char* text;
    size_t length;
};

// A 32-bit mask (the native value of a LayerMask).
struct BitField
{
    uint32_t m_Bits = 0;
};

// RectOffset, the four 32-bit offsets behind a managed RectOffset, is the GUI style's own type
// (one definition for the whole engine).

// An engine object reference in the JSON form {"m_FileID": id, "m_PathID": 0}: only meaningful
// inside the running process.
struct JSONObjectReference
{
    int32_t instanceID = 0;
};

// One element of a boolean array: written as the number 0 or 1.
struct JSONByteBoolean
{
    uint8_t value = 0;
};

// Meta-flag bits that change what the JSON back ends do; every other bit is carried along.
enum JSONMetaFlags : uint32_t
{
    kJSONMetaHidden = 0x1,
    kJSONMetaSkipValue = 0x80000,       // the value is neither written nor read
    kJSONMetaVectorValue = 0x200000,    // carried: the value is a vector or colour
    kJSONMetaLayerMask = 0x400001,      // carried: the bits of a layer mask
    kJSONMetaHexInteger = 0x1000000,    // 64-bit integers are written as 16 hexadecimal digits
    kJSONMetaCharValue = 0x2000000      // carried: the value is a UTF-16 code unit
};
