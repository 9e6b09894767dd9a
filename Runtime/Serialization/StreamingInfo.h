#pragma once
// Locates data kept in a resource image instead of inline in the object's stream.

#include "Foundation/Strings/QorvaString.h"
#include "Serialization/SerializeTraits.h"

struct StreamingInfo
{
    DECLARE_SERIALIZE(StreamingInfo)

    uint32_t offset = 0;
    uint32_t size = 0;
    QorvaStr path;
};

template<class TransferFunction>
void StreamingInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(offset);
    TRANSFER(size);
    TRANSFER(path);
}
