#include "GfxDevice/d3d12/D3D12ConstantBlocks.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"

#include <cstring>

D3D12ConstantBlock* D3D12ConstantBlocks::Find(int32_t nameId, uint32_t size)
{
    auto it = m_Blocks.find(Key(nameId, size));
    return it == m_Blocks.end() ? nullptr : &it->second;
}

D3D12ConstantBlock* D3D12ConstantBlocks::Get(int32_t nameId, uint32_t size)
{
    if (size == 0 || size > 65536)
    {
        ErrorString(Format("d3d12: a constant buffer of %u bytes is not possible", size));
        return nullptr;
    }
    D3D12ConstantBlock& block = m_Blocks[Key(nameId, size)];
    if (block.data == nullptr)
    {
        block.size = size;
        block.data = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
        std::memset(block.data, 0, size);
        block.dirty = true;
        block.gpuAddress = 0;
    }
    return &block;
}

void D3D12ConstantBlocks::MarkAllDirty()
{
    for (auto& entry : m_Blocks)
    {
        entry.second.dirty = true;
        entry.second.gpuAddress = 0;
    }
}

void D3D12ConstantBlocks::CopyFrom(const D3D12ConstantBlocks& other)
{
    for (const auto& entry : other.m_Blocks)
    {
        D3D12ConstantBlock* block = Get(static_cast<int32_t>(entry.first & 0xFFFFFFFFu), entry.second.size);
        if (block && entry.second.data)
        {
            std::memcpy(block->data, entry.second.data, entry.second.size);
            block->dirty = true;
        }
    }
}

void D3D12ConstantBlocks::Clear()
{
    for (auto& entry : m_Blocks)
        QORVA_FREE(kMemGfxDevice, entry.second.data);
    m_Blocks.clear();
}
