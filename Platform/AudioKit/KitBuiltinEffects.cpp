// The kit's built-in effect units (createDSPByType): descriptions of units whose read callbacks the
// mixer runs like any other.
// - Low-pass (3) and high-pass (5): resonant two-pole filters of the audio EQ cookbook form
//   (parameters: 0 cutoff in Hz, 10 to 22,000; 1 resonance as Q, 1 to 10).
// - Echo (6): a delay line with feedback; out = dry x + wet e, e[n] = x[n - D] + decay e[n - D]
//   (0 delay in ms, 10 to 5,000; 1 decay 0 to 1; 2 channels kept for the layout; 3 dry; 4 wet).
// - Distortion (8): the waveshaper y = (1 + k) x / (1 + k |x|), k = 2 level / (1 - level), level 0
//   to 0.999 (0 passes the sound through).
// - Chorus (12): three taps of one delay modulated by a sine at 0, 1/3 and 2/3 of its period:
//   out = dry x + sum of wet_i x[n - d_i(n)], d_i = delay (1 + depth sin(2 pi (rate t + i / 3)))
//   read with linear interpolation (0 dry; 1-3 the taps' wet mixes; 4 delay in ms, 0.1 to 100;
//   5 rate in Hz, 0 to 20; 6 depth 0 to 1).
// - SFX reverb (17): the dry sound at the dry level, an early reflection of the sound at the room
//   level (its highs above the HF reference at the room HF level) after the reflections delay at the
//   reflections level, and a late tail of four feedback delay lines mixed by a Householder matrix,
//   each line losing 60 dB over the decay time, after the reverb delay at the reverb level
//   (0 dry level, 1 room, 2 room HF, 3 decay time, 4 decay HF ratio, 5 reflections level,
//   6 reflections delay, 7 reverb level, 8 reverb delay, 9 diffusion, 10 density, 11 HF reference,
//   12 room LF, 13 LF reference; levels in mB). Density scales the lines' lengths (50 to 100 %).
#include "Platform/AudioKit/KitObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace AudioKit
{
namespace
{
// Sizes the fixed per-channel histories of the filters; BiquadRead passes wider layouts through
// unfiltered.
const int kMaxFilterChannels = 16;

// State shared by the low-pass and high-pass units, told apart by highPass alone. Parameter
// changes only mark it dirty, and the next block that is filtered works out the coefficients.
struct BiquadState
{
    bool highPass = false;
    float cutoff = 5000.0f;
    float resonance = 1.0f;
    int rate = 48000;
    // Starts true so that the first filtered block computes coefficients instead of running with
    // the pass-through defaults below.
    bool dirty = true;
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // The last two inputs and outputs of each channel, carried from one block to the next so that
    // no click arises at the seam.
    double x1[kMaxFilterChannels] = {}, x2[kMaxFilterChannels] = {}, y1[kMaxFilterChannels] = {}, y2[kMaxFilterChannels] = {};
};

// Turns cutoff, resonance and rate into the five coefficients BiquadRead uses, and clears dirty.
void BiquadCoefficients(BiquadState& s)
{
    const double nyquistLimit = 0.49 * s.rate;
    // The cutoff must stay below half the mix rate, or the filter would lose its meaning and
    // stability. At 48,000 Hz the limit is 23,520, so 22,000 passes; at 22,050 Hz a cutoff of
    // 22,000 becomes 10,804.5.
    const double f0 = std::clamp((double)s.cutoff, 10.0, std::min(22000.0, nyquistLimit));
    const double q = std::clamp((double)s.resonance, 1.0, 10.0);
    const double w0 = 2.0 * M_PI * f0 / s.rate;
    const double c = std::cos(w0), alpha = std::sin(w0) / (2.0 * q);
    // All coefficients are divided by a0, so the recurrence in BiquadRead needs no division per
    // sample.
    const double a0 = 1.0 + alpha;
    if (s.highPass)
    {
        // The three terms sum to zero, so a constant input is removed, while the gain at half the
        // mix rate is 1.
        s.b0 = (1.0 + c) / 2.0 / a0;
        s.b1 = -(1.0 + c) / a0;
        s.b2 = (1.0 + c) / 2.0 / a0;
    }
    else
    {
        // The three terms sum to the same value as 1 + a1 + a2, so a constant input passes with
        // gain 1.
        s.b0 = (1.0 - c) / 2.0 / a0;
        s.b1 = (1.0 - c) / a0;
        s.b2 = (1.0 - c) / 2.0 / a0;
    }
    s.a1 = -2.0 * c / a0;
    s.a2 = (1.0 - alpha) / a0;
    s.dirty = false;
}

// Asks the owning system for its output rate and falls back to 48,000 when there is no instance,
// no system or no positive rate. The create callbacks store the answer, so a unit keeps the rate
// it was created with.
int MixRate(FMOD_DSP_STATE* state)
{
    int rate = 48000;
    System* system = nullptr;
    if (state->instance && state->instance->getSystemObject(&system) == FMOD_OK && system)
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate > 0 ? rate : 48000;
}

// A unit's state made with the kit's allocator, knowing the mix rate, and released with it.
template<class State>
FMOD_RESULT CreateState(FMOD_DSP_STATE* state)
{
    // State needs a rate member and default values that suit a new unit; buffers are left empty
    // and are sized by the read callback once the channel count is known.
    State* s = KitNew<State>();
    if (!s)
        return FMOD_ERR_MEMORY;
    s->rate = MixRate(state);
    state->plugindata = s;
    return FMOD_OK;
}
// plugindata is untyped, so State must be the very type the create callback made; kBuiltinEffects
// pairs them.
template<class State>
FMOD_RESULT ReleaseState(FMOD_DSP_STATE* state)
{
    KitDelete(static_cast<State*>(state->plugindata));
    state->plugindata = nullptr;
    return FMOD_OK;
}

// Does the work of CreateState, and also fixes the filter's kind, which no parameter can change
// later.
FMOD_RESULT BiquadCreate(FMOD_DSP_STATE* state, bool highPass)
{
    BiquadState* s = KitNew<BiquadState>();
    if (!s)
        return FMOD_ERR_MEMORY;
    s->highPass = highPass;
    s->rate = MixRate(state);
    state->plugindata = s;
    return FMOD_OK;
}
FMOD_RESULT LowPassCreate(FMOD_DSP_STATE* state) { return BiquadCreate(state, false); }
FMOD_RESULT HighPassCreate(FMOD_DSP_STATE* state) { return BiquadCreate(state, true); }

// Silences the ringing of earlier sound. Cutoff, resonance and coefficients stay, so dirty need
// not be set.
FMOD_RESULT BiquadReset(FMOD_DSP_STATE* state)
{
    BiquadState* s = static_cast<BiquadState*>(state->plugindata);
    std::fill(std::begin(s->x1), std::end(s->x1), 0.0);
    std::fill(std::begin(s->x2), std::end(s->x2), 0.0);
    std::fill(std::begin(s->y1), std::end(s->y1), 0.0);
    std::fill(std::begin(s->y2), std::end(s->y2), 0.0);
    return FMOD_OK;
}

FMOD_RESULT BiquadRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned length, int inchannels, int outchannels)
{
    BiquadState* s = static_cast<BiquadState*>(state->plugindata);
    if (!s || inchannels != outchannels || inchannels > kMaxFilterChannels)
    {
        std::memcpy(out, in, (size_t)length * outchannels * sizeof(float));
        return FMOD_OK;
    }
    // Checked once a block, so several parameter changes between blocks cost one computation, and
    // a change never falls inside a block.
    if (s->dirty)
        BiquadCoefficients(*s);
    const double b0 = s->b0, b1 = s->b1, b2 = s->b2, a1 = s->a1, a2 = s->a2;
    for (int c = 0; c < inchannels; ++c)
    {
        // Each channel is filtered through the whole block in turn, with its history in locals;
        // they must be stored back after the loop or the next block would start from stale values.
        double x1 = s->x1[c], x2 = s->x2[c], y1 = s->y1[c], y2 = s->y2[c];
        const float* i = in + c;
        float* o = out + c;
        for (unsigned n = 0; n < length; ++n, i += inchannels, o += inchannels)
        {
            const double x = *i;
            // The feedback uses y in double precision; only the sample written out is rounded to
            // float.
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The older value must be moved before the newer one overwrites it.
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            *o = (float)y;
        }
        s->x1[c] = x1;
        s->x2[c] = x2;
        s->y1[c] = y1;
        s->y2[c] = y2;
    }
    return FMOD_OK;
}

// Index 0 is the cutoff and any other index the resonance, in the order of the parameter tables.
FMOD_RESULT BiquadSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    BiquadState* s = static_cast<BiquadState*>(state->plugindata);
    // Clamping would let a NaN through, and once in y1 and y2 it would stay in the filter's output
    // until a reset.
    if (!std::isfinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    if (index == 0)
        s->cutoff = std::clamp(value, 10.0f, 22000.0f);
    else
        s->resonance = std::clamp(value, 1.0f, 10.0f);
    s->dirty = true;
    return FMOD_OK;
}

FMOD_RESULT BiquadGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* valuestr)
{
    BiquadState* s = static_cast<BiquadState*>(state->plugindata);
    const float v = index == 0 ? s->cutoff : s->resonance;
    // Either output may be null; the text is cut to 16 bytes with its terminator.
    if (value)
        *value = v;
    if (valuestr)
        std::snprintf(valuestr, 16, "%.2f", v);
    return FMOD_OK;
}

