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
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace
{
// Stored camera bytes are loaded through the streamed readers and the reader guided by a type
// tree, and every load is checked against one shared list of expected field values. The streamed
// cases also write the camera back and compare bytes, and a separate test compares the generated
// type tree with a stored one. Each case uses a new camera that has been reset, so a field the
// data does not supply shows the value it had before the read.
dynamic_array<uint8_t> Golden(const char* name) { return storedobject::ReadGolden("Runtime/Rendering/Tests/Data/", name); }

// Turns the engine array into a standard vector, so that == compares contents and the test library
// can print them.
std::vector<uint8_t> Plain(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

dynamic_array<uint8_t> WriteCamera(Camera& camera) { return storedobject::WriteStreamed(camera); }

// The returned count is compared with the file's size, so a reader that stops early or runs past
// the end is noticed even if the fields look right.
template<class Reader>
size_t ReadCamera(const dynamic_array<uint8_t>& bytes, Camera& camera)
{
    return storedobject::ReadStreamed<Reader>(bytes, camera);
}

// Tree and data are passed separately because the tree alone decides how the bytes are
// interpreted: the same little-endian data is read below under the current tree, a version 1 mask
// and an old field name.
size_t SafeReadCamera(const char* treeName, const dynamic_array<uint8_t>& data, Camera& camera)
{
    const dynamic_array<uint8_t> treeBytes = Golden(treeName);
    return storedobject::ReadWithStoredTree(treeBytes, data, camera);
}

// The values the script encodes.
void ExpectGoldenFields(Camera& camera, uint32_t mask = 0x00FF0F2Fu, bool orthographic = true, float convergence = 12.0f)
{
    // Only the mask, the orthographic flag and the convergence vary between cases, hence the
    // parameters; everything else must come out the same whichever reader ran.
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
    // Instance ID 0 means that no target texture is set.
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
        // Must come before any read: fields missing from the data keep what the camera holds at
        // that point.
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
    // Compared into a bool first, because the result also decides whether the actual tree is
    // written to disk.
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
        // Still compared with the little-endian file: the writer's byte order does not depend on
        // the order the camera was read from.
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
        // The stored mask is 0x00FF0F2F, and its low byte 0x2F has bit 5 (0x20) set. Joining
        // 0xFFFF0000 gives 0xFFFF0F2F.
        SafeReadCamera("camera_mask_v1_typetree.bin", little, *loose.camera);
        ExpectGoldenFields(*loose.camera, 0xFFFF0F2Fu);
    }
    {
        // With bit 5 clear the old mask is taken as it is.
        LooseCamera loose;
        // Here the low byte is 0x0F, without 0x20, so 0x00FF0F0F comes through unchanged and bits
        // 24 to 31 stay clear.
        SafeReadCamera("camera_mask_v1_typetree.bin", Golden("camera_mask_bit5_clear_le.bin"), *loose.camera);
        ExpectGoldenFields(*loose.camera, 0x00FF0F0Fu);
    }
    {
        LooseCamera loose;
        // Set to the opposite of the expected value, so the true checked below can only come from
        // the data and not from a field the reader skipped.
        loose.camera->SetOrthographic(false);
        SafeReadCamera("camera_oldname_typetree.bin", little, *loose.camera);
        ExpectGoldenFields(*loose.camera);
    }
    {
        LooseCamera loose;
        // The convergence is expected to be 10, the camera's value before the read, and not the 12
        // of the full file. The other fields must still arrive, so a gap must not shift what
        // follows it.
        SafeReadCamera("camera_missing_typetree.bin", Golden("camera_missing_le.bin"), *loose.camera);
        ExpectGoldenFields(*loose.camera, 0x00FF0F2Fu, true, 10.0f);
    }
}
