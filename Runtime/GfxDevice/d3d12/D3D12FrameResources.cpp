/*
 * Keeps descriptor heap pages, upload chunks and objects awaiting release on lock-free stacks. An
 * item is popped from the shared pool or made anew, pushed on a frame slot's stacks when it is
 * retired, and moved back by RecycleInto, which also carries out the slot's deferred releases.
 * Each stacked item is carried by a node from one global spare list, which all instances share.
 * ReleaseD3D12StackNodes frees the nodes' memory in whole blocks, so it has to run after the last
 * stack has been emptied.
 */
#include "GfxDevice/d3d12/D3D12FrameResources.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/d3d12/D3D12Context.h"

#include <mutex>

namespace
{
AtomicStack gSpareNodes;
void (*gReleasedResourceHook)(d3d12::ID3D12Resource*) = nullptr;
// Every node block made, so that the nodes can be freed at the end.
std::mutex gNodeBlocksLock;
// Holds the start address of each block, since a block can only be freed as a whole and not node
// by node. It is made with the first block and guarded by gNodeBlocksLock.
dynamic_array<AtomicNode*>* gNodeBlocks = nullptr;

void AddNodeBlock(int count)
{
    AtomicNode* block = static_cast<AtomicNode*>(QORVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(AtomicNode) * count, 16));
    {
        // The lock covers the block list only; the nodes below go to the spare stack through its
        // own atomic push.
        std::lock_guard<std::mutex> lock(gNodeBlocksLock);
        if (gNodeBlocks == nullptr)
            gNodeBlocks = QORVA_NEW(dynamic_array<AtomicNode*>, kMemGfxDevice)(kMemGfxDevice);
        gNodeBlocks->push_back(block);
    }
    for (int i = 0; i < count; ++i)
    {
        // The block is raw memory and no constructor runs, so the link is cleared by hand before
        // the node is pushed.
        block[i]._next = nullptr;
        gSpareNodes.Push(&block[i]);
    }
}
}  // namespace

AtomicNode* TakeD3D12StackNode()
{
    AtomicNode* node = gSpareNodes.Pop();
    // This is a loop and not a single retry, because other threads may pop all 64 new nodes before
    // this one gets its own.
    while (node == nullptr)
    {
        AddNodeBlock(64);
        node = gSpareNodes.Pop();
    }
    return node;
}

void ReturnD3D12StackNode(AtomicNode* node)
{
    gSpareNodes.Push(node);
}

void ReleaseD3D12StackNodes()
{
    std::lock_guard<std::mutex> lock(gNodeBlocksLock);
    // The spare list is emptied before its memory goes, so that it keeps no pointers into freed
    // blocks. A node still on another stack would dangle after this.
    gSpareNodes.PopAll();
    if (gNodeBlocks == nullptr)
        return;
    for (AtomicNode* block : *gNodeBlocks)
        QORVA_FREE(kMemGfxDevice, block);
    QORVA_DELETE(gNodeBlocks, kMemGfxDevice);
    // With the pointer null again, a later AddNodeBlock starts a new list and a second call here
    // returns early.
    gNodeBlocks = nullptr;
}

d3d12::D3D12_RESOURCE_DESC MakeD3D12BufferDesc(uint64_t size, d3d12::D3D12_RESOURCE_FLAGS flags)
{
    d3d12::D3D12_RESOURCE_DESC desc{};
    desc.Dimension = d3d12::D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = size;
    // Direct3D 12 requires height, depth, mip count and sample count to be 1 and the layout to be
    // row-major for a buffer; the zeroed description would be rejected.
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = d3d12::D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    desc.Flags = flags;
    return desc;
}

d3d12::D3D12_HEAP_PROPERTIES MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE type)
{
    d3d12::D3D12_HEAP_PROPERTIES heap{};
    heap.Type = type;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    return heap;
}