// ---- echo ----
struct EchoState
{
    float delayMs = 500.0f, decay = 0.5f, channels = 0.0f, dry = 1.0f, wet = 1.0f;
    int rate = 48000;
    std::vector<float> line;  // frames x channels of e, a ring
    // The frame of the ring that is read and then overwritten next.
    size_t at = 0;
    // The layout and length the ring was made for. Starting at 0, they differ from the first
    // block's and so cause the first allocation in EchoRead.
    int lineChannels = 0;
    size_t lineFrames = 0;
};

// Clears the ring but keeps its size, so the next block with the same delay and layout needs no
// allocation.
FMOD_RESULT EchoReset(FMOD_DSP_STATE* state)
{
    EchoState* s = static_cast<EchoState*>(state->plugindata);
    std::fill(s->line.begin(), s->line.end(), 0.0f);
    s->at = 0;
    return FMOD_OK;
}
FMOD_RESULT EchoRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned length, int inchannels, int outchannels)
{
    EchoState* s = static_cast<EchoState*>(state->plugindata);
    if (inchannels != outchannels || inchannels < 1)
    {
        std::memcpy(out, in, (size_t)length * outchannels * sizeof(float));
        return FMOD_OK;
    }
    // The ring is exactly as long as the delay: 500 ms at 48,000 Hz gives 24,000 frames. At least
    // one frame is kept so that the modulo below has a nonzero divisor.
    const size_t frames = std::max<size_t>(1, (size_t)std::lround(s->delayMs * 0.001 * s->rate));
    // A new delay or channel count starts an empty ring, so echoes still under way are dropped.
    // The other parameters change without touching it.
    if (frames != s->lineFrames || inchannels != s->lineChannels)
    {
        s->line.assign(frames * inchannels, 0.0f);
        s->lineFrames = frames;
        s->lineChannels = inchannels;
        s->at = 0;
    }
    for (unsigned n = 0; n < length; ++n)
    {
        float* e = &s->line[s->at * inchannels];
        for (int c = 0; c < inchannels; ++c)
        {
            // e[n - D] is what the ring holds here; it becomes e[n] = x[n - D] + decay e[n - D] read D later.
            const float x = in[(size_t)n * inchannels + c];
            const float delayed = e[c];
            // With dry, wet and decay at 1, 1 and 0.5, a single sample of 1 comes out as 1 at
            // once, 1 after one delay, 0.5 after two and 0.25 after three.
            out[(size_t)n * inchannels + c] = s->dry * x + s->wet * delayed;
            e[c] = x + s->decay * delayed;
        }
        // Moves on only after all channels of the frame, which share the position.
        s->at = (s->at + 1) % frames;
    }
    return FMOD_OK;
}
// A new delay takes effect when EchoRead next compares it with the ring's length; the default case
// is index 4, the wet level.
FMOD_RESULT EchoSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    EchoState* s = static_cast<EchoState*>(state->plugindata);
    if (!std::isfinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    switch (index)
    {
    case 0: s->delayMs = std::clamp(value, 10.0f, 5000.0f); break;
    case 1: s->decay = std::clamp(value, 0.0f, 1.0f); break;
    case 2: s->channels = std::clamp(value, 0.0f, 16.0f); break;
    case 3: s->dry = std::clamp(value, 0.0f, 1.0f); break;
    default: s->wet = std::clamp(value, 0.0f, 1.0f); break;
    }
    return FMOD_OK;
}
FMOD_RESULT EchoGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* valuestr)
{
    EchoState* s = static_cast<EchoState*>(state->plugindata);
    // The order is that of the parameter indices in EchoSetParameter and gEchoParameters. The
    // index is used unchecked, so it must be 0 to 4.
    const float values[5] = {s->delayMs, s->decay, s->channels, s->dry, s->wet};
    if (value)
        *value = values[index];
    if (valuestr)
        std::snprintf(valuestr, 16, "%.2f", values[index]);
    return FMOD_OK;
}

