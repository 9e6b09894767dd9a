/*
 * Lets mesh tests see what reaches the graphics device and moves meshes to and from plain byte
 * vectors. The device installs itself on construction and hands over to the saved one on
 * destruction, and a buffer update goes through the recording base before its bytes are kept. The
 * read functions feed a byte vector through a memory reader into the mesh's own transfer code and
 * differ in the reader type they use.
 */
#include "MeshTestSupport.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ObjectMemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

// The old main device must be read before the body replaces it, or the destructor would restore
// this object.
MeshRecordingDevice::MeshRecordingDevice() : m_PreviousMain(GetMainGfxDevice())
{
    SetMainGfxDevice(this);
    SetGfxDeviceForCurrentThread(this);
}

MeshRecordingDevice::~MeshRecordingDevice()
{
    // The thread gets the saved main device, whatever its own current device was before
    // construction.
    SetGfxDeviceForCurrentThread(m_PreviousMain);
    SetMainGfxDevice(m_PreviousMain);
}

void MeshRecordingDevice::UpdateBuffer(GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags)
{
    RecordingGfxDevice::UpdateBuffer(buffer, usage, mode, size, data, flags);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // assign replaces the older bytes, so a buffer keeps just its last upload; data must hold size
    // readable bytes.
    m_Uploads[buffer].assign(bytes, bytes + size);
    ++m_UpdateCount;
}

void MeshRecordingDevice::DeleteBuffer(GfxBuffer* buffer)
{
    m_Uploads.erase(buffer);
    RecordingGfxDevice::DeleteBuffer(buffer);
}

Mesh* NewMesh() { return NewObject<Mesh>(); }

void DestroyMesh(Mesh* mesh) { DestroySingleObject(mesh); }

std::vector<uint8_t> WriteMesh(Mesh& mesh, uint32_t flags)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(mesh, bytes, flags);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadMesh(Mesh& mesh, const std::vector<uint8_t>& bytes, bool swapped, uint32_t flags)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryStreamReader provider(data);
    if (swapped)
    {
        // Byte swapping is a template argument, so the runtime flag has to choose between two
        // reader types.
        StreamedBinaryRead<true> transfer;
        transfer.Init(flags).BeginRead(&provider, 0, data.size());
        mesh.VirtualRedirectTransfer(transfer);
        transfer.GetCachedReader().EndRead();
    }
    else
    {
        StreamedBinaryRead<false> transfer;
        transfer.Init(flags).BeginRead(&provider, 0, data.size());
        mesh.VirtualRedirectTransfer(transfer);
        transfer.GetCachedReader().EndRead();
    }
}

void ReadMeshSafe(Mesh& mesh, const std::vector<uint8_t>& bytes, uint32_t flags)
{
    TypeTree tree;
    // The tree is built from the mesh itself, so it describes the class as it is now, and the
    // bytes must have that layout.
    GenerateTypeTree(mesh, tree, 0);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryStreamReader provider(data);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, data.size(), flags, kMemTempAlloc).BeginRead(&provider, 0, data.size());
    mesh.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().EndRead();
}
