#pragma once

#include <cstdint>

#include "Foundation/Strings/QorvaString.h"

// A 128-bit unique id as four 32-bit words: the first holds the id's first 32-bit field, the
// second its two 16-bit fields, the third and fourth its final eight bytes.
struct QorvaGUID
{
    uint32_t data[4];

    QorvaGUID() : data{0, 0, 0, 0} {}
    QorvaGUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    bool operator==(const QorvaGUID& o) const
    {
        return data[0] == o.data[0] && data[1] == o.data[1] && data[2] == o.data[2] && data[3] == o.data[3];
    }
    bool operator!=(const QorvaGUID& o) const { return !(*this == o); }
};

// A new random (version 4) id from the system's random source.
void CreateGUID(QorvaGUID& out);
// 32 lower-case hex digits: each word's eight digits, least significant digit first.
QorvaStr GUIDToString(const QorvaGUID& guid);
