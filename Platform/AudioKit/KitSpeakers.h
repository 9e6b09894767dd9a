#pragma once
// The kit's speaker layouts. Multichannel PCM handed to the kit is in the WAV file's order (the
// default channel masks of WAVE_FORMAT_EXTENSIBLE): FL FR C LFE BL BR SL SR, as many as the sound
// has (3: FL FR C; 4: FL FR BL BR; 5: FL FR C BL BR; 7: FL FR C LFE BC SL SR). Sound banks state the
// same order in their channel masks. Every producer in another order (Vorbis streams, movies)
// reorders into it when it decodes.
//
// The output's channels are in SDL2's order for its channel count (the device is SDL's): 1 mono;
// 2 FL FR; 4 FL FR BL BR; 5 FL FR LFE BL BR; 6 FL FR C LFE BL BR; 8 FL FR C LFE BL BR SL SR.
#include <cstddef>

namespace AudioKit
{
enum class Speaker : unsigned char
{
    Mono,
    FrontLeft,
    FrontRight,
    Centre,
    LowFrequency,
    BackLeft,
    BackRight,
    SideLeft,
    SideRight,
    BackCentre,
    Undefined,  // a channel beyond the eighth: heard in the middle, as the centre is
};

// The speaker of channel `index` of a source of `channels` channels in the kit's order.
Speaker SourceSpeaker(int channels, int index);
// The speaker of output channel `index` of an output of `channels` channels.
Speaker OutputSpeaker(int channels, int index);

// The mix of a source of `sourceChannels` channels (3 or more) into an output of `outChannels`:
// matrix[c * outChannels + o] is the gain of source channel c on output channel o. A channel goes to
// its own speaker where the output has it; otherwise it is folded down the ITU-R BS.775 way: the
// centre to both fronts at -3 dB (0.7071), a surround or back channel to its side's surround or,
// without one, to its side's front at -3 dB, the back centre to both sides at -3 dB, the low
// frequency channel dropped. A mono output takes the average of the stereo fold's two sides. The
// fold is not normalised: each front channel keeps its level, so that a 5.1 sound whose surrounds
// are quiet sounds as its own stereo mix would; only content loud on every speaker at once can pass
// full scale (the float mix does not clip, the output's conversion limits it).
// `matrix` holds at least sourceChannels * outChannels floats.
void MultichannelMix(int sourceChannels, int outChannels, float* matrix);

// The Vorbis channel that carries the kit's channel `index` of a stream of `channels` channels
// (Vorbis I order: 3 L C R; 4 FL FR RL RR; 5 FL C FR RL RR; 6 FL C FR RL RR LFE; 7 FL C FR SL SR
// RC LFE; 8 FL C FR SL SR RL RR LFE; beyond eight the order is the application's, kept as it is).
int VorbisChannelOf(int channels, int index);
}  // namespace AudioKit
