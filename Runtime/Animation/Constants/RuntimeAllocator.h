#pragma once
// The allocation interface of the animation run time: every record built at run time (value
// arrays, poses, memories, workspaces) is made and released through one. Blob allocators answer
// it too, without freeing anything one by one.

#include "Foundation/Memory/MemoryManager.h"

#include <cstddef>

class RuntimeAllocator
{
public:
    virtual ~RuntimeAllocator() = default;
    // Null when the memory cannot be had.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Accepts null.
    virtual void Deallocate(void* pointer) = 0;
};

// A run-time allocator over the engine heap under one memory label.
class HeapRuntimeAllocator final : public RuntimeAllocator
{
public:
    explicit HeapRuntimeAllocator(MemLabelIdentifier label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
};

// The run-time allocator of animation records on the engine heap (label "Animation").
RuntimeAllocator& GetAnimationRuntimeAllocator();
