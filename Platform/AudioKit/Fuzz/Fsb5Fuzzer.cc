// libFuzzer target over the kit's sound-bank reader: the input is a bank opened from memory (the
// first byte also picks the open flags), each subsound is described, positioned and read to its
// end; every reported length must lie inside the input.
// Built as fuzz_fsb5 (scripts/fuzz.sh fsb5); its corpus is Platform/AudioKit/Tests/Data/Fuzz/fsb5.
#include "Platform/AudioKit/KitFsb5.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace AudioKit;
    Fsb5MemoryFile file(data, size);
    Fsb5Reader reader;
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    const FMOD_MODE mode = (size > 40 && (data[40] & 1)) ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE;
    if (reader.OpenFsb5(&file, mode, &info) != FMOD_OK)
        return 0;
    std::vector<uint8_t> buffer(4096);
    for (int s = 0; s < reader.GetSubsoundCount(); ++s)
    {
        CodecWaveFormat format;
        if (reader.DecodeFsb5SampleHeader(s, &format) != FMOD_OK)
            continue;
        if (format.lengthbytes > size)
            std::abort();
        std::vector<Fsb5SyncPoint> points;
        reader.AddFsb5SyncPoints(s, false, points);
        if (reader.SetFsb5Position(s, format.lengthpcm / 3, FMOD_TIMEUNIT_PCM) != FMOD_OK)
            continue;
        size_t total = 0;
        for (int i = 0; i < 1 << 12; ++i)
        {
            unsigned produced = 0;
            if (reader.ReadFsb5(buffer.data(), (unsigned)buffer.size(), &produced) != FMOD_OK || produced == 0)
                break;
            if (produced > buffer.size())
                std::abort();
            total += produced;
        }
        (void)total;
    }
    return 0;
}
