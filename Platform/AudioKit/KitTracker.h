#pragma once
// Tracker modules (IT, XM, MOD and S3M) rendered whole by libopenmpt to interleaved float stereo
// at the mixer's rate, from bytes in memory.
#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace AudioKit
{
// True when libopenmpt recognises the bytes' header as a module of some format.
bool LooksLikeTrackerModule(const uint8_t* bytes, size_t size);
// The sound type of a module format name ("it", "xm", "mod", "s3m"); unknown for the rest.
FMOD_SOUND_TYPE TrackerSoundType(const char* format);
// FMOD_OK with the song played once (no repeats) as stereo frames at `rate`; FMOD_ERR_FORMAT when
// the bytes are no module or one of a format other than the four; FMOD_ERR_MEMORY when the song
// would render to more than `maxFrames` frames.
FMOD_RESULT RenderTrackerModule(const uint8_t* bytes, size_t size, int rate, size_t maxFrames, std::vector<float>& stereo,
                                FMOD_SOUND_TYPE& type);
}  // namespace AudioKit
