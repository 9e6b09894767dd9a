#pragma once
// The legacy networking's value types as they cross the scripting boundary: a view id is three
// 32-bit words (level prefix, id, kind), laid out as the engine's NetworkViewID.

#include <cstdint>

struct NetworkViewIDRecord
{
    uint32_t levelPrefix;
    uint32_t id;
    uint32_t type;
};
