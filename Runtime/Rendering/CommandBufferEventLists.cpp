/*
 * Keeps one array of command buffers per event index and walks an array in the order its buffers
 * were added. Add takes a reference that Remove, RemoveAllForEvent or RemoveAll gives back, while
 * the destructor frees just the arrays. The prepare and execute methods run over one event's list,
 * CleanupAll over the lists of all events. An event index must lie in 0 to m_Count - 1.
 */
#include "Rendering/CommandBufferEventLists.h"

#include "Foundation/Memory/MemoryManager.h"

CommandBufferEventLists::CommandBufferEventLists(int eventCount) : m_Count(eventCount)
{
    // The block is raw memory, so each list is constructed in place; the destructor has to destroy
    // each list by hand before it frees the block.
    m_Lists = static_cast<BufferList*>(QORVA_MALLOC(kMemRenderer, sizeof(BufferList) * eventCount));
    for (int i = 0; i < eventCount; ++i)
        new (&m_Lists[i]) BufferList(kMemDynamicArray);
}

CommandBufferEventLists::~CommandBufferEventLists()
{
    for (int i = 0; i < m_Count; ++i)
        m_Lists[i].~BufferList();
    QORVA_FREE(kMemRenderer, m_Lists);
}

int CommandBufferEventLists::GetTotalCount() const
{
    int total = 0;
    for (int i = 0; i < m_Count; ++i)
        total += (int)m_Lists[i].size();
    return total;
}

void CommandBufferEventLists::Add(int event, RenderingCommandBuffer* buffer)
{
    buffer->AddRef();
    m_Lists[event].push_back(buffer);
}

void CommandBufferEventLists::Remove(int event, RenderingCommandBuffer* buffer)
{
    BufferList& list = m_Lists[event];
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Survivors slide down over removed entries: taking A out of A, B, A, C leaves B, C with
        // kept = 2.
        if (list[i] == buffer)
            buffer->Release();
        else
            list[kept++] = list[i];
    }
    list.resize_uninitialized(kept);
}

void CommandBufferEventLists::RemoveAllForEvent(int event)
{
    BufferList& list = m_Lists[event];
    for (RenderingCommandBuffer* buffer : list)
        buffer->Release();
    list.clear();
}

void CommandBufferEventLists::RemoveAll()
{
    for (int i = 0; i < m_Count; ++i)
        RemoveAllForEvent(i);
}

void CommandBufferEventLists::PrepareEvent(int event, ShaderPassContext& context, RenderNodeQueue& queue)
{
    for (RenderingCommandBuffer* buffer : m_Lists[event])
        buffer->Prepare(context, queue);
}

void CommandBufferEventLists::ExecuteEvent(int event, ShaderPassContext& context, RenderNodeQueue& queue)
{
    for (RenderingCommandBuffer* buffer : m_Lists[event])
        buffer->Execute(context, queue);
}

void CommandBufferEventLists::ExecuteEventGlobalStateOnly(int event, ShaderPassContext& context)
{
    for (RenderingCommandBuffer* buffer : m_Lists[event])
        buffer->ExecuteGlobalStateOnly(context);
}

void CommandBufferEventLists::CleanupAll()
{
    for (int i = 0; i < m_Count; ++i)
        for (RenderingCommandBuffer* buffer : m_Lists[i])
            buffer->CleanupAfterExecution();
}

void CommandBufferEventLists::CopyFrom(CommandBufferEventLists& other)
{
    RemoveAll();
    // With different event counts, lists past the smaller count stay empty here and untouched in
    // the other object.
    const int count = m_Count < other.m_Count ? m_Count : other.m_Count;
    for (int i = 0; i < count; ++i)
    {
        for (RenderingCommandBuffer*& entry : other.m_Lists[i])
        {
            // The original's reference moves here; the other side keeps a fresh copy.
            m_Lists[i].push_back(entry);
            // The entry is a reference into the other's list, so this assignment swaps the copy in
            // where the moved buffer stood.
            entry = entry->CopyFrom();
        }
    }
}
