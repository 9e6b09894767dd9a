// libFuzzer target over the kit's Ogg Vorbis reading: the input is a file's bytes; a successful
// decode must give whole frames and stay within its limit.
// Built as fuzz_ogg (scripts/fuzz.sh ogg); its corpus is Platform/AudioKit/Tests/Data/Fuzz/ogg.
#include "Platform/AudioKit/KitOgg.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<int16_t> samples;
    int channels = 0, frequency = 0;
    const size_t limit = 1 << 22;
    if (AudioKit::DecodeOggVorbis(data, size, limit, samples, channels, frequency) == AudioKit::FMOD_OK)
        if (channels < 1 || samples.size() % channels != 0 || samples.size() * 2 > limit || frequency <= 0)
            std::abort();
    return 0;
}
