#pragma once
// Transcoder of crunch (.crn) files into DXT blocks: a big-endian header with CRC-16s, static
// Huffman models, endpoint and selector palettes, and one stream per mip level that walks the blocks
// in 2 × 2 chunks. Nothing is ever reconstructed as pixels: each output block is put together from
// palette entries. The four calls mirror the decompressor the engine has always used: begin (parses
// and checks the header, decodes the palettes and models), texture info, unpack one level, end.
// Every input is checked: a bad file fails the call that meets it, never reads outside the file and
// never writes outside the given destination.

#include <cstdint>

enum CrnFormat
{
    kCrnFormatDXT1 = 0,
    kCrnFormatDXT3 = 1,
    kCrnFormatDXT5 = 2,
    kCrnFormatDXT5_CCxY = 3,
    kCrnFormatDXT5_xGxR = 4,
    kCrnFormatDXT5_xGBR = 5,
    kCrnFormatDXT5_AGBR = 6,
    kCrnFormatDXN_XY = 7,
    kCrnFormatDXN_YX = 8,
    kCrnFormatDXT5A = 9,
    kCrnFormatETC1 = 10
};

const uint32_t kCrnMaxLevels = 16;
const uint32_t kCrnMaxFaces = 6;

// The texture information record; structSize must be set to its size (36) before the query.
struct CrnTextureInfo
{
    uint32_t structSize;
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t bytesPerBlock;
    uint32_t userData0;
    uint32_t userData1;
    uint32_t format;
};

struct CrnUnpackContext;

// Parses the file and decodes its palettes and models; null when the file is not a crunch file this
// decoder can transcode. The context keeps a pointer to the bytes, which must outlive it.
CrnUnpackContext* CrnUnpackBegin(const void* data, uint32_t dataSize);
bool CrnIsValidContext(const CrnUnpackContext* context);
// Reads the header only; false for a bad header or a structSize other than 36.
bool CrnGetTextureInfo(const void* data, uint32_t dataSize, CrnTextureInfo* info);
// Transcodes one level into one destination per face, rows of blocks rowPitch bytes apart; each
// destination holds destinationSize bytes. False for a level the file lacks, a destination too
// small, or a corrupt stream (the destination may then be partly written).
bool CrnUnpackLevel(CrnUnpackContext* context, void* const* faceDestinations, uint32_t destinationSize,
                    uint32_t rowPitch, uint32_t level);
// Releases the context; false for an invalid one.
bool CrnUnpackEnd(CrnUnpackContext* context);

// CRC-16 of the header and data checks: polynomial 0x1021, initial 0xFFFF, final XOR 0xFFFF.
uint16_t CrnCrc16(const void* data, uint32_t size);
