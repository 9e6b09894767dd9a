#pragma once
// The RIFF/WAVE reader of the kit: PCM (8, 16, 24, 32 bits) and 32-bit float, plain or extensible
// format chunks. Every size and offset is checked against the bytes given.
#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>

namespace AudioKit
{
struct WavInfo
{
    FMOD_SOUND_FORMAT format;
    int channels;
    int bits;
    int frequency;
    size_t dataOffset;  // of the first sample frame in the bytes
    unsigned frames;
};
// FMOD_OK and the description, FMOD_ERR_FORMAT when the bytes are not a WAVE file the kit plays,
// FMOD_ERR_FILE_BAD when they are one but damaged (chunks past the end, no data chunk).
FMOD_RESULT ParseWav(const uint8_t* bytes, size_t size, WavInfo& info);
}  // namespace AudioKit
