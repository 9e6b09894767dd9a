// libFuzzer target over the kit's tracker-module reading: the input is a file's bytes; a
// successful render must be the type of one of the four formats and whole stereo frames within
// its limit.
// Built as fuzz_tracker (scripts/fuzz.sh tracker); its corpus is Platform/AudioKit/Tests/Data/Fuzz/tracker.
#include "Platform/AudioKit/KitTracker.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!AudioKit::LooksLikeTrackerModule(data, size))
        return 0;
    std::vector<float> stereo;
    AudioKit::FMOD_SOUND_TYPE type = AudioKit::FMOD_SOUND_TYPE_UNKNOWN;
    const size_t limit = 1 << 18;  // frames: about five seconds at the rate below
    using namespace AudioKit;
    if (RenderTrackerModule(data, size, 48000, limit, stereo, type) == FMOD_OK)
    {
        const bool oneOfTheFour = type == FMOD_SOUND_TYPE_IT || type == FMOD_SOUND_TYPE_XM || type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M;
        if (!oneOfTheFour || stereo.size() % 2 != 0 || stereo.size() / 2 > limit)
            std::abort();
    }
    return 0;
}
