/*
 * Gives a Direct3D 12 queue a swap chain built from ordinary committed textures. Present rotates
 * an index over them; when the window has an X11 window it first copies the current buffer into
 * read-back memory on the same queue, blocks on a fence and hands the rows to the window. Resizing
 * and destruction go through the same fence wait before they release buffers. The present counters
 * are atomic and shared by all swap chains, while the state of one swap chain has no lock of its
 * own.
 */
#include "Platform/Direct3D12/D3D12QueueSwapChain.h"

#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/DXGI/StandInObject.h"
#include "Platform/Direct3D12/D3D12.h"
#include "Platform/Direct3D12/D3D12Events.h"
#include "Platform/Windows/WinUser.h"

#include <atomic>
#include <cstring>
#include <vector>

using dxgistandin::WithPrivateData;

namespace
{
// Sizes m_Buffers and is the modulus for m_Index. Creation refuses another count, and
// ResizeBuffers takes only this number or 0.
constexpr UINT kBufferCount = 3;
constexpr uint32_t kStateCommon = 0;
constexpr uint32_t kStateCopySource = 0x800;
constexpr uint32_t kStateCopyDest = 0x400;
std::atomic<int> gPresents{0};
std::atomic<int> gWindowPresents{0};

// The before state must be the one the resource is really in when the list runs; the barrier does
// not look it up.
d3d12::D3D12_RESOURCE_BARRIER Transition(d3d12::ID3D12Resource* resource, uint32_t before, uint32_t after)
{
    d3d12::D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = d3d12::D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource;
    // Stands for all subresources; a back buffer has just one.
    barrier.Transition.Subresource = 0xFFFFFFFFu;
    barrier.Transition.StateBefore = static_cast<d3d12::D3D12_RESOURCE_STATES>(before);
    barrier.Transition.StateAfter = static_cast<d3d12::D3D12_RESOURCE_STATES>(after);
    return barrier;
}

// Holds references on the queue, the device and everything it creates. The constructor cannot
// report failure, so Initialize has to succeed before the object is handed out.
class QueueSwapChain final : public WithPrivateData<IDXGISwapChain3>
{
public:
    QueueSwapChain(d3d12::ID3D12CommandQueue* queue, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc, BOOL windowed)
        : m_Queue(queue), m_Window(window), m_Desc(desc), m_Fullscreen(!windowed)
    {
        m_Queue->AddRef();
        // The result is not tested here: on failure m_Device stays null, and Initialize turns that
        // into E_INVALIDARG.
        m_Queue->GetDevice(d3d12::IIDOf<d3d12::ID3D12Device>(), reinterpret_cast<void**>(&m_Device));
        m_Desc.BufferCount = kBufferCount;
    }

    ~QueueSwapChain() override
    {
        // Comes first because the GPU may still be using the buffers released below. On a
        // half-built object without fence or event it returns at once, and the null tests below
        // cover the rest.
        WaitForQueue();
        ReleaseBuffers();
        ReleaseReadback();
        if (m_Fence)
            m_Fence->Release();
        if (m_List)
            m_List->Release();
        if (m_Allocator)
            m_Allocator->Release();
        if (m_Event)
            CloseD3D12FenceEvent(m_Event);
        if (m_Device)
            m_Device->Release();
        m_Queue->Release();
    }

    // The buffers and the objects of the window copy; false when a buffer cannot be made.
    HRESULT Initialize()
    {
        if (m_Device == nullptr)
            return E_INVALIDARG;
        // The fence starts at 0 like m_FenceValue, so the first value waited for, 1, is not yet
        // reached.
        HRESULT hr = m_Device->CreateFence(0, d3d12::D3D12_FENCE_FLAG_NONE, d3d12::IIDOf<d3d12::ID3D12Fence>(),
                                           reinterpret_cast<void**>(&m_Fence));
        if (hr < 0)
            return hr;
        m_Event = CreateD3D12FenceEvent();
        return CreateBuffers();
    }

