// The wave and spectrum queries of channel groups: a group keeps a ring of the frames its own unit
// mixed (from the first query on) and answers from its latest samples.
#include "Platform/AudioKit/KitFourier.h"
#include "Platform/AudioKit/KitObjects.h"

#include <cmath>
#include <complex>

namespace AudioKit
{
namespace
{
// The window's weight of sample n of N.
double WindowWeight(FMOD_DSP_FFT_WINDOW window, size_t n, size_t N)
{
    // The divisor makes both end samples part of the window (x runs from 0 to 1), so N must be at
    // least 2; getSpectrum passes 128 or more.
    const double x = (double)n / (double)(N - 1);
    const double a = 2.0 * M_PI * x;
    switch (window)
    {
    case FMOD_DSP_FFT_WINDOW_TRIANGLE: return 1.0 - std::fabs(2.0 * x - 1.0);
    case FMOD_DSP_FFT_WINDOW_HAMMING: return 0.54 - 0.46 * std::cos(a);
    case FMOD_DSP_FFT_WINDOW_HANNING: return 0.5 - 0.5 * std::cos(a);
    case FMOD_DSP_FFT_WINDOW_BLACKMAN: return 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2.0 * a);
    case FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS:
        return 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2.0 * a) - 0.01168 * std::cos(3.0 * a);
    // The remaining window type weighs all samples alike.
    default: return 1.0;
    }
}
}  // namespace

// Appends a mixed block to the ring. It does nothing until LatestSamples has allocated the ring,
// so a group that is never queried keeps no history.
void ChannelGroupImpl::RecordHistory(const float* block, unsigned frames, int channels)
{
    if (m_History.empty())
        return;
    if (channels != m_HistoryChannels)
    {
        // The output's layout changed: what was kept no longer fits.
        m_HistoryChannels = channels;
        m_History.assign((size_t)kMaxWaveDataValues * channels, 0.0f);
        m_HistoryWrite = m_HistoryFilled = 0;
    }
    for (unsigned f = 0; f < frames; ++f)
    {
        // m_HistoryWrite counts frames, not samples, hence the factor of channels.
        std::copy(block + (size_t)f * channels, block + (size_t)(f + 1) * channels, m_History.begin() + (ptrdiff_t)(m_HistoryWrite * channels));
        m_HistoryWrite = (m_HistoryWrite + 1) % kMaxWaveDataValues;
    }
    m_HistoryFilled = std::min<size_t>(m_HistoryFilled + frames, kMaxWaveDataValues);
}

// Writes the last count samples of one channel to out, oldest first, with zeros in front when
// fewer are held. On false, out is untouched.
bool ChannelGroupImpl::LatestSamples(float* out, size_t count, int channel)
{
    const int channels = m_System->OutputChannelCount();
    if (channel < 0 || channel >= channels || count > (size_t)kMaxWaveDataValues)
        return false;
    if (m_History.empty())
    {
        // The first query: the history starts with the block the group mixed last.
        m_HistoryChannels = channels;
        m_History.assign((size_t)kMaxWaveDataValues * channels, 0.0f);
        // The ring has to be allocated before this call, because RecordHistory returns at once on
        // an empty one. The count test makes sure the buffer holds a whole block in this layout.
        if (m_Head && m_Head->m_LastTick != ~0ull && m_Head->m_Buffer.count >= (size_t)m_System->m_BlockLength * channels)
            RecordHistory(m_Head->m_Buffer.data, std::min<unsigned>(m_System->m_BlockLength, kMaxWaveDataValues), channels);
    }
    // Oldest first; samples from before the history began read 0.
    const size_t held = std::min(count, m_HistoryFilled);
    std::fill(out, out + (count - held), 0.0f);
    for (size_t i = 0; i < held; ++i)
    {
        // Adding the ring's length first keeps the unsigned subtraction from wrapping. With the
        // write position at 2 and 5 frames held, reading starts 3 frames before the ring's end and
        // finishes at frame 1.
        const size_t frame = (m_HistoryWrite + kMaxWaveDataValues - held + i) % kMaxWaveDataValues;
        out[count - held + i] = m_History[frame * m_HistoryChannels + channel];
    }
    return true;
}

FMOD_RESULT ChannelGroupImpl::getWaveData(float* wavearray, int numvalues, int channeloffset)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    if (!wavearray || numvalues < 0 || numvalues > kMaxWaveDataValues)
        return FMOD_ERR_INVALID_PARAM;
    return LatestSamples(wavearray, (size_t)numvalues, channeloffset) ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT ChannelGroupImpl::getSpectrum(float* spectrumarray, int numvalues, int channeloffset, FMOD_DSP_FFT_WINDOW windowtype)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    // The bit test admits powers of two only: 96 & 95 is 64, so 96 is refused.
    if (!spectrumarray || numvalues < 64 || numvalues > 8192 || (numvalues & (numvalues - 1)) != 0 || windowtype < 0 ||
        windowtype >= FMOD_DSP_FFT_WINDOW_MAX)
        return FMOD_ERR_INVALID_PARAM;
    // A real signal of N samples has N / 2 distinct bins below half the rate, so 64 values need
    // 128 samples.
    const size_t N = (size_t)numvalues * 2;
    std::vector<float> samples(N);
    if (!LatestSamples(samples.data(), N, channeloffset))
        return FMOD_ERR_INVALID_PARAM;
    std::vector<std::complex<double>> x(N);
    double weights = 0.0;
    for (size_t n = 0; n < N; ++n)
    {
        const double w = WindowWeight(windowtype, n, N);
        weights += w;
        x[n] = samples[n] * w;
    }
    FourierTransform(x);
    // Dividing by the sum of the weights cancels the window's own gain, and the 2 restores the
    // half held by the mirrored bins: a sine of amplitude 1 centred on a bin reads about 1.
    for (int k = 0; k < numvalues; ++k)
        spectrumarray[k] = (float)(2.0 * std::abs(x[(size_t)k]) / weights);
    return FMOD_OK;
}
}  // namespace AudioKit
