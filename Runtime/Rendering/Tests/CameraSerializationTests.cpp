// The camera's stored fields against bytes written independently by
// Tests/Data/make_camera_golden.py: both streamed byte orders, the writer, the type tree, and the
// field-by-name reader's conversions.
#include "RenderingTestSupport.h"

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace
{
dynamic_array<uint8_t> Golden(const char* name)
{
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Rendering/Tests/Data/" + name, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(data.empty()) << name;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.begin(), data.end());
    return bytes;
}

std::vector<uint8_t> Plain(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

dynamic_array<uint8_t> WriteCamera(Camera& camera)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    camera.VirtualRedirectTransfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return bytes;
}

template<class Reader>
size_t ReadCamera(const dynamic_array<uint8_t>& bytes, Camera& camera)
{
    MemoryStreamReader provider(bytes);
    Reader reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    camera.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().EndRead();
}

size_t SafeReadCamera(const char* treeName, const dynamic_array<uint8_t>& data, Camera& camera)
{
    const dynamic_array<uint8_t> treeBytes = Golden(treeName);
    TypeTree tree;
    const uint8_t* cursor = treeBytes.data();
    EXPECT_TRUE(tree.ReadStored(cursor, treeBytes.data() + treeBytes.size(), 9, false));
    MemoryStreamReader provider(data);
    SafeBinaryRead reader;
    reader.SetAllowNameConversions(&GetGlobalAllowNameConversions());
    reader.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
    camera.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().EndRead();
}

// The values the script encodes.
void ExpectGoldenFields(Camera& camera, uint32_t mask = 0x00FF0F2Fu, bool orthographic = true, float convergence = 12.0f)
{
    EXPECT_EQ(Camera::kSolidColor, camera.GetClearFlags());
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), camera.GetBackgroundColor());
    EXPECT_EQ(Rectf(0.125f, 0.25f, 0.5f, 0.75f), camera.GetNormalizedViewportRect());
    EXPECT_EQ(0.5f, camera.GetNear());
    EXPECT_EQ(250.0f, camera.GetFar());
    EXPECT_EQ(45.0f, camera.GetFov());
    EXPECT_EQ(orthographic, camera.GetOrthographic());
    EXPECT_EQ(7.5f, camera.GetOrthographicSize());
    EXPECT_EQ(-2.0f, camera.GetDepth());
    EXPECT_EQ(mask, camera.GetCullingMask());
    EXPECT_EQ(3, camera.GetRenderingPath());
    EXPECT_EQ(0, camera.GetTargetTexturePPtr().GetInstanceID());
    EXPECT_EQ(1, camera.GetTargetDisplay());
    EXPECT_EQ(2, camera.GetStereoTargetEye());
    EXPECT_TRUE(camera.GetHDR());
    EXPECT_FALSE(camera.GetUseOcclusionCulling());
    EXPECT_EQ(convergence, camera.GetStereoConvergence());
    EXPECT_EQ(0.5f, camera.GetStereoSeparation());
    EXPECT_TRUE(camera.GetStereoMirrorMode());
}

// A camera outside any game object: only its stored fields matter here.
struct LooseCamera
{
    Camera* camera;
    LooseCamera()
    {
        camera = NewObject<Camera>();
        camera->Reset();
    }
    ~LooseCamera() { DestroySingleObject(camera); }
};
}  // namespace

TEST(CameraSerialization, TypeTreeEqualsTheIndependentEncoding)
{
    LooseCamera loose;
    TypeTree tree;
    GenerateTypeTree(*loose.camera, tree, 0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    tree.WriteStored(stored, 9, false);
    const bool equal = Plain(Golden("camera_typetree.bin")) == Plain(stored);
    EXPECT_TRUE(equal);
    if (!equal)
    {
        // Kept for comparison with the script's tree (its dump option reads both).
        std::ofstream out(std::string(QORVA_BINARY_DIR) + "/camera_typetree_actual.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(stored.data()), (std::streamsize)stored.size());
    }
}

TEST(CameraSerialization, StreamedReadersTakeBothByteOrdersAndTheWriterGivesTheBytesBack)
{
    const dynamic_array<uint8_t> little = Golden("camera_le.bin");
    {
        LooseCamera loose;
        EXPECT_EQ(little.size(), ReadCamera<StreamedBinaryRead<false> >(little, *loose.camera));
        ExpectGoldenFields(*loose.camera);
        EXPECT_EQ(Plain(little), Plain(WriteCamera(*loose.camera)));
    }
    {
        const dynamic_array<uint8_t> big = Golden("camera_be.bin");
        LooseCamera loose;
        EXPECT_EQ(big.size(), ReadCamera<StreamedBinaryRead<true> >(big, *loose.camera));
        ExpectGoldenFields(*loose.camera);
        EXPECT_EQ(Plain(little), Plain(WriteCamera(*loose.camera)));
    }
}

TEST(CameraSerialization, TypeTreeReaderConvertsOldMasksAndNamesAndKeepsMissingFields)
{
    const dynamic_array<uint8_t> little = Golden("camera_le.bin");
    {
        LooseCamera loose;
        SafeReadCamera("camera_typetree.bin", little, *loose.camera);
        ExpectGoldenFields(*loose.camera);
    }
    {
        // Version 1 kept 16 layers: bit 5 set means "everything", so bits 16..31 join.
        LooseCamera loose;
        SafeReadCamera("camera_mask_v1_typetree.bin", little, *loose.camera);
        ExpectGoldenFields(*loose.camera, 0xFFFF0F2Fu);
    }
    {
        // With bit 5 clear the old mask is taken as it is.
        LooseCamera loose;
        SafeReadCamera("camera_mask_v1_typetree.bin", Golden("camera_mask_bit5_clear_le.bin"), *loose.camera);
        ExpectGoldenFields(*loose.camera, 0x00FF0F0Fu);
    }
    {
        LooseCamera loose;
        loose.camera->SetOrthographic(false);
        SafeReadCamera("camera_oldname_typetree.bin", little, *loose.camera);
        ExpectGoldenFields(*loose.camera);
    }
    {
        LooseCamera loose;
        SafeReadCamera("camera_missing_typetree.bin", Golden("camera_missing_le.bin"), *loose.camera);
        ExpectGoldenFields(*loose.camera, 0x00FF0F2Fu, true, 10.0f);
    }
}
