#pragma once

// Turns vertex channel layouts into the back end's API vertex declarations, once per layout.
// Lookups of known layouts take no lock; new ones wait in a pending map under a lock until the
// back end flushes them into the read map at a point where no other thread asks.

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Threads/Mutex.h"
#include "GfxDevice/GfxDeviceObjects.h"

#include <cstring>
#include <map>

struct VertexLayoutLess
{
    bool operator()(const VertexChannelsLayout& a, const VertexChannelsLayout& b) const
    {
        return std::memcmp(&a, &b, sizeof(VertexChannelsLayout)) < 0;
    }
};

class VertexDeclarationCache
{
public:
    VertexDeclarationCache() {}
    virtual ~VertexDeclarationCache() {}

    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout);
    // Moves the pending entries into the read map; a key already there keeps its declaration and
    // the pending one is released.
    void Flush();
    // Flush, then releases every declaration and empties the read map.
    void Clear();

    size_t GetReadCount() const { return m_Read.size(); }
    size_t GetPendingCount();

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) = 0;
    virtual void ReleaseVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    typedef std::map<VertexChannelsLayout, VertexDeclaration*, VertexLayoutLess,
                     stl_allocator<std::pair<const VertexChannelsLayout, VertexDeclaration*>, kMemVertexData>>
        DeclarationMap;
    DeclarationMap m_Read;
    DeclarationMap m_Pending;
    Mutex m_PendingLock;
};
