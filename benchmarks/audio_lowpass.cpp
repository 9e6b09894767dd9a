// The audio kit's built-in low-pass unit against a plain direct-form biquad loop in the same run:
// one stereo block of 1,024 frames of fixed noise per iteration, cutoff 3 kHz, Q 2, at 48 kHz.
// The anchor computes the same cookbook coefficients once and runs the textbook loop over both
// channels. Compare the two items_per_second (frames per second): the ratio is the figure.
#include <benchmark/benchmark.h>

#include "Platform/AudioKit/KitObjects.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
const unsigned kFrames = 1024;

std::vector<float> Noise()
{
    std::mt19937 random(61);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    std::vector<float> samples(kFrames * 2);
    for (float& s : samples)
        s = value(random);
    return samples;
}

void BM_LowPassStereoBlock_KitUnit(benchmark::State& state)
{
    AudioKit::FMOD_DSP_DESCRIPTION description;
    AudioKit::BuiltinDSPDescription(AudioKit::FMOD_DSP_TYPE_LOWPASS, description);
    AudioKit::FMOD_DSP_STATE unit = {nullptr, nullptr};
    description.create(&unit);
    description.setparameter(&unit, 0, 3000.0f);
    description.setparameter(&unit, 1, 2.0f);
    const std::vector<float> in = Noise();
    std::vector<float> out(in.size());
    for (auto _ : state)
    {
        description.read(&unit, const_cast<float*>(in.data()), out.data(), kFrames, 2, 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    description.release(&unit);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_LowPassStereoBlock_PlainBiquadAnchor(benchmark::State& state)
{
    const double w0 = 2.0 * M_PI * 3000.0 / 48000.0, c = std::cos(w0), alpha = std::sin(w0) / (2.0 * 2.0), a0 = 1.0 + alpha;
    const double b0 = (1.0 - c) / 2.0 / a0, b1 = (1.0 - c) / a0, b2 = b0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
    const std::vector<float> in = Noise();
    std::vector<float> out(in.size());
    for (auto _ : state)
    {
        for (unsigned n = 0; n < kFrames; ++n)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double x = in[n * 2 + ch];
                const double y = b0 * x + b1 * x1[ch] + b2 * x2[ch] - a1 * y1[ch] - a2 * y2[ch];
                x2[ch] = x1[ch];
                x1[ch] = x;
                y2[ch] = y1[ch];
                y1[ch] = y;
                out[n * 2 + ch] = (float)y;
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
}  // namespace

BENCHMARK(BM_LowPassStereoBlock_KitUnit);
BENCHMARK(BM_LowPassStereoBlock_PlainBiquadAnchor);
BENCHMARK_MAIN();
