// The kit's built-in effect units (createDSPByType): descriptions of units whose read callbacks the
// mixer runs like any other. The low-pass filter (type 3) is a resonant two-pole filter of the
// audio EQ cookbook form (parameters: 0 cutoff in Hz, 10 to 22,000; 1 resonance as Q, 1 to 10).
#include "Platform/AudioKit/KitObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioKit
{
namespace
{
const int kMaxFilterChannels = 16;

struct BiquadState
{
    float cutoff = 5000.0f;
    float resonance = 1.0f;
    int rate = 48000;
    bool dirty = true;
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1[kMaxFilterChannels] = {}, x2[kMaxFilterChannels] = {}, y1[kMaxFilterChannels] = {}, y2[kMaxFilterChannels] = {};
};

void LowPassCoefficients(BiquadState& s)
{
    const double nyquistLimit = 0.49 * s.rate;
    const double f0 = std::clamp((double)s.cutoff, 10.0, std::min(22000.0, nyquistLimit));
    const double q = std::clamp((double)s.resonance, 1.0, 10.0);
    const double w0 = 2.0 * M_PI * f0 / s.rate;
    const double c = std::cos(w0), alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    s.b0 = (1.0 - c) / 2.0 / a0;
    s.b1 = (1.0 - c) / a0;
    s.b2 = (1.0 - c) / 2.0 / a0;
    s.a1 = -2.0 * c / a0;
    s.a2 = (1.0 - alpha) / a0;
    s.dirty = false;
}

FMOD_RESULT BiquadCreate(FMOD_DSP_STATE* state)
{
    BiquadState* s = KitNew<BiquadState>();
    if (!s)
        return FMOD_ERR_MEMORY;
    System* system = nullptr;
    if (state->instance && state->instance->getSystemObject(&system) == FMOD_OK && system)
        system->getSoftwareFormat(&s->rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    state->plugindata = s;
    return FMOD_OK;
}

FMOD_RESULT BiquadRelease(FMOD_DSP_STATE* state)
{
    KitDelete(static_cast<BiquadState*>(state->plugindata));
    state->plugindata = nullptr;
    return FMOD_OK;
}

FMOD_RESULT BiquadReset(FMOD_DSP_STATE* state)
{
    BiquadState* s = static_cast<BiquadState*>(state->plugindata);
    std::fill(std::begin(s->x1), std::end(s->x1), 0.0);
    std::fill(std::begin(s->x2), std::end(s->x2), 0.0);
    std::fill(std::begin(s->y1), std::end(s->y1), 0.0);
    std::fill(std::begin(s->y2), std::end(s->y2), 0.0);
    return FMOD_OK;
}

FMOD_RESULT LowPassRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned length, int inchannels, int outchannels)
{
    BiquadState* s = static_cast<BiquadState*>(state->plugindata);
    if (!s || inchannels != outchannels || inchannels > kMaxFilterChannels)
    {
        std::memcpy(out, in, (size_t)length * outchannels * sizeof(float));
        return FMOD_OK;
    }
    if (s->dirty)
        LowPassCoefficients(*s);
    const double b0 = s->b0, b1 = s->b1, b2 = s->b2, a1 = s->a1, a2 = s->a2;
    for (int c = 0; c < inchannels; ++c)
    {
        double x1 = s->x1[c], x2 = s->x2[c], y1 = s->y1[c], y2 = s->y2[c];
        const float* i = in + c;
        float* o = out + c;
        for (unsigned n = 0; n < length; ++n, i += inchannels, o += inchannels)
        {
            const double x = *i;
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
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

FMOD_RESULT BiquadSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    BiquadState* s = static_cast<BiquadState*>(state->plugindata);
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
    if (value)
        *value = v;
    if (valuestr)
        std::snprintf(valuestr, 16, "%.2f", v);
    return FMOD_OK;
}

FMOD_DSP_PARAMETERDESC gLowPassParameters[2] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Low-pass cutoff frequency in hz."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Low-pass resonance Q value."},
};
}  // namespace

bool BuiltinDSPDescription(int type, FMOD_DSP_DESCRIPTION& description)
{
    std::memset(&description, 0, sizeof(description));
    switch (type)
    {
    case FMOD_DSP_TYPE_LOWPASS:
        std::snprintf(description.name, sizeof(description.name), "FMOD Lowpass");
        description.version = 0x00010000;
        description.create = BiquadCreate;
        description.release = BiquadRelease;
        description.reset = BiquadReset;
        description.read = LowPassRead;
        description.numparameters = 2;
        description.paramdesc = gLowPassParameters;
        description.setparameter = BiquadSetParameter;
        description.getparameter = BiquadGetParameter;
        return true;
    default: return false;
    }
}
}  // namespace AudioKit