// ---- distortion ----
FMOD_RESULT DistortionCreate(FMOD_DSP_STATE* state)
{
    // The whole state is one float, the level, because the shaper needs neither rate nor history.
    // It comes from KitAlloc and so is given back with KitFree, under the same memory type.
    float* level = static_cast<float*>(KitAlloc(sizeof(float), FMOD_MEMORY_NORMAL));
    if (!level)
        return FMOD_ERR_MEMORY;
    *level = 0.5f;
    state->plugindata = level;
    return FMOD_OK;
}
FMOD_RESULT DistortionRelease(FMOD_DSP_STATE* state)
{
    KitFree(state->plugindata, FMOD_MEMORY_NORMAL);
    state->plugindata = nullptr;
    return FMOD_OK;
}
FMOD_RESULT DistortionRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned length, int inchannels, int outchannels)
{
    // The setter accepts 1, which would make the division below one by zero; the cap holds k at
    // 1,998.
    const float level = std::min(*static_cast<float*>(state->plugindata), 0.999f);
    const float k = 2.0f * level / (1.0f - level);
    // Each output sample depends on its input sample alone, so the interleaved channels can be run
    // through as one array.
    const size_t count = (size_t)length * std::min(inchannels, outchannels);
    // At level 0.5, k is 2: an input of 0.5 becomes 3 x 0.5 / 2 = 0.75, while 0 and 1 stay as they
    // are. Quiet sound is raised and peaks within 1 stay within 1.
    for (size_t i = 0; i < count; ++i)
        out[i] = (1.0f + k) * in[i] / (1.0f + k * std::fabs(in[i]));
    return FMOD_OK;
}
FMOD_RESULT DistortionSetParameter(FMOD_DSP_STATE* state, int, float value)
{
    if (!std::isfinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    *static_cast<float*>(state->plugindata) = std::clamp(value, 0.0f, 1.0f);
    return FMOD_OK;
}
FMOD_RESULT DistortionGetParameter(FMOD_DSP_STATE* state, int, float* value, char* valuestr)
{
    const float v = *static_cast<float*>(state->plugindata);
    if (value)
        *value = v;
    if (valuestr)
        std::snprintf(valuestr, 16, "%.2f", v);
    return FMOD_OK;
}

// ---- chorus ----
struct ChorusState
{
    // Indexed directly by parameter number, so the order must match gChorusParameters and the
    // limits in ChorusSetParameter.
    float values[7] = {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f};  // dry, wet 1-3, delay ms, rate Hz, depth
    int rate = 48000;
    std::vector<float> history;  // a ring of input frames
    size_t at = 0;
    int channels = 0;
    double phase = 0.0;  // of the modulation, in periods
};
// The longest delay, 100 ms at depth 1, reaches 200 ms back, or 9,600 frames at 48,000 Hz.
const size_t kChorusHistoryFrames = 1 << 14;  // above 2 x 100 ms at 48 kHz

// Empties the history and restarts the modulation, so that the same input after a reset gives the
// same output.
FMOD_RESULT ChorusReset(FMOD_DSP_STATE* state)
{
    ChorusState* s = static_cast<ChorusState*>(state->plugindata);
    std::fill(s->history.begin(), s->history.end(), 0.0f);
    s->at = 0;
    s->phase = 0.0;
    return FMOD_OK;
}
FMOD_RESULT ChorusRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned length, int inchannels, int outchannels)
{
    ChorusState* s = static_cast<ChorusState*>(state->plugindata);
    if (inchannels != outchannels || inchannels < 1)
    {
        std::memcpy(out, in, (size_t)length * outchannels * sizeof(float));
        return FMOD_OK;
    }
    // The history is interleaved, so another channel count makes its old content unreadable. The
    // modulation's phase runs on.
    if (inchannels != s->channels)
    {
        s->history.assign(kChorusHistoryFrames * inchannels, 0.0f);
        s->channels = inchannels;
        s->at = 0;
    }
    // Delay is in frames and step in periods per frame. The defaults at 48,000 Hz give 1,920
    // frames, which a depth of 0.03 moves between 1,862.4 and 1,977.6.
    const double delay = s->values[4] * 0.001 * s->rate, depth = s->values[6], step = s->values[5] / s->rate;
    for (unsigned n = 0; n < length; ++n)
    {
        // The current frame is stored before the taps read, so a delay of 0 yields the present
        // input and not a frame from a full ring ago.
        std::copy(in + (size_t)n * inchannels, in + (size_t)(n + 1) * inchannels, s->history.begin() + (ptrdiff_t)(s->at * inchannels));
        for (int c = 0; c < inchannels; ++c)
        {
            double sum = s->values[0] * in[(size_t)n * inchannels + c];
            for (int tap = 0; tap < 3; ++tap)
            {
                const double d = delay * (1.0 + depth * std::sin(2.0 * M_PI * (s->phase + tap / 3.0)));
                // The upper bound leaves room for the second interpolation frame, one further
                // back, without running round onto the newest frames.
                const double back = std::clamp(d, 0.0, (double)kChorusHistoryFrames - 2.0);
                const size_t whole = (size_t)back;
                const double frac = back - (double)whole;
                // The ring's length is added first so that the unsigned difference cannot wrap.
                const size_t i0 = (s->at + kChorusHistoryFrames - whole) % kChorusHistoryFrames;
                // The neighbour is the older frame, since a larger delay looks further back. A
                // delay of 1,920.25 takes three quarters of the frame 1,920 back and one quarter
                // of the one 1,921 back.
                const size_t i1 = (i0 + kChorusHistoryFrames - 1) % kChorusHistoryFrames;
                const double a = s->history[i0 * inchannels + c], b = s->history[i1 * inchannels + c];
                sum += s->values[1 + tap] * (a + (b - a) * frac);
            }
            out[(size_t)n * inchannels + c] = (float)sum;
        }
        s->at = (s->at + 1) % kChorusHistoryFrames;
        // Keeping the phase below 1 preserves its precision however long the unit runs; all
        // channels of a frame share it.
        s->phase = std::fmod(s->phase + step, 1.0);
    }
    return FMOD_OK;
}
// Values are clamped to the ranges that gChorusParameters states, so the two must be changed
// together. The next block uses the new value.
FMOD_RESULT ChorusSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    static const float kLow[7] = {0, 0, 0, 0, 0.1f, 0, 0}, kHigh[7] = {1, 1, 1, 1, 100, 20, 1};
    if (!std::isfinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    static_cast<ChorusState*>(state->plugindata)->values[index] = std::clamp(value, kLow[index], kHigh[index]);
    return FMOD_OK;
}
FMOD_RESULT ChorusGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* valuestr)
{
    const float v = static_cast<ChorusState*>(state->plugindata)->values[index];
    if (value)
        *value = v;
    if (valuestr)
        std::snprintf(valuestr, 16, "%.2f", v);
    return FMOD_OK;
}