    // Answers for IUnknown, IDXGIObject and the swap chain interfaces up to version 3; another id
    // leaves null in object.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDXGIObject) || IsEqualIID(iid, IID_IDXGISwapChain) ||
            IsEqualIID(iid, IID_IDXGISwapChain1) || IsEqualIID(iid, IID_IDXGISwapChain2) || IsEqualIID(iid, IID_IDXGISwapChain3))
            return Give(object);
        return E_NOINTERFACE;
    }
    HRESULT GetParent(const IID&, void** parent) override
    {
        if (parent)
            *parent = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT Present(UINT syncInterval, UINT flags) override { return Present1(syncInterval, flags, nullptr); }
    // Sync interval, flags and dirty rectangles have no effect: the whole buffer is presented and
    // no vertical blank is waited for. A copy that fails in PutIntoWindow does not change the
    // result.
    HRESULT Present1(UINT, UINT, const DXGI_PRESENT_PARAMETERS*) override
    {
        // CreateBuffers fills all slots or leaves all of them null, so the first one speaks for
        // the array.
        if (m_Buffers[0] == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        ++gPresents;
        if (PlatformGetX11Window(m_Window) != 0)
            PutIntoWindow(m_Buffers[m_Index]);
        // Rotates 0, 1, 2, 0: from index 2, (2 + 1) % 3 gives 0. It must follow the copy, which
        // reads the buffer at the old index.
        m_Index = (m_Index + 1) % kBufferCount;
        return S_OK;
    }
    UINT GetCurrentBackBufferIndex() override { return m_Index; }

    // The buffer as the interface asked for (ID3D12Resource), with a new reference.
    HRESULT GetBuffer(UINT index, const IID& iid, void** surface) override
    {
        if (surface == nullptr)
            return E_POINTER;
        *surface = nullptr;
        if (index >= kBufferCount || m_Buffers[index] == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        d3d12::IID wanted;
        static_assert(sizeof(wanted) == sizeof(iid), "interface ids are 16 bytes on both sides");
        // The two IID types are distinct to the compiler but hold the same 16 bytes, so the bytes
        // are copied rather than the reference cast.
        std::memcpy(&wanted, &iid, sizeof(wanted));
        return m_Buffers[index]->QueryInterface(wanted, surface);
    }
    HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput*) override
    {
        // Only recorded, for GetFullscreenState and GetDesc to report.
        m_Fullscreen = fullscreen != FALSE;
        return S_OK;
    }
    HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override
    {
        if (fullscreen)
            *fullscreen = m_Fullscreen ? TRUE : FALSE;
        if (target)
            *target = nullptr;
        return S_OK;
    }
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override
    {
        if (desc == nullptr)
            return E_POINTER;
        *desc = DXGI_SWAP_CHAIN_DESC{};
        // Fields not filled below, such as the refresh rate, stay zero from the reset above.
        desc->BufferDesc.Width = m_Desc.Width;
        desc->BufferDesc.Height = m_Desc.Height;
        desc->BufferDesc.Format = m_Desc.Format;
        desc->SampleDesc = m_Desc.SampleDesc;
        desc->BufferUsage = m_Desc.BufferUsage;
        desc->BufferCount = m_Desc.BufferCount;
        desc->OutputWindow = m_Window;
        desc->Windowed = m_Fullscreen ? FALSE : TRUE;
        desc->SwapEffect = m_Desc.SwapEffect;
        desc->Flags = m_Desc.Flags;
        return S_OK;
    }
    HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override
    {
        if (desc == nullptr)
            return E_POINTER;
        *desc = m_Desc;
        return S_OK;
    }
    // New buffers of the size (0 keeps the current one) and format (0 keeps it); refused while the
    // engine still holds a buffer.
    HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override
    {
        if (count != 0 && count != kBufferCount)
            return E_INVALIDARG;
        for (d3d12::ID3D12Resource* buffer : m_Buffers)
            if (buffer)
            {
                // Release returns the count that is left, so taking and dropping a reference reads
                // it. A result of 1 is the swap chain's own; 2 means someone else holds the
                // buffer. All buffers are tested before one is released, so a refusal leaves the
                // swap chain as it was.
                buffer->AddRef();
                if (buffer->Release() > 1)
                    return DXGI_ERROR_INVALID_CALL;
            }
        // The GPU must be done with the old buffers before their last reference goes.
        WaitForQueue();
        ReleaseBuffers();
        // The read-back buffer was sized for the old picture; the next window copy makes a new
        // one.
        ReleaseReadback();
        if (width)
            m_Desc.Width = width;
        if (height)
            m_Desc.Height = height;
        if (format)
            m_Desc.Format = format;
        m_Desc.Flags = flags;
        m_Index = 0;
        // On failure the slots stay null, so Present and GetBuffer answer DXGI_ERROR_INVALID_CALL
        // until a later resize succeeds.
        return CreateBuffers();
    }
    HRESULT ResizeTarget(const DXGI_MODE_DESC* mode) override { return mode ? S_OK : E_INVALIDARG; }

private:
    static d3d12::D3D12_HEAP_PROPERTIES HeapOfType(d3d12::D3D12_HEAP_TYPE type)
    {
        d3d12::D3D12_HEAP_PROPERTIES heap{};
        heap.Type = type;
        // Bit 0 selects the first GPU node, for creation and for visibility.
        heap.CreationNodeMask = 1;
        heap.VisibleNodeMask = 1;
        return heap;
    }
    HRESULT CreateBuffers()
    {
        const d3d12::D3D12_HEAP_PROPERTIES heap = HeapOfType(d3d12::D3D12_HEAP_TYPE_DEFAULT);
        d3d12::D3D12_RESOURCE_DESC desc{};
        desc.Dimension = d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = m_Desc.Width ? m_Desc.Width : 1;
        desc.Height = m_Desc.Height ? m_Desc.Height : 1;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        // Both enumerations use the same DXGI numbers, so a cast is enough.
        desc.Format = static_cast<d3d12::DXGI_FORMAT>(m_Desc.Format);
        desc.SampleDesc.Count = 1;
        desc.Layout = d3d12::D3D12_TEXTURE_LAYOUT_UNKNOWN;
        desc.Flags = d3d12::D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        for (d3d12::ID3D12Resource*& buffer : m_Buffers)
        {
            // The buffers start in COMMON, the state from which PutIntoWindow's first barrier
            // moves them.
            const HRESULT hr = m_Device->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &desc, d3d12::D3D12_RESOURCE_STATE_COMMON,
                                                                 nullptr, d3d12::IIDOf<d3d12::ID3D12Resource>(),
                                                                 reinterpret_cast<void**>(&buffer));
            if (hr < 0)
            {
                // Cleared before the clean-up, so that ReleaseBuffers skips the failed slot and
                // releases just those made earlier in the loop.
                buffer = nullptr;
                ReleaseBuffers();
                return hr;
            }
        }
        return S_OK;
    }

    void ReleaseBuffers()
    {
        // Taken by reference, so the null is written into the array and a second call finds
        // nothing to release.
        for (d3d12::ID3D12Resource*& buffer : m_Buffers)
        {
            if (buffer)
                buffer->Release();
            buffer = nullptr;
        }
    }

    void ReleaseReadback()
    {
        if (m_Readback)
            m_Readback->Release();
        m_Readback = nullptr;
    }

    // Everything this swap chain put on the queue has finished.
    void WaitForQueue()
    {
        if (m_Fence == nullptr || m_Event == nullptr)
            return;
        // Values only grow: the first wait uses 1, the next 2. A completed value of 2 therefore
        // also covers the first wait.
        const uint64_t value = ++m_FenceValue;
        // The signal is queued behind the lists already submitted, so reaching the value means
        // that they have finished.
        if (m_Queue->Signal(m_Fence, value) < 0)
            return;
        // The event is used only when the GPU is still behind. If registration fails the wait is
        // skipped, since nothing would wake it.
        if (m_Fence->GetCompletedValue() < value && m_Fence->SetEventOnCompletion(value, m_Event) >= 0)
            WaitForD3D12FenceEvent(m_Event, 0xFFFFFFFFu);
    }

    // Copies the buffer after the lists queued before it, waits, and puts its rows into the window.
    void PutIntoWindow(d3d12::ID3D12Resource* buffer)
    {
        d3d12::D3D12_RESOURCE_DESC desc;
        buffer->GetDesc(&desc);
        d3d12::D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
        uint64_t total = 0;
        // Rows in the copy are padded to a multiple of 256 bytes. A picture 1366 pixels wide at 4
        // bytes each needs 5464 bytes a row and gets a RowPitch of 5632.
        m_Device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
        // Made at the first window copy and kept until a resize, because its size depends on the
        // footprint.
        if (m_Readback == nullptr)
        {
            const d3d12::D3D12_HEAP_PROPERTIES heap = HeapOfType(d3d12::D3D12_HEAP_TYPE_READBACK);
            d3d12::D3D12_RESOURCE_DESC bufferDesc{};
            bufferDesc.Dimension = d3d12::D3D12_RESOURCE_DIMENSION_BUFFER;
            bufferDesc.Width = total;
            bufferDesc.Height = 1;
            bufferDesc.DepthOrArraySize = 1;
            bufferDesc.MipLevels = 1;
            bufferDesc.SampleDesc.Count = 1;
            bufferDesc.Layout = d3d12::D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
            // A resource in a read-back heap stays in COPY_DEST, which is why it gets no barrier
            // below.
            if (m_Device->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &bufferDesc, d3d12::D3D12_RESOURCE_STATE_COPY_DEST,
                                                  nullptr, d3d12::IIDOf<d3d12::ID3D12Resource>(),
                                                  reinterpret_cast<void**>(&m_Readback)) < 0)
            {
                m_Readback = nullptr;
                return;
            }
        }
        if (m_Allocator == nullptr &&
            m_Device->CreateCommandAllocator(d3d12::D3D12_COMMAND_LIST_TYPE_DIRECT, d3d12::IIDOf<d3d12::ID3D12CommandAllocator>(),
                                             reinterpret_cast<void**>(&m_Allocator)) < 0)
        {
            m_Allocator = nullptr;
            return;
        }
        if (m_List == nullptr)
        {
            // A new list is already open for recording, so only the reuse path resets.
            if (m_Device->CreateCommandList(0, d3d12::D3D12_COMMAND_LIST_TYPE_DIRECT, m_Allocator, nullptr,
                                            d3d12::IIDOf<d3d12::ID3D12GraphicsCommandList>(), reinterpret_cast<void**>(&m_List)) < 0)
            {
                m_List = nullptr;
                return;
            }
        }
        else
        {
            // Allowed only when the GPU has finished the lists recorded from this allocator; the
            // wait after the previous submission provides for that.
            m_Allocator->Reset();
            m_List->Reset(m_Allocator, nullptr);
        }
        // The engine has to leave the buffer in COMMON before it presents.
        const d3d12::D3D12_RESOURCE_BARRIER toCopy = Transition(buffer, kStateCommon, kStateCopySource);
        m_List->ResourceBarrier(1, &toCopy);
        d3d12::D3D12_TEXTURE_COPY_LOCATION destination{};
        destination.pResource = m_Readback;
        destination.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        destination.PlacedFootprint = footprint;
        d3d12::D3D12_TEXTURE_COPY_LOCATION source{};
        source.pResource = buffer;
        source.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        source.SubresourceIndex = 0;
        m_List->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
        // Returned to COMMON, so that the engine's next use and the next copy find the state they
        // assume.
        const d3d12::D3D12_RESOURCE_BARRIER back = Transition(buffer, kStateCopySource, kStateCommon);
        m_List->ResourceBarrier(1, &back);
        if (m_List->Close() < 0)
            return;
        d3d12::ID3D12CommandList* lists[] = {m_List};
        m_Queue->ExecuteCommandLists(1, lists);
        // Blocks until the copy is done; mapping earlier could read a picture that is not
        // complete.
        WaitForQueue();

        const UINT width = footprint.Footprint.Width;
        const UINT height = footprint.Footprint.Height;
        void* mapped = nullptr;
        // Declares the bytes the CPU will read.
        d3d12::D3D12_RANGE range{0, static_cast<size_t>(total)};
        if (m_Readback->Map(0, &range, &mapped) < 0 || mapped == nullptr)
            return;
        // These formats store blue first; swapping bytes 0 and 2 of a pixel makes it red first.
        const bool bgra = m_Desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM || m_Desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        // Widened before multiplying, so the product is not limited to 32 bits. The vector is a
        // member, so its storage is reused between frames.
        m_Pixels.resize(static_cast<size_t>(width) * height * 4);
        for (UINT y = 0; y < height; ++y)
        {
            // Source rows step by RowPitch and output rows by the tight width. With the 1366-pixel
            // picture, row 2 starts 11264 bytes after Offset in the source and at byte 10928 in
            // m_Pixels.
            const uint8_t* row = static_cast<const uint8_t*>(mapped) + footprint.Offset + static_cast<size_t>(y) * footprint.Footprint.RowPitch;
            uint8_t* out = m_Pixels.data() + static_cast<size_t>(y) * width * 4;
            std::memcpy(out, row, static_cast<size_t>(width) * 4);
            if (bgra)
                for (UINT x = 0; x < width; ++x)
                    std::swap(out[x * 4], out[x * 4 + 2]);
        }
        // The empty range says that the CPU wrote nothing.
        d3d12::D3D12_RANGE written{0, 0};
        m_Readback->Unmap(0, &written);
        PutDXGIPictureIntoWindow(m_Window, static_cast<int>(width), static_cast<int>(height), m_Pixels.data());
        // Counted only here, so a copy that gave up earlier shows as a present but not as a window
        // present.
        ++gWindowPresents;
    }

    d3d12::ID3D12CommandQueue* m_Queue;
    d3d12::ID3D12Device* m_Device = nullptr;
    HWND m_Window;
    DXGI_SWAP_CHAIN_DESC1 m_Desc;
    bool m_Fullscreen;
    UINT m_Index = 0;
    d3d12::ID3D12Resource* m_Buffers[kBufferCount] = {};
    d3d12::ID3D12Resource* m_Readback = nullptr;
    d3d12::ID3D12CommandAllocator* m_Allocator = nullptr;
    d3d12::ID3D12GraphicsCommandList* m_List = nullptr;
    d3d12::ID3D12Fence* m_Fence = nullptr;
    // The last value signalled on the queue; WaitForQueue raises it before each signal.
    uint64_t m_FenceValue = 0;
    HANDLE m_Event = nullptr;
    std::vector<uint8_t> m_Pixels;
};
}  // namespace

