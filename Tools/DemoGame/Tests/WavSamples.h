#pragma once
// For the audio test games' checks: a file's bytes, a raw file of 16-bit samples, and the two
// channels of a 16-bit stereo WAV that the player's WAV writer made.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace wavsamples
{
inline std::vector<char> Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<int16_t> Raw16(const std::filesystem::path& path)
{
    const std::vector<char> bytes = Bytes(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The two channels of a 16-bit stereo WAV (the data chunk found by its tag), appended.
inline void Stereo(const std::filesystem::path& wav, std::vector<int16_t>& left, std::vector<int16_t>& right)
{
    const std::vector<char> bytes = Bytes(wav);
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0)
        {
            const size_t end = std::min(bytes.size(), at + 8 + size);
            for (size_t k = at + 8; k + 4 <= end; k += 4)
            {
                int16_t pair[2];
                std::memcpy(pair, bytes.data() + k, 4);
                left.push_back(pair[0]);
                right.push_back(pair[1]);
            }
            return;
        }
        at += 8 + size + (size & 1);
    }
}
}  // namespace wavsamples
