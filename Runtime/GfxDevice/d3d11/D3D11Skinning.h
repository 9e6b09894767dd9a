#pragma once
// GPU skinning on Direct3D 11 through stream output: a skinned renderer's bone buffer (three rows a
// bone), and the device's skinning programs per channel set and bone count, each a vertex program and
// the same program as a stream-output geometry stage whose outputs land in the renderer's buffer.

#include "GfxDevice/GfxDeviceObjects.h"
#include "Platform/Direct3D11/D3D11.h"

#include <map>
#include <vector>

class D3D11SkinBoneBuffer : public GPUSkinningInfo
{
public:
    ~D3D11SkinBoneBuffer() override;
    int GetBoneCount() const override { return boneCount; }

    int boneCount = 0;
    ID3D11Buffer* buffer = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
};

struct D3D11StreamOutSkinningEntry
{
    ID3D11GeometryShader* geometryShader;
    ID3D11VertexShader* vertexShader;
    ID3D11InputLayout* inputLayout;  // the input-layout cache's
};

// A channel set's stream-output entries and stride: "POSITION" (3 components), then "TEXCOORD" 0 for
// the normal (3), then "TEXCOORD" 1 (0 without a normal) for the tangent (4).
std::vector<D3D11_SO_DECLARATION_ENTRY> D3D11SkinningStreamOutEntries(uint32_t channelSet, UINT* stride);

class D3D11StreamOutSkinning
{
public:
    ~D3D11StreamOutSkinning() { Destroy(); }
    void Destroy();

    std::map<uint32_t, D3D11StreamOutSkinningEntry> shaders;
    const D3D11StreamOutSkinningEntry* current = nullptr;
    // The context's state before the first skinning draw of a batch.
    ID3D11DeviceChild* savedShaders[5] = {};  // vertex, pixel, geometry, hull, domain
    D3D11_PRIMITIVE_TOPOLOGY savedTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D11ShaderResourceView* savedVertexResource = nullptr;
    ID3D11DepthStencilState* depthStencil = nullptr;
};
