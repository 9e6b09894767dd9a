#pragma once
// The device's constant-buffer blocks, one per (buffer name id, size): programs that share a buffer's
// name and size share its block. Blocks are kept apart by both values in full (a 65,536-byte buffer
// and name ids past 65,535 get blocks of their own). At the end of every frame each block becomes
// dirty and forgets its last upload.

#include "GfxDevice/d3d12/D3D12GpuProgram.h"

#include <cstdint>
#include <map>

class D3D12ConstantBlocks
{
public:
    D3D12ConstantBlocks() = default;
    ~D3D12ConstantBlocks() { Clear(); }
    D3D12ConstantBlocks(const D3D12ConstantBlocks&) = delete;
    D3D12ConstantBlocks& operator=(const D3D12ConstantBlocks&) = delete;

    // The block of the buffer, made (dirty, zeroed, no address) on first use; null for a size of 0 or
    // above 65,536 bytes, with an error.
    D3D12ConstantBlock* Get(int32_t nameId, uint32_t size);
    D3D12ConstantBlock* Find(int32_t nameId, uint32_t size);
    // Every block dirty with no upload (the end of a frame).
    void MarkAllDirty();
    // Finds or makes each of the other map's blocks here and copies its data (a graphics-jobs device).
    void CopyFrom(const D3D12ConstantBlocks& other);
    void Clear();
    size_t Size() const { return m_Blocks.size(); }

private:
    static uint64_t Key(int32_t nameId, uint32_t size) { return (uint64_t(size) << 32) | uint32_t(nameId); }
    std::map<uint64_t, D3D12ConstantBlock> m_Blocks;
};
