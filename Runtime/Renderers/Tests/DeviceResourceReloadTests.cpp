// After a device reset that reloads the graphics resources (the textures flag), a mesh and a texture
// that kept no copy of their data (not readable) are read again from their serialized file and hand
// the device the same bytes as at their first load: the device copies they had were deleted first,
// and nothing else holds their data.
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Tests/RecordingGfxDevice.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFileWriter.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Textures/GraphicsResources.h"
#include "Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Keeps the bytes each buffer and texture was last given, and counts what was deleted.
class UploadKeepingDevice : public RecordingGfxDevice
{
public:
    // The main device is read in the initializer list, before the body installs this one, so the
    // destructor knows what to put back. It also becomes the current thread's device then.
    UploadKeepingDevice() : m_Previous(GetMainGfxDevice())
    {
        SetMainGfxDevice(this);
        SetGfxDeviceForCurrentThread(this);
    }
    ~UploadKeepingDevice() override
    {
        SetGfxDeviceForCurrentThread(m_Previous);
        SetMainGfxDevice(m_Previous);
    }
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags) override
    {
        // The base class still records the call; this override only adds a copy of the bytes,
        // because the caller's memory need not outlive the call.
        RecordingGfxDevice::UpdateBuffer(buffer, usage, mode, size, data, flags);
        // An update without data adds no entry, so the entry count is the number of updates that
        // carried bytes.
        if (data != nullptr)
            buffers.push_back(std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size));
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        ++deletedBuffers;
        RecordingGfxDevice::DeleteBuffer(buffer);
    }
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage, TextureColorSpace colorSpace) override
    {
        RecordingGfxDevice::UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags, usage, colorSpace);
        if (data != nullptr)
            textures.push_back(std::vector<uint8_t>(data, data + dataSize));
    }
    void DeleteTexture(TextureID texture) override
    {
        ++deletedTextures;
        RecordingGfxDevice::DeleteTexture(texture);
    }
    // Resets only what this class gathers; the calls recorded by the base class stay.
    void Clear()
    {
        buffers.clear();
        textures.clear();
        deletedBuffers = deletedTextures = 0;
    }

    // One entry per upload that carried data, in call order and with no link to the buffer or
    // texture it went to. A second upload to the same buffer adds a second entry.
    std::vector<std::vector<uint8_t>> buffers, textures;
    int deletedBuffers = 0, deletedTextures = 0;

private:
    GfxDevice* m_Previous;
};

// Gives the object's serialized bytes by running its own transfer against a writer over memory.
// The result is copied out of the temporary array, so it outlives the writer.
template <class T>
std::vector<uint8_t> Stored(T& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    object.VirtualRedirectTransfer(writer);
    // Finishing comes before the bytes are read below. EXPECT is used because gtest's ASSERT
    // macros need a function that returns void.
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
}  // namespace

