#pragma once
// Direct3D 11 vertex and index buffers (created, refilled in place or recreated, mapped by their usage)
// and the input layouts of vertex declarations: one per (shader input signature, instancing kind),
// with each distinct input signature kept once in a container of its own so that shaders with the
// same inputs share layouts.

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/VertexDeclarationCache.h"
#include "Platform/Direct3D11/D3D11.h"

#include <map>
#include <set>
#include <utility>

typedef dynamic_array<uint8_t> D3D11InputSignature;

// Usage modes: 0 default (written with map-write), 1 dynamic (discard), 2 dynamic appended (discard at
// offset 0, no-overwrite elsewhere), 3 default with stream output; 5 once released.
struct D3D11GfxBuffer : public GfxBuffer
{
    explicit D3D11GfxBuffer(GfxBufferKind kind) : GfxBuffer(kind) {}
    ~D3D11GfxBuffer() override;
    bool IsDataLost() const override { return false; }
    void ReleaseData() override;

    void UpdateIndexBuffer(int usageMode, int modeValue, uint32_t bytes, const void* data);
    void UpdateVertexBuffer(int usageMode, int modeValue, uint32_t bytes, const void* data);
    // The mapped address + offset, or null (with a message) without a buffer or when the map fails.
    void* Lock(uint32_t offset);
    void Unlock();

    int mode = 0;
    ID3D11Buffer* buffer = nullptr;
};

struct D3D11VertexDeclaration
{
    dynamic_array<D3D11_INPUT_ELEMENT_DESC> elements{kMemDynamicArray};
    std::map<std::pair<const D3D11InputSignature*, int>, ID3D11InputLayout*> layouts;
};

class D3D11InputLayoutCache : public VertexDeclarationCache
{
public:
    ~D3D11InputLayoutCache() override;
    // The stored container holding only the bytecode's "ISGN" (else "ISG1") chunk; null without one.
    const D3D11InputSignature* GetInputSignature(const void* bytecode, size_t length);
    // The layout of the declaration for the signature (plus the skinning elements of the kind when
    // instanced), created once; null without a signature.
    ID3D11InputLayout* GetInputLayout(D3D11VertexDeclaration* declaration, const D3D11InputSignature* signature, bool instanced,
                                      int instancingKind);
    // Releases every layout and declaration and forgets the signatures.
    void ClearAll();
    size_t GetSignatureCount() const { return m_Signatures.size(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void ReleaseVertexDeclaration(VertexDeclaration* declaration) override;

private:
    struct SignatureLess
    {
        bool operator()(const D3D11InputSignature* a, const D3D11InputSignature* b) const;
    };
    std::set<D3D11InputSignature*, SignatureLess> m_Signatures;
};

// The element list of a channel layout (always all eight channels).
void BuildD3D11InputElements(const VertexChannelsLayout& layout, dynamic_array<D3D11_INPUT_ELEMENT_DESC>& elements);