// On success the caller receives the new object's reference; on failure swapChain holds null. The
// queue parameter is only borrowed.
HRESULT CreateD3D12QueueSwapChain(IUnknown* queue, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                                  const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGISwapChain1** swapChain)
{
    if (swapChain == nullptr)
        return E_POINTER;
    *swapChain = nullptr;
    // The queue is vkd3d's object; its first interface is IUnknown on both sides.
    d3d12::ID3D12CommandQueue* commandQueue = nullptr;
    // Asking for the queue interface also rejects an object that is not a command queue.
    if (reinterpret_cast<d3d12::IUnknown*>(queue)->QueryInterface(d3d12::IIDOf<d3d12::ID3D12CommandQueue>(),
                                                                  reinterpret_cast<void**>(&commandQueue)) < 0 ||
        commandQueue == nullptr)
        return E_INVALIDARG;
    if (desc.SampleDesc.Count > 1 || desc.BufferCount != kBufferCount || desc.Width == 0 || desc.Height == 0)
    {
        commandQueue->Release();
        return DXGI_ERROR_INVALID_CALL;
    }
    // Without a full-screen description the swap chain starts windowed.
    QueueSwapChain* made = new QueueSwapChain(commandQueue, window, desc, fullscreen ? fullscreen->Windowed : TRUE);
    // The constructor took its own reference, so the one from QueryInterface can go.
    commandQueue->Release();
    const HRESULT hr = made->Initialize();
    if (hr < 0)
    {
        // Goes through the reference count, and the destructor copes with the parts that were not
        // created.
        made->Release();
        return hr;
    }
    *swapChain = made;
    return S_OK;
}

int GetD3D12SwapChainPresentCount()
{
    return gPresents.load();
}

int GetD3D12SwapChainWindowPresentCount()
{
    return gWindowPresents.load();
}