TEST(DeviceResourceReload, NonReadableMeshesAndTexturesAreReadAgainFromTheirFile)
{
    // A writable array and not a string literal, since mkstemp replaces the X characters in place.
    char pathPattern[] = "/tmp/qorva-device-reload-XXXXXX";
    const int fd = mkstemp(pathPattern);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed: the file writer opens the path itself later.
    close(fd);
    const std::string path = pathPattern;
    // A quad of four vertices (positions and uvs) and a 4x4 texture of distinct pixels, neither readable.
    std::vector<uint8_t> meshBytes, textureBytes;
    {
        // This device lives only for the block. Uploads made while the source objects are built go
        // to it, and its destructor puts the previous device back before the second one is
        // constructed.
        UploadKeepingDevice device;
        Mesh* mesh = NewObject<Mesh>();
        const Vector3f v[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
        const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        mesh->SetVertices(v, 4);
        mesh->SetUv(0, &uv[0].x, 2, 4);
        const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, true);
        // Cleared before Stored, so that the object is written as non-readable; the checks after
        // loading depend on that.
        mesh->SetIsReadable(false);
        meshBytes = Stored(*mesh);
        // The source object is gone before the file is loaded, so the bytes checked later can't
        // come from it.
        DestroySingleObject(mesh);
        Texture2D* texture = NewObject<Texture2D>();
        texture->Reset();
        texture->SetName("Reloaded");
        ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        std::vector<ColorRGBA32> pixels(16);
        // Each pixel differs and no channel overflows a byte: pixel 0 is (0, 255, 0), pixel 15 is
        // (240, 120, 75).
        for (int i = 0; i < 16; ++i)
            pixels[size_t(i)] = ColorRGBA32(uint8_t(i * 16), uint8_t(255 - i * 9), uint8_t(i * 5), 255);
        texture->SetPixels32(0, 0, 4, 4, pixels.data(), 16, 0);
        texture->SetIsReadable(false);
        textureBytes = Stored(*texture);
        DestroySingleObject(texture);
        SerializedFileWriteOptions options;
        options.typeTrees = false;
        SerializedFileWriter file(options);
        // The ids 1 and 2 given here are the ones used below to find the two objects in the file.
        file.AddObjectData(1, kClassIDMesh, nullptr, meshBytes.data(), meshBytes.size());
        file.AddObjectData(2, kClassIDTexture2D, nullptr, textureBytes.data(), textureBytes.size());
        ASSERT_TRUE(file.WriteFile(path.c_str()));
    }

    // Installed before anything is read from the file, so that the first uploads are recorded too.
    UploadKeepingDevice device;
    // A manager that already exists is used and left in place; only one created here is destroyed
    // at the end.
    const bool ownManager = GetPersistentManagerPtr() == nullptr;
    if (ownManager)
        CreatePersistentManager();
    Mesh* mesh = static_cast<Mesh*>(ReadObjectFromPersistentManager(GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1)));
    Texture2D* texture =
        static_cast<Texture2D*>(ReadObjectFromPersistentManager(GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 2)));
    ASSERT_NE(nullptr, mesh);
    ASSERT_NE(nullptr, texture);
    MeshBuffers buffers;
    // Whatever was uploaded up to this request, by the two reads or by the request itself, counts
    // as the first load.
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, 1u << kShaderChannelVertex));
    // Copies, not references: Clear empties the device's own lists before the reload.
    const std::vector<std::vector<uint8_t>> firstBuffers = device.buffers, firstTextures = device.textures;
    ASSERT_EQ(2u, firstBuffers.size()) << "the vertices and the indices";
    ASSERT_EQ(1u, firstTextures.size());
    // With no data left in the objects, the second upload has to get its bytes from somewhere
    // else, which is what makes the later comparison meaningful.
    EXPECT_FALSE(mesh->HasVertexData()) << "a non-readable mesh keeps no vertices once they are on the device";
    EXPECT_EQ(nullptr, texture->GetSharedData()) << "a non-readable texture keeps no pixels once they are on the device";

    // The reset's reload: each object's device copy goes, and the same bytes come back from the file.
    device.Clear();
    // The lists were emptied just before; otherwise the first load's entries would still be there,
    // and the comparisons would see both loads together.
    ReloadGraphicsResources(kReloadTextures);
    // The same channel mask as at the first load, so that both uploads answer the same request.
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, 1u << kShaderChannelVertex));
    // Lower bounds, one vertex and one index buffer, so further deletions during the reload don't
    // fail the test.
    EXPECT_GE(device.deletedBuffers, 2) << "the mesh's buffers were deleted";
    EXPECT_GE(device.deletedTextures, 1) << "the texture was deleted";
    // A multiset ignores the upload order but still counts duplicates: {vertices, indices} equals
    // {indices, vertices}, while an extra upload of the vertices would fail.
    EXPECT_EQ(std::multiset<std::vector<uint8_t>>(firstBuffers.begin(), firstBuffers.end()),
              std::multiset<std::vector<uint8_t>>(device.buffers.begin(), device.buffers.end()))
        << "the mesh read again gives the device its vertices and indices";
    EXPECT_EQ(firstTextures, device.textures) << "the texture read again gives the device its pixels";
    EXPECT_FALSE(mesh->HasVertexData());
    EXPECT_EQ(nullptr, texture->GetSharedData());

    // Both objects go while the device that holds their copies and the manager they were read
    // through still exist.
    DestroySingleObject(mesh);
    DestroySingleObject(texture);
    if (ownManager)
        DestroyPersistentManager();
    std::remove(path.c_str());
}
