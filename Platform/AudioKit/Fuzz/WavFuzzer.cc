// libFuzzer target over the kit's WAVE reader: the whole input is a file given to ParseWav, and a
// successful parse must describe bytes that lie inside the input.
// Built as fuzz_wav (scripts/fuzz.sh wav); its corpus is Platform/AudioKit/Tests/Data/Fuzz/wav.
#include "Platform/AudioKit/KitWav.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioKit::WavInfo info;
    if (AudioKit::ParseWav(data, size, info) == AudioKit::FMOD_OK)
    {
        const size_t bytes = (size_t)info.frames * info.channels * info.bits / 8;
        if (info.dataOffset > size || bytes > size - info.dataOffset)
            std::abort();
    }
    return 0;
}