bool CreateD3D12UploadBuffer(uint64_t size, d3d12::ID3D12Resource** resource, uint8_t** cpuAddress)
{
    *resource = nullptr;
    *cpuAddress = nullptr;
    d3d12::ID3D12Device* device = GetD3D12Device();
    if (device == nullptr)
        return false;
    const d3d12::D3D12_HEAP_PROPERTIES heap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_UPLOAD);
    const d3d12::D3D12_RESOURCE_DESC desc = MakeD3D12BufferDesc(size);
    if (device->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &desc, d3d12::D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                        d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(resource)) < 0 ||
        *resource == nullptr)
        return false;
    // An empty range tells the driver that the CPU will not read this memory. The buffer is not
    // unmapped here, so the address stays usable as long as the resource lives.
    const d3d12::D3D12_RANGE noRead{0, 0};
    void* mapped = nullptr;
    if ((*resource)->Map(0, &noRead, &mapped) < 0 || mapped == nullptr)
    {
        D3D12SafeRelease(*resource);
        return false;
    }
    *cpuAddress = static_cast<uint8_t*>(mapped);
    return true;
}

// When there is no device or creation fails, the heap stays null and IsValid returns false, while
// the capacity still reports what was asked for.
D3D12DescriptorHeap::D3D12DescriptorHeap(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t capacity, bool shaderVisible)
    : m_Increment(GetD3D12DescriptorIncrementSize(type)), m_Capacity(capacity)
{
    d3d12::ID3D12Device* device = GetD3D12Device();
    if (device == nullptr)
        return;
    d3d12::D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = type;
    desc.NumDescriptors = capacity;
    desc.Flags = shaderVisible ? d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    if (device->CreateDescriptorHeap(&desc, d3d12::IIDOf<d3d12::ID3D12DescriptorHeap>(), reinterpret_cast<void**>(&m_Heap)) < 0)
        m_Heap = nullptr;
    if (m_Heap == nullptr)
        return;
    m_CPUStart = m_Heap->GetCPUDescriptorHandleForHeapStart();
    // Only a shader-visible heap has GPU handles; for others m_GPUStart stays zero.
    if (shaderVisible)
        m_GPUStart = m_Heap->GetGPUDescriptorHandleForHeapStart();
}

D3D12DescriptorHeap::~D3D12DescriptorHeap()
{
    D3D12SafeRelease(m_Heap);
}

// Wraps the item in a spare node: slot 0 holds the pointer and slot 1 the kind, widened to pointer
// size. The item must not be null, because the loops that drain a stack take null from Pop as its
// end.
void D3D12FrameResources::Push(AtomicStack& stack, void* item, int kind)
{
    AtomicNode* node = TakeD3D12StackNode();
    node->SetData(0, item);
    node->SetData(1, reinterpret_cast<void*>(static_cast<intptr_t>(kind)));
    stack.Push(node);
}

void* D3D12FrameResources::Pop(AtomicStack& stack, int* kind)
{
    AtomicNode* node = stack.Pop();
    if (node == nullptr)
        return nullptr;
    void* item = node->GetData(0);
    if (kind)
        *kind = static_cast<int>(reinterpret_cast<intptr_t>(node->GetData(1)));
    // Both slots are read before this call, since another thread may take the node and overwrite
    // it as soon as it is back on the spare list. On an empty stack the function has already
    // returned and left the kind unchanged.
    ReturnD3D12StackNode(node);
    return item;
}

// Detaches the whole chain, walks it and puts it back, so the stack looks empty to other threads
// in the meantime. A concurrent Take would then make a new item, and the count is only exact while
// nobody else uses the stack.
int D3D12FrameResources::Count(const AtomicStack& stack)
{
    AtomicStack& mutableStack = const_cast<AtomicStack&>(stack);
    AtomicNode* first = mutableStack.PopAll();
    int count = 0;
    AtomicNode* last = nullptr;
    for (AtomicNode* node = first; node; node = node->Next())
    {
        ++count;
        last = node;
    }
    if (first)
        mutableStack.PushAll(first, last);
    return count;
}

// A reused page comes back with the used count it was retired with, as neither the stacks nor
// RecycleInto reset it. A new page may be invalid if its heap could not be created.
D3D12DescriptorHeap* D3D12FrameResources::TakeCbvSrvUavHeap()
{
    if (void* heap = Pop(m_ResourceHeaps))
        return static_cast<D3D12DescriptorHeap*>(heap);
    return QORVA_NEW(D3D12DescriptorHeap, kMemGfxDevice)(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kD3D12ResourcePageSize, true);
}

D3D12DescriptorHeap* D3D12FrameResources::TakeSamplerHeap()
{
    if (void* heap = Pop(m_SamplerHeaps))
        return static_cast<D3D12DescriptorHeap*>(heap);
    return QORVA_NEW(D3D12DescriptorHeap, kMemGfxDevice)(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, kD3D12SamplerPageSize, true);
}

