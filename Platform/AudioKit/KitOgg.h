#pragma once
// Ogg Vorbis files (web clips and plain files) decoded whole to 16-bit PCM by libvorbisfile, from
// bytes in memory; every read stays inside the bytes given.
#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace AudioKit
{
bool LooksLikeOgg(const uint8_t* bytes, size_t size);
// FMOD_OK with the interleaved samples, FMOD_ERR_FORMAT when the bytes are no Ogg Vorbis stream,
// FMOD_ERR_FILE_BAD when the stream is damaged before its first sample, FMOD_ERR_MEMORY when it
// decodes to more than `maxBytes`.
FMOD_RESULT DecodeOggVorbis(const uint8_t* bytes, size_t size, size_t maxBytes, std::vector<int16_t>& samples, int& channels,
                            int& frequency);
}  // namespace AudioKit
