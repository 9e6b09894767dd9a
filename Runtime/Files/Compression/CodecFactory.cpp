/*
 * Turns a compression type number into a newly allocated codec, which the caller owns and hands
 * back to the matching destroy function with the same label.
 */
#include "Files/Compression/Compressor.h"
#include "Files/Compression/Lz4Codec.h"
#include "Files/Compression/LzmaDecompressor.h"

Compressor* CreateCompressor(int type, MemLabelIdentifier label)
{
    // Type 3 (LZ4HC) gives null here, though CreateDecompressor accepts it.
    if (type == kCompressionLz4)
        return QORVA_NEW(Lz4Compressor, label)();
    return NULL;
}

Decompressor* CreateDecompressor(int type, MemLabelIdentifier label)
{
    switch (type)
    {
        case kCompressionLzma:
            return QORVA_NEW(LzmaDecompressor, label)();
        case kCompressionLz4:
        case kCompressionLz4HC:
            return QORVA_NEW(Lz4Decompressor, label)();
        // Type 0 (no compression) also ends here, so null does not always mean an unknown number.
        default:
            return NULL;
    }
}

void DestroyCompressor(Compressor* compressor, MemLabelIdentifier label)
{
    if (compressor)
        QORVA_DELETE(compressor, label);
}

void DestroyDecompressor(Decompressor* decompressor, MemLabelIdentifier label)
{
    // A null result from CreateDecompressor can be passed straight in.
    if (decompressor)
        QORVA_DELETE(decompressor, label);
}
