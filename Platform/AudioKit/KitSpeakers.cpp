/*
 * Works out the gains that carry a sound of one speaker layout to an output of another. Two tables
 * give the speaker for a channel count and an index, and one bounds-checked lookup reads both. The
 * mix takes the source's channels one by one: a channel goes to its own speaker if the output has
 * it, otherwise to a near speaker or the fronts. A third table reorders Vorbis channels. No state
 * is kept, so calls need no order.
 */
#include "Platform/AudioKit/KitSpeakers.h"

#include <algorithm>

namespace AudioKit
{
namespace
{
constexpr float kMinus3dB = 0.70710678f;

using S = Speaker;
// The row is the channel count. Places not listed are zero, which reads as Mono, so an index must
// be checked against the count before the table is read.
constexpr S kSource[9][8] = {
    {},
    {S::Mono},
    {S::FrontLeft, S::FrontRight},
    {S::FrontLeft, S::FrontRight, S::Centre},
    {S::FrontLeft, S::FrontRight, S::BackLeft, S::BackRight},
    {S::FrontLeft, S::FrontRight, S::Centre, S::BackLeft, S::BackRight},
    {S::FrontLeft, S::FrontRight, S::Centre, S::LowFrequency, S::BackLeft, S::BackRight},
    {S::FrontLeft, S::FrontRight, S::Centre, S::LowFrequency, S::BackCentre, S::SideLeft, S::SideRight},
    {S::FrontLeft, S::FrontRight, S::Centre, S::LowFrequency, S::BackLeft, S::BackRight, S::SideLeft, S::SideRight},
};
// SDL2's order for each channel count.
constexpr S kOutput[9][8] = {
    {},
    {S::Mono},
    {S::FrontLeft, S::FrontRight},
    {S::FrontLeft, S::FrontRight, S::LowFrequency},
    {S::FrontLeft, S::FrontRight, S::BackLeft, S::BackRight},
    {S::FrontLeft, S::FrontRight, S::LowFrequency, S::BackLeft, S::BackRight},
    {S::FrontLeft, S::FrontRight, S::Centre, S::LowFrequency, S::BackLeft, S::BackRight},
    {S::FrontLeft, S::FrontRight, S::Centre, S::LowFrequency, S::BackCentre, S::SideLeft, S::SideRight},
    {S::FrontLeft, S::FrontRight, S::Centre, S::LowFrequency, S::BackLeft, S::BackRight, S::SideLeft, S::SideRight},
};
// Row by channel count, place by the kit's channel, value the channel in the stream. In a stream
// of 6, the kit's channel 3 (low frequency) reads stream channel 5.
constexpr int kVorbis[9][8] = {
    {}, {0}, {0, 1}, {0, 2, 1}, {0, 1, 2, 3}, {0, 2, 1, 3, 4}, {0, 2, 1, 5, 3, 4}, {0, 2, 1, 6, 5, 3, 4}, {0, 2, 1, 7, 5, 6, 3, 4},
};

// A count of zero or less fails the first test for every index. Above eight channels the first
// eight keep the 8-channel layout: of 10 channels, 7 is SideRight and 8 is Undefined.
Speaker Lookup(const S (&table)[9][8], int channels, int index)
{
    if (index < 0 || index >= channels)
        return S::Undefined;
    if (channels > 8)
        return index < 8 ? table[8][index] : S::Undefined;
    return table[channels][index];
}

// Must not be asked for Undefined: on an output of more than eight channels that would match the
// ninth.
int Find(int outChannels, Speaker speaker)
{
    for (int o = 0; o < outChannels; ++o)
        if (OutputSpeaker(outChannels, o) == speaker)
            return o;
    return -1;
}

// The two sides of the stereo fold of one speaker.
void StereoFold(Speaker speaker, float& left, float& right)
{
    left = right = 0.0f;
    switch (speaker)
    {
    case S::Mono: left = right = 1.0f; break;
    case S::FrontLeft: left = 1.0f; break;
    case S::FrontRight: right = 1.0f; break;
    case S::Centre:
    case S::Undefined: left = right = kMinus3dB; break;
    case S::BackLeft:
    case S::SideLeft: left = kMinus3dB; break;
    case S::BackRight:
    case S::SideRight: right = kMinus3dB; break;
    // Lowered once for the split over two sides and once for the fold to the front: 0.7071 *
    // 0.7071 = 0.5 on each.
    case S::BackCentre: left = right = kMinus3dB * kMinus3dB; break;
    // Both sides stay zero, so without a low frequency output the channel adds nothing.
    case S::LowFrequency: break;
    }
}

// Adds `gain` on `speaker` if the output has it; returns whether it did.
bool Put(float* row, int outChannels, Speaker speaker, float gain)
{
    const int o = Find(outChannels, speaker);
    if (o < 0)
        return false;
    row[o] += gain;
    return true;
}
}  // namespace

Speaker SourceSpeaker(int channels, int index) { return Lookup(kSource, channels, index); }
Speaker OutputSpeaker(int channels, int index) { return Lookup(kOutput, channels, index); }

int VorbisChannelOf(int channels, int index)
{
    if (channels < 1 || channels > 8 || index < 0 || index >= channels)
        return index;
    return kVorbis[channels][index];
}

void MultichannelMix(int sourceChannels, int outChannels, float* matrix)
{
    if (sourceChannels < 1 || outChannels < 1 || !matrix)
        return;
    // The loop writes just the gains that sound; the rest of the matrix relies on this zero.
    std::fill(matrix, matrix + (size_t)sourceChannels * outChannels, 0.0f);
    for (int c = 0; c < sourceChannels; ++c)
    {
        const Speaker speaker = SourceSpeaker(sourceChannels, c);
        float* row = matrix + (size_t)c * outChannels;
        if (speaker != S::Undefined && Put(row, outChannels, speaker, 1.0f))
            continue;
        float left = 0.0f, right = 0.0f;
        StereoFold(speaker, left, right);
        // The average of both sides: a front channel gives 0.5, the centre 0.7071, a back left
        // 0.3536.
        if (outChannels == 1)
        {
            row[0] = (left + right) * 0.5f;
            continue;
        }
        switch (speaker)
        {
        case S::BackLeft:
            // A 7.1 output takes a source's back channels directly, so this is reached by smaller
            // ones. Stereo has no side speaker either, so the channel ends on the front at 0.7071.
            if (!Put(row, outChannels, S::SideLeft, 1.0f))
                Put(row, outChannels, S::FrontLeft, left);
            break;
        case S::BackRight:
            if (!Put(row, outChannels, S::SideRight, 1.0f))
                Put(row, outChannels, S::FrontRight, right);
            break;
        case S::SideLeft:
            if (!Put(row, outChannels, S::BackLeft, 1.0f))
                Put(row, outChannels, S::FrontLeft, left);
            break;
        case S::SideRight:
            if (!Put(row, outChannels, S::BackRight, 1.0f))
                Put(row, outChannels, S::FrontRight, right);
            break;
        case S::BackCentre:
            // The pair is used only when both of its speakers exist, so the back centre stays in
            // the middle. On a stereo output it ends at 0.5 on each front.
            if (Find(outChannels, S::BackLeft) >= 0 && Find(outChannels, S::BackRight) >= 0)
            {
                Put(row, outChannels, S::BackLeft, kMinus3dB);
                Put(row, outChannels, S::BackRight, kMinus3dB);
            }
            else if (Find(outChannels, S::SideLeft) >= 0 && Find(outChannels, S::SideRight) >= 0)
            {
                Put(row, outChannels, S::SideLeft, kMinus3dB);
                Put(row, outChannels, S::SideRight, kMinus3dB);
            }
            else
            {
                Put(row, outChannels, S::FrontLeft, left);
                Put(row, outChannels, S::FrontRight, right);
            }
            break;
        default:
            // The centre, a channel of no defined speaker, a mono source: both fronts.
            Put(row, outChannels, S::FrontLeft, left);
            Put(row, outChannels, S::FrontRight, right);
            break;
        }
    }
}
}  // namespace AudioKit
