#pragma once
// The audio benchmarks' engine side: a whole sound bank opened by the kit's bank reader from memory
// and decoded to 16-bit samples in blocks of 4,096 frames, every iteration; the items are frames.
#include <benchmark/benchmark.h>

#include "Platform/AudioKit/KitFsb5.h"

#include <cstdint>
#include <vector>

inline void DecodeKitBank(benchmark::State& state, const std::vector<uint8_t>& bank, int channels)
{
    using namespace AudioKit;
    std::vector<int16_t> out(size_t(4096) * size_t(channels));
    int64_t frames = 0;
    for (auto _ : state)
    {
        Fsb5MemoryFile file(bank.data(), bank.size());
        Fsb5Reader reader;
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        if (reader.OpenFsb5(&file, FMOD_CREATESAMPLE, &info) != FMOD_OK || reader.SetFsb5Position(0, 0, FMOD_TIMEUNIT_PCM) != FMOD_OK)
        {
            state.SkipWithError("the bank did not open");
            return;
        }
        unsigned produced = 0;
        while (reader.ReadFsb5(out.data(), (unsigned)(out.size() * 2), &produced) == FMOD_OK && produced > 0)
            frames += produced / (2 * channels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(frames);
}
