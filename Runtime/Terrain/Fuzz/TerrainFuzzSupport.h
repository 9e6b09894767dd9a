#pragma once
// What the terrain fuzz targets share: the one-time start-up of the foundation, and the entry that
// hands the input after its byte-order byte to ReadOne<swap>. A record is read with
// FuzzStreamedRead<swap>(record, bytes, 0) and written back with FuzzWriteObject.
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"

namespace terrainfuzz
{
// The first byte chooses the byte order (bit 0); inputs above 4 MiB are skipped.
template<void (*kNative)(const dynamic_array<uint8_t>&), void (*kSwapped)(const dynamic_array<uint8_t>&)>
int RunOne(const uint8_t* data, size_t size)
{
    StartFuzzing();
    if (size < 1 || size > (1u << 22))
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    if (data[0] & 1)
        kSwapped(bytes);
    else
        kNative(bytes);
    return 0;
}
}  // namespace terrainfuzz
