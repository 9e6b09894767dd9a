/*
 * Reads the header of a RIFF/WAVE image in memory and describes where its samples lie and in what
 * form, without copying any. It walks the chunks from byte 12, takes the format from "fmt " and
 * returns at the first "data" chunk after it; other chunks are skipped. The description is written
 * as the walk goes, so it is complete only when FMOD_OK is returned.
 */
#include "Platform/AudioKit/KitWav.h"

#include <cstring>

namespace AudioKit
{
namespace
{
uint32_t Read32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t Read16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
const int kMaxChannels = 32;
}  // namespace

FMOD_RESULT ParseWav(const uint8_t* bytes, size_t size, WavInfo& info)
{
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return FMOD_ERR_FORMAT;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= size)
    {
        const uint8_t* chunk = bytes + pos;
        const uint32_t chunkSize = Read32(chunk + 4);
        const size_t body = pos + 8;
        // Cannot wrap below zero: the loop condition guarantees that the eight header bytes fit.
        const size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || chunkSize > available)
                return FMOD_ERR_FILE_BAD;
            const uint8_t* f = bytes + body;
            uint16_t tag = Read16(f);
            const int channels = Read16(f + 2);
            const uint32_t rate = Read32(f + 4);
            const int bits = Read16(f + 14);
            // The extensible tag only says that the real one is in the sub-format field, which
            // needs the 40-byte form of the chunk.
            if (tag == 0xFFFE)
            {
                if (chunkSize < 40)
                    return FMOD_ERR_FILE_BAD;
                tag = Read16(f + 24);  // the sub-format GUID's first two bytes
            }
            if (channels < 1 || channels > kMaxChannels || rate == 0 || rate > 768000)
                return FMOD_ERR_FORMAT;
            if (tag == 1 && bits == 8)
                info.format = FMOD_SOUND_FORMAT_PCM8;
            else if (tag == 1 && bits == 16)
                info.format = FMOD_SOUND_FORMAT_PCM16;
            else if (tag == 1 && bits == 24)
                info.format = FMOD_SOUND_FORMAT_PCM24;
            else if (tag == 1 && bits == 32)
                info.format = FMOD_SOUND_FORMAT_PCM32;
            else if (tag == 3 && bits == 32)
                info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
            else
                return FMOD_ERR_FORMAT;
            info.channels = channels;
            info.bits = bits;
            info.frequency = (int)rate;
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // The frame size comes from the format chunk, so samples that precede it cannot be
            // measured.
            if (!haveFormat)
                return FMOD_ERR_FILE_BAD;
            // A data chunk cut short (a file still being written) plays what is there.
            const size_t dataBytes = chunkSize > available ? available : chunkSize;
            const size_t frameBytes = (size_t)info.channels * info.bits / 8;
            // The divisor is at least 1, since channels and bits were checked above. An incomplete
            // last frame is dropped: 100 bytes of six 16-bit channels (12 bytes a frame) give 8
            // frames.
            const size_t frames = dataBytes / frameBytes;
            if (frames > 0xFFFFFFF0u)
                return FMOD_ERR_FILE_BAD;
            info.dataOffset = body;
            info.frames = (unsigned)frames;
            return FMOD_OK;
        }
        // Chunks are padded to an even size.
        const size_t advance = 8 + (size_t)chunkSize + (chunkSize & 1);
        // Compared with what remains instead of adding to pos first, so pos never passes size. A
        // 5-byte chunk advances 8 + 5 + 1 = 14.
        if (advance > size - pos)
            break;
        pos += advance;
    }
    return FMOD_ERR_FILE_BAD;
}
}  // namespace AudioKit
