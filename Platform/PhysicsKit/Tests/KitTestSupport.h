#pragma once
// What the kit's tests give a foundation and a scene: an allocator that counts what is still
// allocated, an error callback that keeps each message, and a dispatcher without workers.
#include "Platform/PhysicsKit/BulletKit.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kittest
{
// Aligns every block to 16 bytes, as the kit asks; `live` is the number of blocks not given back.
// With `fill` set (0 to 255), every new block is filled with that byte, as a reused heap block
// holds what was there before: what the kit leaves unset shows.
class CountingAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++live;
        const size_t rounded = (size + 15) & ~size_t(15);
        void* block = std::aligned_alloc(16, rounded);
        if (block != nullptr && fill >= 0)
            std::memset(block, fill, rounded);
        return block;
    }
    void deallocate(void* ptr) override
    {
        --live;
        std::free(ptr);
    }
    int live = 0;
    int fill = -1;
};

class MessageErrors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum, const char* message, const char*, int) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// Runs each task at once on the submitting thread.
class InlineDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};
}  // namespace kittest