D3D12UploadChunk* D3D12FrameResources::TakeUploadChunk()
{
    if (void* chunk = Pop(m_UploadChunks))
        return static_cast<D3D12UploadChunk*>(chunk);
    D3D12UploadChunk* chunk = QORVA_NEW(D3D12UploadChunk, kMemGfxDevice)();
    chunk->size = kD3D12UploadChunkSize;
    // On failure the chunk is still returned, with a null cpuAddress, which is how a caller can
    // tell.
    CreateD3D12UploadBuffer(kD3D12UploadChunkSize, &chunk->resource, &chunk->cpuAddress);
    return chunk;
}

// The flag must match the type the heap was made with: it alone picks the stack, and the Take
// methods do not check the type of what they pop.
void D3D12FrameResources::RetireToFrame(D3D12DescriptorHeap* heap, bool samplerHeap)
{
    Push(samplerHeap ? m_SamplerHeaps : m_ResourceHeaps, heap);
}

void D3D12FrameResources::RetireToFrame(D3D12UploadChunk* chunk)
{
    Push(m_UploadChunks, chunk);
}

// Hands over the caller's reference, which is given up when RecycleInto reaches the object.
void D3D12FrameResources::DeferRelease(int kind, void* object)
{
    Push(m_DeferredReleases, object, kind);
}

void SetD3D12ReleasedResourceHook(void (*forget)(d3d12::ID3D12Resource* resource))
{
    gReleasedResourceHook = forget;
}

// To be called only when the GPU has finished the work that used this slot, since pages and chunks
// become available at once and objects may be destroyed.
void D3D12FrameResources::RecycleInto(D3D12FrameResources& pool, ReleaseHandler handler)
{
    // The destructor passes the object itself as the pool. Moving items would then pop and push
    // the same stack without end, so only the deferred releases are handled.
    if (&pool != this)
    {
        while (void* heap = Pop(m_ResourceHeaps))
            pool.Push(pool.m_ResourceHeaps, heap);
        while (void* heap = Pop(m_SamplerHeaps))
            pool.Push(pool.m_SamplerHeaps, heap);
        while (void* chunk = Pop(m_UploadChunks))
            pool.Push(pool.m_UploadChunks, chunk);
    }
    int kind = 0;
    while (void* object = Pop(m_DeferredReleases, &kind))
    {
        if (kind == kD3D12ReleaseObject)
            static_cast<d3d12::IUnknown*>(object)->Release();
        else if (kind == kD3D12ReleaseResource)
        {
            d3d12::ID3D12Resource* resource = static_cast<d3d12::ID3D12Resource*>(object);
            // The hook runs before Release, while the pointer still names a live resource;
            // afterwards its address could be reused by a new one.
            if (gReleasedResourceHook)
                gReleasedResourceHook(resource);
            resource->Release();
        }
        else if (handler)
            handler(kind, object);
    }
}

int D3D12FrameResources::CountUploadChunks() const { return Count(m_UploadChunks); }
int D3D12FrameResources::CountHeaps(bool samplerHeaps) const { return Count(samplerHeaps ? m_SamplerHeaps : m_ResourceHeaps); }
int D3D12FrameResources::CountDeferredReleases() const { return Count(m_DeferredReleases); }

D3D12FrameResources::~D3D12FrameResources()
{
    // Whatever is left is the device's to free: heaps, chunks and objects still deferred.
    while (void* heap = Pop(m_ResourceHeaps))
        QORVA_DELETE(static_cast<D3D12DescriptorHeap*>(heap), kMemGfxDevice);
    while (void* heap = Pop(m_SamplerHeaps))
        QORVA_DELETE(static_cast<D3D12DescriptorHeap*>(heap), kMemGfxDevice);
    while (void* item = Pop(m_UploadChunks))
    {
        D3D12UploadChunk* chunk = static_cast<D3D12UploadChunk*>(item);
        D3D12SafeRelease(chunk->resource);
        QORVA_DELETE(chunk, kMemGfxDevice);
    }
    // Heaps and chunks are gone by now, so this only works off the deferred releases. No handler
    // is passed, so only the two built-in kinds are released here.
    RecycleInto(*this);
}
