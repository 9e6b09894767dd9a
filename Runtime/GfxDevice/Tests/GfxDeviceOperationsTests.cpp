// The operation list and what is generated from it: ids and names, the interface's defaults, the
// null defaults and the recording device.
#include <gtest/gtest.h>

#include "GfxDevice/GenericDynamicVBO.h"
#include "Foundation/Memory/MemoryManager.h"

#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "RecordingGfxDevice.h"

#include <set>
#include <string>

TEST(GfxDeviceOperations, ListHasTheInterfaceOperationsInSlotOrderThenTheThreadableExtension)
{
    // The upper bound 221 is the 219 interface operations plus two that follow them,
    // OnDeviceCreated at 219 and SetShadersThreadable at 220.
    EXPECT_EQ(219, kGfxOpCount);  // plus the destructor: 220
    EXPECT_EQ(221, kGfxOpCountWithThreadable);
    struct Case
    {
        GfxDeviceOperation op;
        const char* name;
    };
    const Case cases[] = {{kGfxOp_InvalidateState, "InvalidateState"},
                          {kGfxOp_Clear, "Clear"},
                          {kGfxOp_SetWorldMatrixAndType, "SetWorldMatrixAndType"},
                          {kGfxOp_DrawBuffers, "DrawBuffers"},
                          {kGfxOp_SetRenderTargets, "SetRenderTargets"},
                          {kGfxOp_CreateTextureID, "CreateTextureID"},
                          {kGfxOp_PresentFrame, "PresentFrame"},
                          {kGfxOp_CreateDynamicVBO, "CreateDynamicVBO"},
                          {kGfxOp_OnDeviceCreated, "OnDeviceCreated"},
                          {kGfxOp_SetShadersThreadable, "SetShadersThreadable"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetGfxDeviceOperationName(c.op));
    // These three checks pin both ends of the interface range: ids run from 0 to 218, and 219 is
    // the first id past it. An operation inserted in the wrong place shifts one of them.
    EXPECT_EQ(0, kGfxOp_InvalidateState);
    EXPECT_EQ(kGfxOpCount - 1, kGfxOp_CreateDynamicVBO);
    EXPECT_EQ(kGfxOpCount, kGfxOp_OnDeviceCreated);

    // A set drops duplicates, so its size reaches 221 only if no two ids share a name.
    std::set<std::string> names;
    for (int op = 0; op < kGfxOpCountWithThreadable; ++op)
        names.insert(GetGfxDeviceOperationName(static_cast<GfxDeviceOperation>(op)));
    EXPECT_EQ(size_t(kGfxOpCountWithThreadable), names.size()) << "every operation has its own name";
    // The count itself is the first id past the list and must give an empty text, not a null
    // pointer.
    EXPECT_STREQ("", GetGfxDeviceOperationName(kGfxOpCountWithThreadable));
}

TEST(GfxDeviceOperations, NullDefaultsAnswerNothingFalseZeroOrNull)
{
    GfxDeviceNullDefaults device;
    EXPECT_FALSE(device.GetSRGBWrite());
    EXPECT_FALSE(device.IsThreaded());
    EXPECT_FALSE(device.IsValidState());
    EXPECT_EQ(nullptr, device.CreateBlendState(GfxBlendState()));
    EXPECT_EQ(RectInt(), device.GetViewport());
    EXPECT_EQ(nullptr, device.GetActiveRenderColorSurface(0).object);
    EXPECT_EQ(0, device.GetActiveRenderTargetCount());
    // The base's own defaults stay: the default factory makes a generic dynamic vertex buffer
    // with one device buffer per chunk (mode 1) and no minimum size.
    DynamicVBO* vbo = device.CreateDynamicVBO();
    GenericDynamicVBO* generic = dynamic_cast<GenericDynamicVBO*>(vbo);
    // The cast gives null for another kind of buffer, so the test has to stop here before the
    // pointer is used.
    ASSERT_NE(nullptr, generic);
    EXPECT_EQ(1, generic->GetBufferMode());
    // The factory's result belongs to the caller, who deletes it through the base pointer under
    // the device memory label.
    QORVA_DELETE(vbo, kMemGfxDevice);
    EXPECT_EQ(2, device.GetDefaultHDRRTFormat());
    EXPECT_EQ(1, device.GetBackBufferCount());
    EXPECT_TRUE(device.HandleInvalidState());
    EXPECT_EQ(nullptr, device.CreateIndexBuffer());
    EXPECT_EQ(nullptr, device.BeginBufferWrite(nullptr, 0, 0));
    // A 64 by 64 texture is asked for, yet the default reports tiles of 1 by 1, so a division by
    // the tile size stays defined.
    const SparseTextureInfo tiles = device.CreateSparseTexture(1, 64, 64, 4, 1, 0);
    EXPECT_EQ(1, tiles.tileWidth);
    EXPECT_EQ(1, tiles.tileHeight);
}

TEST(GfxDeviceOperations, RecordingDeviceLogsEveryCallWithItsArguments)
{
    RecordingGfxDevice device;
    // Only the address matters: a non-null pointer is logged as a number such as @1, which keeps
    // the expected text the same from run to run.
    int marker = 0;
    device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    device.DrawProcedural(kPrimitiveLines, 6, 2);
    device.SetTextureName(7, "albedo");
    device.SetActiveContext(&marker);
    device.SetActiveContext(nullptr);
    device.SetViewport(RectInt(1, 2, 3, 4));
    device.SetWireframe(true);
    device.SetGlobalDepthBias(0.5f, -2.0f);
    device.BeginFrame();
    device.OnDeviceCreated(false);

    // Arguments are logged in a fixed short form: flags and enums as numbers, 1.0f as 1, booleans
    // as words, strings in quotes. The two clear flags combine to 3.
    const std::vector<std::string> expected = {
        "Clear(3, (0.25,0.5,1,1), 1, 0)",
        "DrawProcedural(3, 6, 2)",
        "SetTextureName(7, \"albedo\")",
        "SetActiveContext(@1)",
        "SetActiveContext(null)",
        "SetViewport((1,2,3,4))",
        "SetWireframe(true)",
        "SetGlobalDepthBias(0.5, -2)",
        "BeginFrame()",
        "OnDeviceCreated(false)"};
    // Comparing the whole list also catches a missing, extra or reordered call.
    EXPECT_EQ(expected, device.CallTexts());
    EXPECT_EQ(kGfxOp_Clear, device.Calls()[0].op);
    EXPECT_EQ(kGfxOp_OnDeviceCreated, device.Calls().back().op);
}

TEST(GfxDeviceOperations, RecordingDeviceHandsOutRealBuffersAndWriteMemory)
{
    RecordingGfxDevice device;
    GfxBuffer* vertices = device.CreateVertexBuffer();
    GfxBuffer* indices = device.CreateIndexBuffer();
    ASSERT_NE(nullptr, vertices);
    ASSERT_NE(nullptr, indices);
    EXPECT_EQ(kGfxBufferVertex, vertices->kind);
    EXPECT_EQ(kGfxBufferIndex, indices->kind);

    device.UpdateBuffer(vertices, 1, 0, 256, nullptr, 0);
    // Offset 0 with size 0 asks for the whole buffer, which the update above made 256 bytes long.
    uint8_t* whole = static_cast<uint8_t*>(device.BeginBufferWrite(vertices, 0, 0));
    ASSERT_NE(nullptr, whole);
    for (int i = 0; i < 256; ++i)
        whole[i] = static_cast<uint8_t>(i);  // the whole buffer is writable
    device.EndBufferWrite(vertices, 256);
    // This buffer had no update to size it, yet a 12-byte range at offset 16 must still be
    // writable. Index 11 is the last byte of that range.
    uint8_t* range = static_cast<uint8_t*>(device.BeginBufferWrite(indices, 16, 12));
    ASSERT_NE(nullptr, range);
    range[11] = 0xab;

    // The filtered log keeps call order, and each pointer has its own number: vertices is @1,
    // indices @2.
    const std::vector<std::string> writes = device.CallsOf(kGfxOp_BeginBufferWrite);
    ASSERT_EQ(2u, writes.size());
    EXPECT_EQ("BeginBufferWrite(@1, 0, 0)", writes[0]);
    EXPECT_EQ("BeginBufferWrite(@2, 16, 12)", writes[1]);
    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
    EXPECT_EQ(2u, device.CallsOf(kGfxOp_DeleteBuffer).size());
}

TEST(GfxDeviceOperations, RecordingDeviceMatrixQueriesAnswerTheLastMatrixSet)
{
    RecordingGfxDevice device;
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 3) = 5.0f;
    device.SetWorldMatrix(m);
    EXPECT_EQ(5.0f, device.GetWorldMatrix().Get(0, 3));
    // Only the world matrix was set, but the projection query gives the same value because the
    // queries share the last matrix.
    EXPECT_EQ(5.0f, device.GetProjectionMatrix().Get(0, 3));
    // The matrix is logged column by column: row 0, column 3 lands at index 3 * 4 + 0 = 12, where
    // the 5 stands.
    EXPECT_EQ("SetWorldMatrix([1 0 0 0 0 1 0 0 0 0 1 0 5 0 0 1])", device.CallTexts()[0]);
}
