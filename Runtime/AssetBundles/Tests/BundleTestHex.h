#pragma once
// Bytes as lower-case hex, as the Python writers of the bundle tests print them.

#include "Foundation/Containers/DynamicArray.h"

#include <cstdio>
#include <string>

inline std::string BundleTestHex(const dynamic_array<uint8_t>& bytes)
{
    std::string hex;
    char digits[3];
    for (uint8_t b : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x", b);
        hex += digits;
    }
    return hex;
}
