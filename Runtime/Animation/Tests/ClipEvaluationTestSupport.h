/*
 * Gives the clip tests an allocator that keeps books on its blocks and a clip parsed from a text
 * file together with its expected values. The allocator forwards to the animation runtime
 * allocator and records each block until it is freed, so a test can end by checking that nothing
 * is live, misaligned or freed without being known. The reference clip is built completely in its
 * constructor, and its memory member must outlive every use of the clip.
 */
#pragma once
// Helpers of the clip evaluation tests: an allocator that counts live blocks and checks alignments,
// and the reference clip of Data/ClipSampling/samples.txt.
#include "Animation/ClipMuscleConstant.h"
#include "Animation/Constants/RuntimeAllocator.h"
#include "AnimationTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

class CountingRuntimeAllocator final : public RuntimeAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        // A refusal returns before any counter changes, so the figures cover granted blocks.
        if (m_Refuse)
            return nullptr;
        void* p = GetAnimationRuntimeAllocator().Allocate(size, alignment);
        m_Live[p] = alignment;
        ++m_Allocations;
        m_Misaligned += (reinterpret_cast<uintptr_t>(p) % alignment) != 0;
        return p;
    }
    void Deallocate(void* pointer) override
    {
        // Freeing null is ignored and does not count as an unknown free.
        if (pointer == nullptr)
            return;
        // erase returns the number of entries removed; 0 means the pointer was not live here,
        // either foreign or already freed.
        m_UnknownFrees += m_Live.erase(pointer) == 0;
        GetAnimationRuntimeAllocator().Deallocate(pointer);
    }
    size_t Live() const { return m_Live.size(); }
    size_t Allocations() const { return m_Allocations; }
    size_t Misaligned() const { return m_Misaligned; }
    size_t UnknownFrees() const { return m_UnknownFrees; }
    // While set, every allocation is refused.
    void Refuse(bool refuse) { m_Refuse = refuse; }

private:
    // Blocks not yet freed, each with the alignment asked for.
    std::map<void*, size_t> m_Live;
    size_t m_Allocations = 0;
    size_t m_Misaligned = 0;
    size_t m_UnknownFrees = 0;
    bool m_Refuse = false;
};

struct ReferenceClipSample
{
    float time;
    // One value per curve, in output order: streamed, then dense, then constant.
    std::vector<float> values;
};

// The clip of samples.txt built in `memory`, and its sample times with the reference values.
struct ReferenceClip
{
    BlobBlockMemory memory;
    Clip* clip = nullptr;
    // The raw stream words, kept so that tests can walk the frames themselves.
    std::vector<uint32_t> words;
    std::vector<ReferenceClipSample> samples;

    ReferenceClip()
    {
        std::ifstream file(AnimationTestData("ClipSampling/samples.txt"));
        std::string keyword;
        uint32_t streamedCount = 0, denseCount = 0, constantCount = 0, wordCount = 0;
        int32_t frames = 0;
        float rate = 0.0f, begin = 0.0f;
        std::vector<float> dense, constants;
        // Words that match no keyword are skipped. If the file cannot be opened, the loop does not
        // run, leaving a clip without curves and no samples.
        while (file >> keyword)
        {
            if (keyword == "streamed")
            {
                file >> streamedCount >> wordCount;
                words.resize(wordCount);
                for (uint32_t& w : words)
                {
                    std::string hex;
                    file >> hex;
                    // Words are read as hexadecimal bit patterns, so times, coefficients and
                    // integer counts keep their exact bits.
                    w = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
                }
            }
            else if (keyword == "dense")
            {
                file >> denseCount >> frames >> rate >> begin;
                // Samples are stored frame by frame; widening first keeps the product out of
                // 32-bit arithmetic.
                dense.resize(size_t(frames) * denseCount);
                for (float& v : dense)
                    file >> v;
            }
            else if (keyword == "constant")
            {
                file >> constantCount;
                constants.resize(constantCount);
                for (float& v : constants)
                    file >> v;
            }
            else if (keyword == "sample")
            {
                ReferenceClipSample sample;
                file >> sample.time;
                // The length comes from the counts read so far, so the three curve sections must
                // precede the samples in the file.
                sample.values.resize(streamedCount + denseCount + constantCount);
                for (float& v : sample.values)
                    file >> v;
                samples.push_back(sample);
            }
        }
        clip = memory.Construct<Clip>();
        clip->m_StreamedClip.curveCount = streamedCount;
        clip->m_StreamedClip.data.Assign(words.data(), words.size(), memory);
        clip->m_DenseClip.m_CurveCount = denseCount;
        clip->m_DenseClip.m_FrameCount = frames;
        clip->m_DenseClip.m_SampleRate = rate;
        clip->m_DenseClip.m_BeginTime = begin;
        clip->m_DenseClip.m_SampleArray.Assign(dense.data(), dense.size(), memory);
        clip->m_ConstantClip.data.Assign(constants.data(), constants.size(), memory);
    }
};
