/*
 * Tells whether bytes in memory are a tracker module and renders a module in one go to interleaved
 * stereo floats. Both jobs call libopenmpt through the function table that KitOpenMpt returns, and
 * refuse the bytes when that table is null. The renderer creates a module, maps its type name to
 * an FMOD sound type, checks its length against the caller's limit, then reads it in chunks. Once
 * created, the module is destroyed on every way out, and each failure leaves the sample buffer
 * empty.
 */
#include "Platform/AudioKit/KitTracker.h"

#include "Platform/AudioKit/KitCodecLibraries.h"

#include <cmath>
#include <cstring>

namespace AudioKit
{
bool LooksLikeTrackerModule(const uint8_t* bytes, size_t size)
{
    if (!bytes || size == 0)
        return false;
    // Without the decoder's library no module can be told or read.
    const KitOpenMptFunctions* mpt = KitOpenMpt();
    if (!mpt)
        return false;
    // The size is passed twice, as the bytes at hand and as the whole file's size. The result is
    // compared with success by name because the probe has several other results, and not all of
    // them are zero.
    const int probe = mpt->openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, bytes, size, size, mpt->openmpt_log_func_silent,
                                                nullptr, mpt->openmpt_error_func_ignore, nullptr, nullptr, nullptr);
    return probe == OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS;
}

FMOD_SOUND_TYPE TrackerSoundType(const char* format)
{
    if (!format)
        return FMOD_SOUND_TYPE_UNKNOWN;
    if (std::strcmp(format, "it") == 0)
        return FMOD_SOUND_TYPE_IT;
    if (std::strcmp(format, "xm") == 0)
        return FMOD_SOUND_TYPE_XM;
    if (std::strcmp(format, "mod") == 0)
        return FMOD_SOUND_TYPE_MOD;
    if (std::strcmp(format, "s3m") == 0)
        return FMOD_SOUND_TYPE_S3M;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

FMOD_RESULT RenderTrackerModule(const uint8_t* bytes, size_t size, int rate, size_t maxFrames, std::vector<float>& stereo,
                                FMOD_SOUND_TYPE& type)
{
    stereo.clear();
    type = FMOD_SOUND_TYPE_UNKNOWN;
    if (!bytes || size == 0 || rate <= 0)
        return FMOD_ERR_FORMAT;
    const KitOpenMptFunctions* mpt = KitOpenMpt();
    if (!mpt)
        return FMOD_ERR_FORMAT;
    openmpt_module* module = mpt->openmpt_module_create_from_memory2(bytes, size, mpt->openmpt_log_func_silent, nullptr, mpt->openmpt_error_func_ignore,
                                                                nullptr, nullptr, nullptr, nullptr);
    if (!module)
        return FMOD_ERR_FORMAT;
    const char* format = mpt->openmpt_module_get_metadata(module, "type");
    type = TrackerSoundType(format);
    // The string belongs to libopenmpt and is freed with its own function, after the type has been
    // taken from it.
    mpt->openmpt_free_string(format);
    if (type == FMOD_SOUND_TYPE_UNKNOWN)
    {
        mpt->openmpt_module_destroy(module);
        return FMOD_ERR_FORMAT;
    }
    // The song's length bounds what is kept before anything is rendered.
    const double seconds = mpt->openmpt_module_get_duration_seconds(module);
    // Written as a negation so that a NaN length is refused too. At 48000 Hz with a limit of
    // 480000 frames, 10 s passes and 10.5 s (504000 frames) does not.
    if (!(seconds >= 0.0) || seconds * rate > (double)maxFrames)
    {
        mpt->openmpt_module_destroy(module);
        return FMOD_ERR_MEMORY;
    }
    stereo.reserve(((size_t)std::ceil(seconds * rate) + 1) * 2);
    const size_t kChunk = 1024;
    float buffer[kChunk * 2];
    for (;;)
    {
        const size_t got = mpt->openmpt_module_read_interleaved_float_stereo(module, rate, kChunk, buffer);
        if (got == 0)
            break;
        // The reported length is only an early bound; this holds the limit against the frames
        // really rendered.
        if (stereo.size() / 2 + got > maxFrames)
        {
            mpt->openmpt_module_destroy(module);
            stereo.clear();
            return FMOD_ERR_MEMORY;
        }
        stereo.insert(stereo.end(), buffer, buffer + got * 2);
    }
    mpt->openmpt_module_destroy(module);
    return FMOD_OK;
}
}  // namespace AudioKit
