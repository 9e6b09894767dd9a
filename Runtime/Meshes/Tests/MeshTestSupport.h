#pragma once
// Helpers of the mesh tests: a capture of the log, a recording device installed as the main device
// that keeps the bytes of every buffer upload, and small meshes.

#include "Foundation/Tests/LogListenerCapture.h"
#include "GfxDevice/Tests/RecordingGfxDevice.h"
#include "Meshes/Mesh.h"

#include <map>
#include <string>
#include <vector>

using MeshLogCapture = LogListenerCapture;

// Installed as the main and current device while alive.
class MeshRecordingDevice : public RecordingGfxDevice
{
public:
    MeshRecordingDevice();
    ~MeshRecordingDevice() override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;

    std::map<GfxBuffer*, std::vector<uint8_t> > m_Uploads;
    int m_UpdateCount = 0;

private:
    GfxDevice* m_PreviousMain;
};

Mesh* NewMesh();
void DestroyMesh(Mesh* mesh);
// Serialized bytes of the mesh in the native byte order.
std::vector<uint8_t> WriteMesh(Mesh& mesh, uint32_t flags = 0);
// Reads bytes in the native order (swapped = false) or the other order.
void ReadMesh(Mesh& mesh, const std::vector<uint8_t>& bytes, bool swapped = false, uint32_t flags = 0);
// Reads through the stored type tree of the mesh class, as files with another layout are read.
void ReadMeshSafe(Mesh& mesh, const std::vector<uint8_t>& bytes, uint32_t flags = 0);
