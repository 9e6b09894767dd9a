#pragma once
// The payload of a render node that draws a mesh. It holds counted references to the mesh's two
// shared blocks (the CPU-side description and the device buffers with their vertex format), so a
// node stays drawable, on any thread, after the Mesh changes or goes away. It turns itself into the
// buffers and the range of one draw.

#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDevice;
class Mesh;
class SharedMeshData;
class SharedMeshRenderingData;
struct GfxBuffer;
struct MeshBuffers;

// A counted device buffer (a skinned renderer's deformed vertices, or its extra stream). Made with
// QORVA_NEW under kMemGeometry, where the last Release frees it.
class GeometryBuffer : public ThreadSharedObject
{
public:
    explicit GeometryBuffer(GfxBuffer* buffer) : m_Buffer(buffer) {}
    GfxBuffer* GetBuffer() const { return m_Buffer; }
    // At the last reference the object is freed (the device buffer belongs to whoever made it,
    // unless its maker gave it up: then the last reference deletes it on the main device).
    void Release();
    // The device mode the buffer was last made with (0 before the first).
    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    // The maker's claim to the device buffer passes to the last reference.
    void GiveUpBuffer() { m_DeleteWithLastReference = true; }
    // A holder only its caller references: this one when it has one reference, else a new holder
    // around a new empty vertex buffer of the device (this one keeps its buffer for its other holders).
    static GeometryBuffer* Unshare(GeometryBuffer* holder, GfxDevice& device);

private:
    GfxBuffer* m_Buffer;
    int m_Mode = 0;
    bool m_DeleteWithLastReference = false;
};

struct MeshRenderingData
{
    SharedMeshData* sharedMeshData;
    SharedMeshData* additionalSharedMeshData;
    SharedMeshRenderingData* sharedRenderingData;
    SharedMeshRenderingData* additionalSharedRenderingData;
    int32_t ownerInstanceID;
    GeometryBuffer* deformedVertexBuffer;
    GeometryBuffer* extraStreamBuffer;

    // Takes a reference on each block of the mesh (and of the additional mesh) and on each buffer given.
    void Init(const Mesh& mesh, const Mesh* additional, int32_t ownerInstanceID, GeometryBuffer* deformed = nullptr,
              GeometryBuffer* extraStream = nullptr);
    // Releases every reference, in field order.
    void Release();

    // False (and `out` cleared) when there is nothing to draw: no vertex format or no vertices.
    bool GetMeshBuffers(uint32_t channels, MeshBuffers& out, bool withExtraStream) const;
    // The buffers and the range of one sub-mesh (clamped to the last one); false without buffers or
    // without sub-meshes.
    bool GetMeshBuffersAndRange(uint32_t channels, uint32_t subMesh, MeshBuffers& out, DrawBuffersRange& range,
                                bool withExtraStream) const;
};
static_assert(sizeof(MeshRenderingData) == 56, "a mesh node's payload is 56 bytes");