// ---- SFX reverb ----
struct ReverbState
{
    // In parameter order, with the same defaults as gReverbParameters. The room level starts at
    // -10,000 mB, which FromMillibels makes 0, so a new unit gives only the dry sound.
    float values[14] = {0, -10000, 0, 1, 0.5f, -10000, 0.02f, 0, 0.04f, 100, 100, 5000, 0, 250};
    int rate = 48000;
    int channels = 0;
    std::vector<float> input;  // a ring of the reverb's input per channel (the pre-delays read it)
    size_t at = 0;
    // Four feedback rings of different lengths, interleaved by channel, each with its own position
    // in lineAt.
    std::vector<float> lines[4];
    size_t lineAt[4] = {};
    // One low-pass memory per channel, which splits the input into lows and highs.
    std::vector<double> hfState;
};
// The two largest delays together are 19,200 frames at 48,000 Hz, and the ring holds 32,768.
const size_t kReverbInputFrames = 1 << 15;  // above 0.3 s + 0.1 s at 48 kHz
// In frames at full density. The four numbers are primes, so the lines' repeats seldom coincide
// and the tail sounds dense instead of pitched.
const unsigned kLineLengths[4] = {1117, 1277, 1399, 1523};

// 2,000 mB are a factor of ten in amplitude: -2,000 gives 0.1 and 2,000 gives 10. The lowest level
// is true silence, not 0.00001.
float FromMillibels(float mB) { return mB <= -10000.0f ? 0.0f : std::pow(10.0f, mB / 2000.0f); }

