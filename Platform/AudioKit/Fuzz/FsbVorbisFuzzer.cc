// libFuzzer target over the kit's Vorbis sound banks: an input beginning with "FSB5" is a bank
// opened from memory, each subsound positioned, read to its end and positioned again at targets
// taken from the input; any other input is a setup packet (after one byte that picks the channel
// count) given to the pre-scan and registered inline. Reads never give more than asked, and every
// registration is released.
// Built as fuzz_fsb_vorbis (scripts/fuzz.sh fsb_vorbis); its corpus is
// Platform/AudioKit/Tests/Data/Fuzz/fsb_vorbis.
#include "Platform/AudioKit/KitFsb5.h"
#include "Platform/AudioKit/KitFsbVorbis.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace AudioKit;
    if (size >= 4 && std::memcmp(data, "FSB5", 4) == 0)
    {
        {
            Fsb5MemoryFile file(data, size);
            Fsb5Reader reader;
            FMOD_CREATESOUNDEXINFO info;
            std::memset(&info, 0, sizeof(info));
            info.cbsize = sizeof(info);
            if (reader.OpenFsb5(&file, FMOD_SOFTWARE, &info) != FMOD_OK || reader.GetHeader().mode != kFsb5ModeVorbis)
                return 0;
            std::vector<uint8_t> buffer(8192);
            for (int s = 0; s < reader.GetSubsoundCount(); ++s)
            {
                for (unsigned target : {0u, (unsigned)size * 3u, (unsigned)(size % 70000)})
                {
                    if (reader.SetFsb5Position(s, target, FMOD_TIMEUNIT_PCM) != FMOD_OK)
                        break;
                    // At most a few seconds of samples per position.
                    for (int piece = 0; piece < 64; ++piece)
                    {
                        const unsigned ask = 4000 + piece % 7 * 4;
                        unsigned produced = 0;
                        if (reader.ReadFsb5(buffer.data(), ask, &produced) != FMOD_OK || produced == 0)
                            break;
                        if (produced > ask)
                            std::abort();
                    }
                }
            }
        }
        if (FsbVorbisSetupCount() != 0)
            std::abort();
        return 0;
    }
    if (size < 1)
        return 0;
    const int channels = 1 + data[0] % 2;
    CheckFsbVorbisSetup(data + 1, size - 1);
    if (SetupFsbVorbisStream(channels, 44100, 0xF022u, data + 1, (unsigned)(size - 1)) == FMOD_OK)
    {
        if (FsbVorbisSetupReferences(0xF022u) != 1 || ReleaseFsbVorbisSetup(0xF022u) != FMOD_OK)
            std::abort();
    }
    if (FsbVorbisSetupCount() != 0)
        std::abort();
    return 0;
}
