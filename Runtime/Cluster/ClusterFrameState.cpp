/*
 * Packs the state that must match between cluster nodes into one byte block and applies such a
 * block again. The layout has no headers or lengths: 16 bytes of scripting random state, then the
 * input manager's record, the time manager's and the cluster inputs, skipping absent managers.
 * Reader and writer must therefore keep the same order, and the reader needs the same managers and
 * number of cluster inputs as the writer had.
 */
#include "Cluster/ClusterFrameState.h"

#include "Cluster/ClusterInputManager.h"
#include "Input/InputManager.h"
#include "Input/TimeManager.h"
#include "Objects/Startup/ProcessStartState.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <cstring>

namespace
{
const size_t kRandSize = 16;
// Must equal the bytes ClusterInputManager writes per input, since the reader derives the section
// boundaries from it.
const size_t kClusterInputStateSize = 33;

size_t ClusterInputCount()
{
    ClusterInputManager* manager = GetClusterInputManagerPtr();
    return manager != nullptr ? manager->GetInputs().size() + manager->GetAddedInputs().size() : 0;
}

// A reader over [begin, begin + size) of the block.
struct SectionReader
{
    SectionReader(const dynamic_array<uint8_t>& block, size_t begin, size_t size) : provider(block), begin(begin), size(size)
    {
        read.Init(0).BeginRead(&provider, begin, size);
    }
    // Whole and nothing past: the reader ended exactly at the section's end.
    bool Finish() { return !read.GetCachedReader().HasFailed() && read.GetCachedReader().EndRead() == begin + size; }
    // The reader is given a pointer to this member, so a SectionReader must stay where it was
    // built.
    MemoryStreamReader provider;
    StreamedBinaryRead<false> read;
    size_t begin;
    size_t size;
};
}  // namespace

void WriteClusterFrameState(dynamic_array<uint8_t>& block)
{
    block.clear();
    MemoryStreamWriter provider(block);
    StreamedBinaryWrite<false> write;
    write.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    const RandState rand = GetScriptingRand().GetState();
    CachedWriter& w = write.GetCachedWriter();
    w.Write(rand.x);
    w.Write(rand.y);
    w.Write(rand.z);
    w.Write(rand.w);
    if (InputManager* input = GetInputManagerPtr())
        input->VirtualTransferState(write);
    if (TimeManager* time = GetTimeManagerPtr())
        time->VirtualTransferState(write);
    if (ClusterInputManager* inputs = GetClusterInputManagerPtr())
        inputs->VirtualTransferState(write);
    w.FinishWriting();
}

bool ReadClusterFrameState(const dynamic_array<uint8_t>& block, size_t size)
{
    InputManager* input = GetInputManagerPtr();
    TimeManager* time = GetTimeManagerPtr();
    ClusterInputManager* inputs = GetClusterInputManagerPtr();
    const size_t timeSize = time != nullptr ? size_t(TimeManager::kStateRecordSize) : 0;
    const size_t tail = timeSize + ClusterInputCount() * kClusterInputStateSize;
    if (size > block.size() || size < kRandSize + tail)
        return false;
    // Only the input record has no known size, so it gets what the others leave. With no time
    // manager and two cluster inputs, tail is 66, and a size of 182 leaves 182 - 16 - 66 = 100.
    // The check above keeps this from wrapping below zero.
    const size_t inputSize = size - kRandSize - tail;
    if (input == nullptr && inputSize != 0)
        return false;

    const uint8_t* data = block.data();
    RandState rand;
    memcpy(&rand.x, data, 4);
    memcpy(&rand.y, data + 4, 4);
    memcpy(&rand.z, data + 8, 4);
    memcpy(&rand.w, data + 12, 4);
    if (input != nullptr)
    {
        // The input manager takes its state only when the whole record reads.
        SectionReader section(block, kRandSize, inputSize);
        input->VirtualTransferState(section.read);
        if (!section.Finish())
            return false;
    }
    // Set only after the input record has read whole, so a failure there leaves the random state
    // and time untouched.
    GetScriptingRand().SetState(rand);
    if (time != nullptr)
    {
        SectionReader section(block, kRandSize + inputSize, timeSize);
        time->VirtualTransferState(section.read);
        section.Finish();
    }
    if (inputs != nullptr)
    {
        SectionReader section(block, kRandSize + inputSize + timeSize, size - kRandSize - inputSize - timeSize);
        inputs->VirtualTransferState(section.read);
        section.Finish();
    }
    return true;
}