FMOD_RESULT ReverbReset(FMOD_DSP_STATE* state)
{
    ReverbState* s = static_cast<ReverbState*>(state->plugindata);
    // ReverbRead accepts only one channel or more, so 0 never matches and forces the rebuild
    // there.
    s->channels = 0;  // everything is made again at the next block
    return FMOD_OK;
}
FMOD_RESULT ReverbRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned length, int inchannels, int outchannels)
{
    ReverbState* s = static_cast<ReverbState*>(state->plugindata);
    if (inchannels != outchannels || inchannels < 1)
    {
        std::memcpy(out, in, (size_t)length * outchannels * sizeof(float));
        return FMOD_OK;
    }
    const float* v = s->values;
    // Maps 0 to 100 % onto 0.5 to 1, so no line shrinks below about half its length: 1,117 frames
    // become 558 at density 0.
    const double density = 0.5 + 0.5 * v[10] / 100.0;
    if (s->channels != inchannels)
    {
        s->channels = inchannels;
        s->input.assign(kReverbInputFrames * inchannels, 0.0f);
        s->at = 0;
        for (int l = 0; l < 4; ++l)
        {
            // The only place where lines get their length, hence a change of density has to force
            // this branch. At least one frame is kept.
            s->lines[l].assign((size_t)std::max(1.0, kLineLengths[l] * density) * inchannels, 0.0f);
            s->lineAt[l] = 0;
        }
        s->hfState.assign(inchannels, 0.0);
    }
    const float dry = FromMillibels(v[0]), room = FromMillibels(v[1]), roomHF = FromMillibels(v[2]);
    const float reflections = FromMillibels(v[5]), reverb = FromMillibels(v[7]);
    // Reading further back than the ring holds would land on newer input, so both delays are
    // capped. The defaults at 48,000 Hz give 960 frames here and 2,880 for the late tail.
    const size_t early = std::min(kReverbInputFrames - 1, (size_t)std::lround(v[6] * s->rate));
    // The late tail's delay counts from the early reflection, not from the dry sound.
    const size_t late = std::min(kReverbInputFrames - 1, (size_t)std::lround((v[6] + v[8]) * s->rate));
    // Coefficient of a one-pole low-pass at the HF reference: 5,000 Hz at 48,000 Hz gives about
    // 0.52.
    const double hfPole = std::exp(-2.0 * M_PI * v[11] / s->rate);
    double gains[4];
    size_t frames[4];
    for (int l = 0; l < 4; ++l)
    {
        // Taken from the buffer itself, so that the wrap below always agrees with what was
        // allocated.
        frames[l] = s->lines[l].size() / inchannels;
        // The gain for one trip round the line, chosen so that the trips in one decay time add up
        // to -60 dB. For 1,117 frames and 1 s at 48,000 Hz it is about 0.85, applied some 43 times
        // a second. Longer lines get a smaller gain, so all four fade together.
        gains[l] = std::pow(10.0, -3.0 * frames[l] / (v[3] * s->rate));
    }
    for (unsigned n = 0; n < length; ++n)
    {
        // The new frame goes into the ring before the second loop reads it, as a delay of 0 reads
        // this very frame.
        for (int c = 0; c < inchannels; ++c)
        {
            // The reverb's input: the sound at the room level, its highs at the room HF level.
            const double x = in[(size_t)n * inchannels + c];
            double& low = s->hfState[c];
            low = (1.0 - hfPole) * x + hfPole * low;
            // x - low is the part above the reference. With roomHF at 1 the sum is x again, at 0
            // only the lows remain.
            s->input[s->at * inchannels + c] = (float)(room * (low + roomHF * (x - low)));
        }
        for (int c = 0; c < inchannels; ++c)
        {
            const float e = s->input[((s->at + kReverbInputFrames - early) % kReverbInputFrames) * inchannels + c];
            const float f = s->input[((s->at + kReverbInputFrames - late) % kReverbInputFrames) * inchannels + c];
            // All four outputs are collected before any line is written, because the mix needs
            // their complete sum. The channels have separate slots and never feed one another.
            double outs[4], sum = 0.0;
            for (int l = 0; l < 4; ++l)
            {
                // This slot was written one line length ago and is replaced below, so the position
                // serves both reading and writing.
                outs[l] = s->lines[l][s->lineAt[l] * inchannels + c];
                sum += outs[l];
            }
            double tail = 0.0;
            for (int l = 0; l < 4; ++l)
            {
                // Householder mixing keeps the loop's energy; each line's gain sets its decay.
                const double mixed = outs[l] - 0.5 * sum;
                // If only the first line gives 1, the sum is 1 and the lines get 0.5, -0.5, -0.5
                // and -0.5: the energy is still 1, now spread over all four. The gain below 1 is
                // what makes the loop die away.
                s->lines[l][s->lineAt[l] * inchannels + c] = (float)(gains[l] * (mixed + f));
                tail += outs[l];
            }
            // The tail is made of the lines' old outputs, so it is first heard one line length
            // after the late delay.
            out[(size_t)n * inchannels + c] = (float)(dry * in[(size_t)n * inchannels + c] + reflections * e + reverb * 0.5 * tail);
        }
        s->at = (s->at + 1) % kReverbInputFrames;
        for (int l = 0; l < 4; ++l)
            s->lineAt[l] = (s->lineAt[l] + 1) % frames[l];
    }
    return FMOD_OK;
}
// The limits ReverbSetParameter enforces; they repeat those in gReverbParameters. ReverbRead
// relies on them: the decay time above 0 keeps its division finite, and the delay limits fit
// kReverbInputFrames.
const float kReverbLow[14] = {-10000, -10000, -10000, 0.1f, 0.1f, -10000, 0, -10000, 0, 0, 0, 20, -10000, 20};
const float kReverbHigh[14] = {0, 0, 0, 20, 2, 1000, 0.3f, 2000, 0.1f, 100, 100, 20000, 0, 1000};
FMOD_RESULT ReverbSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    if (!std::isfinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    ReverbState* s = static_cast<ReverbState*>(state->plugindata);
    s->values[index] = std::clamp(value, kReverbLow[index], kReverbHigh[index]);
    // The rebuild at the next block also empties the input ring and the lines, so a tail still
    // sounding is cut. The other parameters act from the next block on what is already there.
    if (index == 10)
        s->channels = 0;  // new line lengths
    return FMOD_OK;
}
FMOD_RESULT ReverbGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* valuestr)
{
    const float v = static_cast<ReverbState*>(state->plugindata)->values[index];
    if (value)
        *value = v;
    if (valuestr)
        std::snprintf(valuestr, 16, "%.2f", v);
    return FMOD_OK;
}
// The position in the table is the parameter's index in ReverbState::values. Each row gives
// minimum, maximum, default, name, unit and description.
FMOD_DSP_PARAMETERDESC gReverbParameters[14] = {
    {-10000, 0, 0, "Dry Level", "mB", "Dry level."},
    {-10000, 0, -10000, "Room", "mB", "Room effect level at mid frequencies."},
    {-10000, 0, 0, "Room HF", "mB", "Relative room effect level at high frequencies."},
    {0.1f, 20, 1, "Decay Time", "s", "Reverberation decay time at mid frequencies."},
    {0.1f, 2, 0.5f, "Decay HF Ratio", "", "High-frequency to mid-frequency decay time ratio."},
    {-10000, 1000, -10000, "Reflections", "mB", "Early reflections level relative to room effect."},
    {0, 0.3f, 0.02f, "Reflect Delay", "s", "Initial reflection delay time."},
    {-10000, 2000, 0, "Reverb", "mB", "Late reverberation level relative to room effect."},
    {0, 0.1f, 0.04f, "Reverb Delay", "s", "Late reverberation delay time relative to initial reflection."},
    {0, 100, 100, "Diffusion", "%", "Reverberation diffusion."},
    {0, 100, 100, "Density", "%", "Reverberation density."},
    {20, 20000, 5000, "HF Reference", "Hz", "Reference high frequency."},
    {-10000, 0, 0, "Room LF", "mB", "Room effect low-frequency level."},
    {20, 1000, 250, "LF Reference", "Hz", "Reference low frequency."},
};

