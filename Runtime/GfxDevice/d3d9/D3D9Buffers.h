#pragma once
// Vertex and index buffers of the Direct3D 9 device (static ones managed, dynamic and streamed ones
// in the default pool, made again after a reset on their next update) and the vertex declarations
// made from channel layouts.

#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/VertexDeclarationCache.h"
#include "Platform/Direct3D9/D3D9.h"

struct BufferD3D9 : GfxBuffer
{
    explicit BufferD3D9(GfxBufferKind target) : GfxBuffer(target) {}
    ~BufferD3D9() override { ReleaseData(); }
    // True once a reset took the Direct3D buffer away, until the next update makes one.
    bool IsDataLost() const override { return m_Released; }
    // Releases and forgets the Direct3D buffer.
    void ReleaseData() override;

    bool HasData() const { return vertexBuffer != nullptr || indexBuffer != nullptr; }

    int mode = 0;  // 0 static, 1 dynamic, 2 streamed
    uint64_t byteSize = 0;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    bool m_Released = false;
};

// The creation parameters of a buffer mode and the lock flags of a write at an offset.
DWORD D3D9BufferUsage(int mode);
D3DPOOL D3D9BufferPool(int mode);
DWORD D3D9BufferLockFlags(int mode, uint64_t offset);

// The declaration elements of a channel layout (end marker included); returns their count.
int D3D9DeclarationElements(const VertexChannelsLayout& layout, D3DVERTEXELEMENT9 (&elements)[33]);

struct VertexDeclarationD3D9
{
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

class D3D9VertexDeclarationCache : public VertexDeclarationCache
{
protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void ReleaseVertexDeclaration(VertexDeclaration* declaration) override;
};
