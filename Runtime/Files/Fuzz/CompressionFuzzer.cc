// libFuzzer target over the decompression adapters (LZMA, LZ4, LZ4HC), whole-block and streamed.
// The first four bytes choose what is done with the rest, the compressed input:
//   byte 0 & 3: 0 or 3 LZMA, 1 LZ4, 2 LZ4HC; byte 0 & 4: streamed;
//   output size (byte 1 | byte 2 << 8) * 16 + (byte 3 & 15); streamed chunk ((byte 3 >> 4) + 1) * 16.
// Input and output are exact-size heap blocks, so a read or write one byte past either is caught.
#include "Files/Compression/Compressor.h"
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzing({.mainThread = false});
    if (size < 4)
        return 0;
    static const int kTypes[4] = {kCompressionLzma, kCompressionLz4, kCompressionLz4HC, kCompressionLzma};
    const int type = kTypes[data[0] & 3];
    const bool streamed = (data[0] & 4) != 0;
    const size_t outputSize = (size_t)(data[1] | data[2] << 8) * 16 + (data[3] & 15);
    const size_t chunk = (size_t)((data[3] >> 4) + 1) * 16;
    const size_t inputSize = size - 4;
    uint8_t* input = new uint8_t[inputSize ? inputSize : 1];
    if (inputSize != 0)
        std::memcpy(input, data + 4, inputSize);
    uint8_t* output = new uint8_t[outputSize ? outputSize : 1];

    Decompressor* decompressor = CreateDecompressor(type, kMemTempAlloc);
    if (decompressor != nullptr)
    {
        if (!streamed)
        {
            size_t srcSize = inputSize;
            size_t dstSize = outputSize;
            decompressor->Decompress(inputSize ? input : nullptr, &srcSize, outputSize ? output : nullptr, &dstSize);
        }
        else
        {
            void* state = nullptr;
            if (decompressor->BeginStream(&state))
            {
                size_t readAt = 0, writtenAt = 0;
                for (int round = 0; round < 1 << 16; ++round)
                {
                    const size_t left = inputSize - readAt;
                    size_t srcSize = left < chunk ? left : chunk;
                    size_t dstSize = outputSize - writtenAt;
                    const bool finish = srcSize == left;
                    if (!decompressor->DecompressStream(state, srcSize ? input + readAt : nullptr, &srcSize,
                                                        dstSize ? output + writtenAt : nullptr, &dstSize, finish))
                        break;
                    if (srcSize > inputSize - readAt || dstSize > outputSize - writtenAt)
                        __builtin_trap();  // the adapter claimed more than it was given
                    readAt += srcSize;
                    writtenAt += dstSize;
                    if ((srcSize == 0 && dstSize == 0) || (finish && readAt == inputSize && dstSize == 0))
                        break;
                }
                decompressor->EndStream(state);
            }
        }
        DestroyDecompressor(decompressor, kMemTempAlloc);
    }
    delete[] output;
    delete[] input;
    return 0;
}