// Same ranges and order as the low-pass table, since both units share BiquadSetParameter.
FMOD_DSP_PARAMETERDESC gHighPassParameters[2] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "High-pass cutoff frequency in hz."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "High-pass resonance Q value."},
};
// The defaults repeat EchoState's initial values, and the ranges those in EchoSetParameter;
// neither is read from here.
FMOD_DSP_PARAMETERDESC gEchoParameters[5] = {
    {10.0f, 5000.0f, 500.0f, "Delay", "ms", "Echo delay in ms."},
    {0.0f, 1.0f, 0.5f, "Decay", "", "Echo decay per delay."},
    {0.0f, 16.0f, 0.0f, "Max channels", "", "Channels kept."},
    {0.0f, 1.0f, 1.0f, "Drymix", "", "Original sound volume."},
    {0.0f, 1.0f, 1.0f, "Wetmix", "", "Echo volume."},
};
FMOD_DSP_PARAMETERDESC gDistortionParameters[1] = {
    {0.0f, 1.0f, 0.5f, "Level", "", "Distortion level."},
};
FMOD_DSP_PARAMETERDESC gChorusParameters[7] = {
    {0.0f, 1.0f, 0.5f, "Dry mix", "", "Original sound volume."},
    {0.0f, 1.0f, 0.5f, "Wet mix 1", "", "First tap volume."},
    {0.0f, 1.0f, 0.5f, "Wet mix 2", "", "Second tap volume."},
    {0.0f, 1.0f, 0.5f, "Wet mix 3", "", "Third tap volume."},
    {0.1f, 100.0f, 40.0f, "Delay", "ms", "Tap delay in ms."},
    {0.0f, 20.0f, 0.8f, "Rate", "hz", "Modulation rate."},
    {0.0f, 1.0f, 0.03f, "Depth", "", "Modulation depth."},
};
FMOD_DSP_PARAMETERDESC gLowPassParameters[2] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Low-pass cutoff frequency in hz."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Low-pass resonance Q value."},
};
// The built-in units that run something: each one's name, callbacks and parameters.
struct BuiltinEffect
{
    // The key BuiltinDSPDescription searches for.
    int type;
    const char* name;
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    // May be null for a unit that has nothing to forget, as the distortion.
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    // Must equal the length of the array paramdesc points to, as the callbacks use the index
    // without checking it.
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
};
// Create, release, reset and read of a row must agree on the type behind plugindata. A new unit
// needs a row here to be found.
const BuiltinEffect kBuiltinEffects[] = {
    {FMOD_DSP_TYPE_LOWPASS, "Lowpass", LowPassCreate, ReleaseState<BiquadState>, BiquadReset, BiquadRead, 2, gLowPassParameters,
     BiquadSetParameter, BiquadGetParameter},
    {FMOD_DSP_TYPE_HIGHPASS, "Highpass", HighPassCreate, ReleaseState<BiquadState>, BiquadReset, BiquadRead, 2, gHighPassParameters,
     BiquadSetParameter, BiquadGetParameter},
    {FMOD_DSP_TYPE_ECHO, "Echo", CreateState<EchoState>, ReleaseState<EchoState>, EchoReset, EchoRead, 5, gEchoParameters,
     EchoSetParameter, EchoGetParameter},
    {FMOD_DSP_TYPE_DISTORTION, "Distortion", DistortionCreate, DistortionRelease, nullptr, DistortionRead, 1, gDistortionParameters,
     DistortionSetParameter, DistortionGetParameter},
    {FMOD_DSP_TYPE_CHORUS, "Chorus", CreateState<ChorusState>, ReleaseState<ChorusState>, ChorusReset, ChorusRead, 7, gChorusParameters,
     ChorusSetParameter, ChorusGetParameter},
    {FMOD_DSP_TYPE_SFXREVERB, "SFX Reverb", CreateState<ReverbState>, ReleaseState<ReverbState>, ReverbReset, ReverbRead, 14,
     gReverbParameters, ReverbSetParameter, ReverbGetParameter},
};
}  // namespace

// Fills in the description of a built-in type. For a type it does not know it returns false and
// leaves the description zeroed.
bool BuiltinDSPDescription(int type, FMOD_DSP_DESCRIPTION& description)
{
    // Callbacks that are not set below stay null, which is how the mixer unit comes to run
    // nothing.
    std::memset(&description, 0, sizeof(description));
    if (type == FMOD_DSP_TYPE_MIXER)
    {
        // The plain mixing unit: sums its inputs, runs nothing.
        std::snprintf(description.name, sizeof(description.name), "Mixer");
        description.version = 0x00010000;
        return true;
    }
    for (const BuiltinEffect& effect : kBuiltinEffects)
        if (effect.type == type)
        {
            std::snprintf(description.name, sizeof(description.name), "%s", effect.name);
            description.create = effect.create;
            description.release = effect.release;
            description.reset = effect.reset;
            description.read = effect.read;
            description.numparameters = effect.numparameters;
            // Only the pointer is handed out; the parameter tables are globals and so outlive any
            // description.
            description.paramdesc = effect.paramdesc;
            description.setparameter = effect.setparameter;
            description.getparameter = effect.getparameter;
            description.version = 0x00010000;
            return true;
        }
    return false;
}
}  // namespace AudioKit
