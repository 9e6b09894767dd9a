#pragma once
// The play-time MPEG decoders of samples left compressed: each playing channel of such a sample
// holds one decoder of the system's pool while it plays, and decodes the frames it mixes from the
// sample's stored frames (a seek or a loop back decodes again from the start and drops up to the
// position, as the bank reader does).
#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct mpg123_handle_struct;

namespace AudioKit
{
class MpegVoice
{
public:
    MpegVoice() = default;
    ~MpegVoice();
    MpegVoice(const MpegVoice&) = delete;
    MpegVoice& operator=(const MpegVoice&) = delete;

    // Starts on a sample's stored frames (which outlive the voice's use of them).
    bool Start(const uint8_t* frames, size_t bytes, int channels, int frequency, unsigned lengthFrames);
    void Stop();
    // The 16-bit interleaved frames `first` to `last` (inclusive, below the sample's length), frames
    // past what the data decodes to being silent; null when the decoder failed.
    const int16_t* Frames(uint64_t first, uint64_t last);

private:
    bool Restart();

    ::mpg123_handle_struct* m_Decoder = nullptr;
    const uint8_t* m_Data = nullptr;
    size_t m_Bytes = 0;
    int m_Channels = 0;
    int m_Frequency = 0;
    unsigned m_Length = 0;
    bool m_Exhausted = false;             // the decoder gave all it will
    std::vector<int16_t> m_Window;        // decoded frames from m_WindowStart on
    uint64_t m_WindowStart = 0;
};

// The number of MPEG samples left compressed that may play at once.
const int kMpegVoiceCount = 32;
}  // namespace AudioKit
