/*
 * Serves declarations from two maps: a hit in m_Read returns without locking, so Flush and Clear,
 * which change m_Read, must not run while another thread looks up a layout.
 */
#include "GfxDevice/VertexDeclarationCache.h"

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    DeclarationMap::const_iterator read = m_Read.find(layout);
    if (read != m_Read.end())
        return read->second;

    Mutex::AutoLock lock(m_PendingLock);
    DeclarationMap::const_iterator pending = m_Pending.find(layout);
    if (pending != m_Pending.end())
        return pending->second;
    // Created with the lock held, so two threads asking for the same new layout get one
    // declaration.
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Pending.emplace(layout, declaration);
    return declaration;
}

void VertexDeclarationCache::Flush()
{
    Mutex::AutoLock lock(m_PendingLock);
    for (const auto& entry : m_Pending)
    {
        if (!m_Read.emplace(entry.first, entry.second).second)
            ReleaseVertexDeclaration(entry.second);
    }
    m_Pending.clear();
}

void VertexDeclarationCache::Clear()
{
    // Flushing first lets the loop below release the pending declarations too.
    Flush();
    for (const auto& entry : m_Read)
        ReleaseVertexDeclaration(entry.second);
    m_Read.clear();
}

size_t VertexDeclarationCache::GetPendingCount()
{
    Mutex::AutoLock lock(m_PendingLock);
    return m_Pending.size();
}
