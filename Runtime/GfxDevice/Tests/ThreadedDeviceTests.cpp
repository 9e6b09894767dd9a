// The threaded device: one script of device calls reaches the real device the same way whether it
// is called directly, through a non-threaded client or through a threaded client.
#include <gtest/gtest.h>

#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/ComputeProgramLayout.h"
#include "GfxDevice/DynamicBatching.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/Threaded/GfxCommandPolicy.h"
#include "GfxDevice/Threaded/GfxDisplayList.h"
#include "GfxDevice/Threaded/GfxGeneratedCommands.h"
#include "TestDevices.h"
#include "ThreadedDeviceTestSupport.h"

#include <cstring>
#include <numeric>

namespace
{
// The first line where two logs part, for a readable failure.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // Runs to the end of the longer log, so a log that merely stops early still differs: with 3
    // and 4 equal-so-far lines, index 3 gives "<end>" against the extra call. An empty result
    // means the logs are equal.
    for (size_t i = 0; i < a.size() || i < b.size(); ++i)
    {
        const std::string left = i < a.size() ? a[i] : "<end>";
        const std::string right = i < b.size() ? b[i] : "<end>";
        if (left != right)
            return "line " + std::to_string(i) + ": " + left + " | " + right;
    }
    return "";
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    // i * 7 repeats after 256 bytes, so i >> 12 adds one more for each 4096-byte block. With seed
    // 17, byte 0 is 17 and byte 4096 is 17 + 28672 + 1, which is 18 modulo 256. Blocks that arrive
    // swapped or twice therefore change the data.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 12));
    return bytes;
}

// Sixteen different elements, base to base + 15, so a transposed or partly copied matrix shows up
// in the log. The script's bases lie far enough apart (1, 20, 40) that its world, view and
// projection matrices share no value.
Matrix4x4f MatrixWith(float base)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = base + i;
    return m;
}

// The largest upload that still travels inline: 4194304 bytes, as the expected log texts below
// spell out. One byte more takes the streamed form.
const uint32_t kHalfRing = kGfxMainStreamSize / 2;

// A frame's worth of device calls touching every kind of command the client writes by hand:
// state objects, buffers with data, draws, render surfaces, uploads on both sides of the
// inline/streamed boundary (which also wraps the ring), the dynamic vertex buffer, skinning,
// compute, presents.
void RunScript(GfxDevice& d)
{
    d.BeginFrame();
    d.SetViewport(RectInt(1, 2, 300, 200));
    d.SetScissorRect(RectInt(3, 4, 50, 60));
    d.DisableScissor();
    d.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 7);
    d.SetWorldMatrix(MatrixWith(1));
    d.SetViewMatrix(MatrixWith(20));
    d.SetProjectionMatrix(MatrixWith(40));
    d.SetInvertProjectionMatrix(true);
    d.SetUserBackfaceMode(true);
    d.SetForceCullMode(2);
    d.SetSRGBWrite(true);
    d.SetWireframe(true);
    d.SetGlobalDepthBias(0.5f, 2.0f);

    // State objects are set through the pointer that Create returns. For a client that is its own
    // record, so the log also shows whether the worker turns it into the real device's object.
    GfxBlendState blend;
    blend.srcBlend = 5;
    d.SetBlendState(d.CreateBlendState(blend));
    GfxDepthState depth;
    depth.depthFunc = 2;
    d.SetDepthState(d.CreateDepthState(depth));
    GfxStencilState stencil;
    stencil.stencilEnable = true;
    d.SetStencilState(d.CreateStencilState(stencil), 9);
    GfxRasterState raster;
    raster.cullMode = 1;
    d.SetRasterState(d.CreateRasterState(raster));

    const GfxTextureParam textures[2] = {{0, 0, 11}, {1, -1, 12}};
    d.SetTextures(kShaderFragment, 2, textures);
    d.SetTextureParams(11, kTexDim2D, 1, 0, 1, 4, true, 0.0f, 0, 2);
    ShaderPropertySheet sheet;
    sheet.SetFloat(3, 1.5f);
    const float vector[4] = {1, 2, 3, 4};
    sheet.SetVector(4, vector);
    sheet.SetTexture(5, 11, kTexDim2D);
    // The same sheet goes through both entry points, so the copied and the shared form must each
    // deliver the float, the vector and the texture.
    d.SetShaderPropertiesCopied(sheet);
    d.SetShaderPropertiesShared(sheet);
    const std::vector<uint8_t> constants = Pattern(48, 3);
    d.UpdateConstantBuffer(4, 48, constants.data());
    // Creation without and with initial contents: the null has to reach the device as null, and
    // the 48 bytes have to travel with the command.
    d.CreateConstantBuffer(6, 32, nullptr);
    d.CreateConstantBuffer(7, 48, constants.data());
    const RectInt eyes[2] = {RectInt(0, 0, 10, 10), RectInt(10, 0, 10, 10)};
    d.SetStereoScissorRects(eyes);

    GfxBuffer* vertices = d.CreateVertexBuffer();
    GfxBuffer* indices = d.CreateIndexBuffer();
    const std::vector<uint8_t> vertexData = Pattern(96, 1);
    d.UpdateBuffer(vertices, 0, 1, vertexData.size(), vertexData.data(), 0);
    // Null data gives the index buffer its 64 bytes of size without contents. The mapped write
    // that follows supplies them.
    d.UpdateBuffer(indices, 0, 1, 64, nullptr, 0);
    uint8_t* mapped = static_cast<uint8_t*>(d.BeginBufferWrite(indices, 0, 64));
    // A fatal assertion leaves RunScript but not the test that called it, so the caller still
    // syncs and compares whatever was logged up to this point.
    ASSERT_NE(nullptr, mapped);
    for (int i = 0; i < 64; ++i)
        mapped[i] = static_cast<uint8_t>(i * 3);
    // The count passed here is what was written through the mapped pointer. The pointer belongs to
    // this Begin/End pair and is not used after it.
    d.EndBufferWrite(indices, 64);
    VertexChannelsLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
    const VertexStreamSource streams[1] = {{vertices, 12}};
    const DrawBuffersRange ranges[2] = {{kPrimitiveTriangles, 0, 6, 0, 0, 8, 0}, {kPrimitiveTriangles, 12, 3, 0, 0, 8, 2}};
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    d.DrawBuffers(indices, streams, 1, ranges, 2, declaration, channels);

    RenderSurfaceHandle color = d.CreateRenderColorSurface(21, 64, 32, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depthSurface = d.CreateRenderDepthSurface(22, 64, 32, 1, kTexDim2D, 2, 0);
    d.SetRenderTargetsFromSurfaces(1, &color.object, depthSurface.object, 0, -1, 0, 0);
    d.DiscardContents(color);
    d.ResolveColorSurface(color, color);
    // The targets are passed as an array of surface pointers, so the back buffer's pointer needs a
    // variable whose address can be taken. Binding the back buffer first means the two surfaces
    // destroyed next are no longer the current targets.
    RenderSurfaceBase* backBuffer = d.GetBackBufferColorSurface().object;
    d.SetRenderTargetsFromSurfaces(1, &backBuffer, d.GetBackBufferDepthSurface().object, 0, -1, 0, 0);
    d.DestroyRenderSurface(color);
    d.DestroyRenderSurface(depthSurface);

    // Uploads: small, exactly half the ring (inline), one byte more (streamed), by pointer.
    const std::vector<uint8_t> small = Pattern(256, 9);
    d.UploadTexture2D(31, kTexDim2D, small.data(), int(small.size()), 8, 8, 4, 1, 0, 0, 0);
    const std::vector<uint8_t> half = Pattern(kHalfRing, 17);
    // 1024 x 1024 at 4 bytes is 4194304, exactly kHalfRing, so this image fills the inline limit
    // without passing it.
    d.UploadTexture2D(32, kTexDim2D, half.data(), int(half.size()), 1024, 1024, 4, 1, 0, 0, 0);
    const std::vector<uint8_t> large = Pattern(kHalfRing + 1, 23);
    d.UploadTexture2D(33, kTexDim2D, large.data(), int(large.size()), 1024, 1025, 4, 1, 0, 0, 0);
    // Same texture size and bytes as the first upload; the 1 after the mip count is what selects
    // the by-pointer form.
    d.UploadTexture2D(34, kTexDim2D, small.data(), int(small.size()), 8, 8, 4, 1, 1, 0, 0);
    d.UploadTextureSubData2D(31, small.data(), 64, 0, 1, 1, 4, 4, 4, 0);
    d.UploadTextureCube(35, small.data(), 256, 32, 4, 4, 1, 0, 0);
    d.UploadTexture3D(36, small.data(), 256, 4, 4, 4, 4, 1, 0);
    d.UploadTexture2DArray(37, small.data(), 256, 128, 4, 4, 2, 4, 1, 0, 0);
    d.CopyTexture(31, 36);
    d.DeleteTexture(36);

    d.ImmediateBegin(kPrimitiveQuads, nullptr);
    d.ImmediateColor(1, 0, 0, 1);
    d.ImmediateTexCoord(0.5f, 0.25f, 0);
    d.ImmediateVertex(0, 0, 0);
    d.ImmediateVertex(1, 0, 0);
    d.ImmediateEnd();

    DynamicVBO& vbo = d.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // The sizes below follow from this request: 4 vertices of 16 bytes are the 64 bytes copied,
    // and 6 indices of 16 bits are the 12 bytes of chunkIndices. The chunk is filled before
    // ReleaseChunk, which takes the counts really used, and drawn after it.
    ASSERT_TRUE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, &chunk));
    const std::vector<uint8_t> chunkBytes = Pattern(64, 5);
    std::memcpy(chunk.vertexPointer, chunkBytes.data(), 64);
    const uint16_t chunkIndices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(chunk.indexPointer, chunkIndices, sizeof(chunkIndices));
    vbo.ReleaseChunk(chunk, 4, 6);
    vbo.DrawChunk(chunk, channels, 1, declaration, nullptr, 0);
    d.BeginDynamicVBOFrame(3);

    GPUSkinningInfo* skin = d.CreateGPUSkinningInfo();
    const Matrix4x4f poses[2] = {MatrixWith(2), MatrixWith(3)};
    d.UpdateSkinBonePoses(skin, 2, poses);
    d.DeleteGPUSkinningInfo(skin);

    d.CreateComputeBuffer(41, 16, 4, 0);
    d.SetComputeBufferData(41, small.data(), 64);
    d.DestroyComputeBuffer(41);
    // A kernel's loose value (a GL program's uniform): its bytes cross the boundary with it.
    ComputeProgramHandle program = d.CreateComputeProgram(small.data(), 32);
    // The shape must agree with the byte count passed along: 2 array elements x 1 row x 4 columns
    // x 4 bytes make the 32 bytes of looseValues.
    ComputeShaderParameter loose;
    loose.location = 3;
    loose.arraySize = 2;
    loose.rowCount = 1;
    loose.colCount = 4;
    const std::vector<uint8_t> looseValues = Pattern(32, 11);
    d.SetComputeProgramUniform(program, loose, looseValues.size(), looseValues.data());
    d.DestroyComputeProgram(program);
    d.IssuePluginEvent(77);

    // The buffers go last because the draw above refers to them; deleting through the client
    // checks that the worker maps its record back to the real buffer once more.
    d.DeleteBuffer(vertices);
    d.DeleteBuffer(indices);
    d.EndFrame();
    d.PresentFrame();
    d.FinishRendering();
}
}  // namespace

TEST(ThreadedDevice, OneScriptGivesTheSameCallsDirectlyAndThroughBothClients)
{
    // Indexed by DeviceMode, whose values run from 0 to 2 in the order of the loop.
    std::vector<std::string> logs[3];
    for (DeviceMode mode : {kModeDirect, kModeNonThreaded, kModeThreaded})
    {
        DeviceUnderTest<> device(mode);
        RunScript(*device);
        // The worker replays on its own thread, so reading the log before this wait would race
        // with it and could miss the tail of the script.
        device.Sync();
        logs[mode] = device.Log();
        if (mode == kModeThreaded)
        {
            // The two big uploads alone come to 4194304 + 4194305 = 8388609 bytes, one more than
            // the whole ring, so the writer has to start a second lap. Smaller uploads would leave
            // the wrap untested.
            EXPECT_GT(device.Client()->GetMainStream()->GetWriteLapBase(), 0u) << "the uploads wrapped the ring";
        }
    }
    // Three logs that are empty or cut short could still be equal; the minimum length keeps the
    // comparisons below from passing on nothing.
    ASSERT_GT(logs[kModeDirect].size(), 60u);
    EXPECT_EQ("", FirstDifference(logs[kModeDirect], logs[kModeNonThreaded]));
    EXPECT_EQ("", FirstDifference(logs[kModeDirect], logs[kModeThreaded]));

    // The script's data reached the device intact on both sides of the boundary.
    const std::string half = Pattern(kHalfRing, 17).empty() ? "" : "UploadTexture2D(32, 2, data[4194304:";
    const std::string large = "UploadTexture2D(33, 2, data[4194305:";
    // rfind with position 0 matches at the start of a line alone, so each line adds 1 if it begins
    // with one of the two texts. The total of 2 stands for one inline and one streamed upload.
    int found = 0;
    for (const std::string& line : logs[kModeThreaded])
        found += line.rfind(half, 0) == 0 || line.rfind(large, 0) == 0;
    EXPECT_EQ(2, found);
}

namespace
{
// Takes streamed uploads in parts: keeps every part's length and bytes, or only the first part.
class PartsRecordingDevice : public RecordingGfxDevice
{
public:
    // Does not pass the call on to the recording base, so an upload taken in parts is missing from
    // Log() and shows up in the vectors below instead.
    void UploadTexture2DInParts(TextureID texture, TextureDimension, GfxUploadParts& parts, int, int, TextureFormat, int, uint32_t,
                                TextureUsageMode, TextureColorSpace) override
    {
        textures.push_back(texture);
        sizes.push_back(parts.GetSize());
        uint32_t length = 0;
        // NextPart returns the next piece and sets length to its size; a null pointer ends the
        // loop.
        while (const uint8_t* part = parts.NextPart(length))
        {
            lengths.push_back(length);
            bytes.insert(bytes.end(), part, part + length);
            // Leaving early leaves the rest of the upload unread in the stream, and the worker
            // must step over it before it reads the next command.
            if (firstPartOnly)
                break;
        }
    }
    // The test sets this before it writes the upload, and reads the vectors after Sync, because
    // the override runs on the worker thread.
    bool firstPartOnly = false;
    std::vector<TextureID> textures;
    // sizes gets one entry per upload, the full byte count; lengths gets one entry per part taken.
    std::vector<uint32_t> sizes, lengths;
    std::vector<uint8_t> bytes;
};
}  // namespace

TEST(ThreadedDevice, StreamedUploadReachesADeviceThatTakesPartsChunkByChunk)
{
    for (const bool firstPartOnly : {false, true})
    {
        DeviceUnderTest<PartsRecordingDevice> d(kModeThreaded);
        d.Real().firstPartOnly = firstPartOnly;
        const std::vector<uint8_t> large = Pattern(kHalfRing + 5000, 41);
        const std::vector<uint8_t> small = Pattern(256, 9);
        d->UploadTexture2D(51, kTexDim2D, large.data(), int(large.size()), 1024, 1025, 4, 1, 0, 0, 0);
        // Inline and by-pointer uploads keep the whole-buffer call; the commands after a streamed
        // upload read on where it ended, also when the device left parts unread.
        d->UploadTexture2D(52, kTexDim2D, small.data(), int(small.size()), 8, 8, 4, 1, 0, 0, 0);
        d->UploadTexture2D(53, kTexDim2D, small.data(), int(small.size()), 8, 8, 4, 1, 1, 0, 0);
        d->SetViewport(RectInt(1, 2, 3, 4));
        d.Sync();
        PartsRecordingDevice& real = d.Real();
        // One entry, although three textures were uploaded: 52 has 256 bytes and goes inline, 53
        // goes by pointer, and neither uses the parts call.
        ASSERT_EQ(std::vector<TextureID>{51}, real.textures) << firstPartOnly;
        // The full size is known before the first part is taken, so it is the same when the device
        // stops after one part.
        EXPECT_EQ(std::vector<uint32_t>{uint32_t(large.size())}, real.sizes);
        const uint32_t chunk = gfxstream::kStreamingChunkSize;
        if (firstPartOnly)
            EXPECT_EQ(std::vector<uint32_t>{chunk}, real.lengths);
        else
        {
            ASSERT_EQ(large.size(), real.bytes.size());
            EXPECT_TRUE(std::equal(large.begin(), large.end(), real.bytes.begin()));
            // Parts are full chunks except the last, which holds the remainder. The formula needs
            // a size that is not a multiple of the chunk: for a multiple the remainder would be 0
            // while the last part would be a full chunk.
            for (size_t i = 0; i < real.lengths.size(); ++i)
                EXPECT_EQ(i + 1 < real.lengths.size() ? chunk : uint32_t(large.size() % chunk), real.lengths[i]);
        }
        const std::vector<std::string> log = d.Log();
        // Texture 51 is absent because the parts override records no call. The viewport line
        // proves the position: had the worker stopped inside the upload's bytes, it would have
        // read them as command ids.
        ASSERT_EQ(3u, log.size());
        EXPECT_EQ(0u, log[0].rfind("UploadTexture2D(52, 2, data[256:", 0)) << log[0];
        EXPECT_EQ(0u, log[1].rfind("UploadTexture2D(53, 2, data[256:", 0)) << log[1];
        EXPECT_EQ(0u, log[2].rfind("SetViewport(", 0)) << log[2];
    }
}

TEST(ThreadedDevice, BulkDataFormDependsOnHalfTheRingAndOnRecording)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, kGfxMainStreamSize);
    // The limit itself belongs to the inline side: 4194304 bytes stay inline and 4194305 are
    // streamed. The last argument says whether a display list is being recorded.
    EXPECT_FALSE(gfxstream::IsStreamedSize(ring, kHalfRing, false));
    EXPECT_TRUE(gfxstream::IsStreamedSize(ring, kHalfRing + 1, false));
    EXPECT_FALSE(gfxstream::IsStreamedSize(ring, kHalfRing + 1, true)) << "display lists keep data inline";

    // Streamed data of 0 bytes is only its size; inline data is padded to 4.
    ThreadedStreamBuffer growable(ThreadedStreamBuffer::kModeGrowable, 0);
    growable.WriteStreamingData(nullptr, 0, 4, gfxstream::kStreamingChunkSize);
    // The 4 bytes are the size value. A null pointer is fine here because there is nothing to
    // copy.
    EXPECT_EQ(4u, growable.GetWritePosition());
    gfxstream::WriteInline(growable, "abcde", 5);
    // 5 bytes are padded to 8, and 4 + 8 = 12. WriteInline adds no length of its own, so a reader
    // has to know it from elsewhere in the command.
    EXPECT_EQ(12u, growable.GetWritePosition());
    gfxstream::WriteString(growable, "");
    // The zero terminator is padded to 4 bytes and another 4 go with it, hence 12 + 8 = 20.
    EXPECT_EQ(20u, growable.GetWritePosition()) << "an empty string still carries its zero";
}

TEST(ThreadedDevice, EightByteFieldsSkipFourBytesOnlyWhenNeeded)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0);
    gfxstream::WriteValue<int32_t>(stream, kGfxCmd_DeleteBuffer);
    gfxstream::WriteValue<void*>(stream, &stream);
    // The id ends at 4, which is no multiple of 8, so 4 bytes are skipped and the pointer fills 8
    // to 16.
    EXPECT_EQ(16u, stream.GetWritePosition()) << "id at 0, pointer at 8";
    gfxstream::WriteValue<int32_t>(stream, 1);
    gfxstream::WriteValue<int32_t>(stream, kGfxCmd_DeleteBuffer);
    gfxstream::WriteValue<void*>(stream, &stream);
    // The extra value fills 16 to 20 and the id 20 to 24. 24 is a multiple of 8, so the pointer
    // follows without a gap and ends at 32.
    EXPECT_EQ(32u, stream.GetWritePosition()) << "a pointer after an id at 4 mod 8 follows directly";
}

// A command's values written at once sit where value-by-value writes put them, at a start on a
// multiple of 8 or 4 past one, and read back either way; a unit past the limit writes nothing.
TEST(ThreadedDevice, CommandUnitsMatchValueByValueLayout)
{
    // The arguments without the command id, in the order written; the id is read separately, as
    // the worker does before it picks a handler.
    typedef std::tuple<void*, RectInt, float, uint64_t, int32_t> Args;
    RectInt rect(1, 2, 3, 4);
    void* pointer = &rect;
    const float number = 2.5f;
    const uint64_t wide = 0x0102030405060708ull;
    const int32_t small = -7;
    // The unit starts at prefix + 4. Starting at 4, the pointer lands on 8 with no gap, 4 bytes
    // are skipped before the 64-bit value, and the unit ends at 52. Starting at 8, there is a gap
    // before the pointer too, and the end is 60.
    for (uint32_t prefix : {0u, 4u, 8u, 12u})
    {
        ThreadedStreamBuffer one(ThreadedStreamBuffer::kModeGrowable, 256);
        ThreadedStreamBuffer each(ThreadedStreamBuffer::kModeGrowable, 256);
        for (ThreadedStreamBuffer* stream : {&one, &each})
        {
            // Zeros under everything, the bytes skipped before 8-byte values included.
            std::memset(stream->GetWritePointer(256, 4), 0, 256);
            // Puts the position back to 0 but keeps the zeroed memory. Without those zeros the
            // skipped bytes would hold leftovers and the memcmp below could fail on bytes that
            // carry no value.
            stream->ResetGrowable();
            std::memset(stream->GetWritePointer(prefix + 4, 4), 0x5a, prefix + 4);
        }
        // The inner parentheses keep the commas of the template arguments from being taken as
        // separate macro arguments.
        ASSERT_TRUE((gfxstream::TryWriteUnit<int32_t, void*, RectInt, float, uint64_t, int32_t>(one, kGfxCmd_Flush, pointer, rect,
                                                                                                number, wide, small)));
        gfxstream::WriteValue<int32_t>(each, kGfxCmd_Flush);
        gfxstream::WriteValue(each, pointer);
        gfxstream::WriteValue(each, rect);
        gfxstream::WriteValue(each, number);
        gfxstream::WriteValue(each, wide);
        gfxstream::WriteValue(each, small);
        ASSERT_EQ(each.GetWritePosition(), one.GetWritePosition()) << prefix;
        EXPECT_EQ(0, std::memcmp(each.GetBuffer(), one.GetBuffer(), one.GetWritePosition())) << prefix;

        // Read back at once.
        ThreadedStreamBuffer view;
        // The view reads the memory of the first stream without copying it here, so that stream
        // has to stay alive and unwritten while the view is in use.
        view.CreateReadOnly(one.GetBuffer(), one.GetWritePosition());
        view.GetReadPointer(prefix + 4, 4);
        EXPECT_EQ(kGfxCmd_Flush, gfxstream::ReadValue<int32_t>(view));
        // The sequence needs one index per element of Args, so 5 changes together with the tuple.
        const Args back = gfxgenerated::ReadArgs<Args>(view, std::make_index_sequence<5>());
        EXPECT_EQ(pointer, std::get<0>(back));
        EXPECT_EQ(rect, std::get<1>(back));
        EXPECT_EQ(number, std::get<2>(back));
        EXPECT_EQ(wide, std::get<3>(back));
        EXPECT_EQ(small, std::get<4>(back));
        // The reader must end exactly where the writer did, since the next command would begin
        // there.
        EXPECT_EQ(one.GetWritePosition(), view.GetReadPosition()) << prefix;
    }

    ThreadedStreamBuffer full(ThreadedStreamBuffer::kModeGrowable, 16);
    EXPECT_FALSE((gfxstream::TryWriteUnit<int32_t, RectInt>(full, 1, rect))) << "20 bytes past a limit of 16";
    EXPECT_EQ(0u, full.GetWritePosition());
}

// Every operation whose command is generated from the operation list: called with the same
// sample arguments, it reaches the real device the same way in all three modes.
namespace
{
// Reference and const are stripped first, so a parameter of type const RectInt& is handled as
// RectInt. The order of the branches matters: const char* is a pointer too and would become null
// if the general pointer case came first.
template <class T>
T SampleArgument()
{
    typedef typename std::remove_cv<typename std::remove_reference<T>::type>::type V;
    if constexpr (std::is_same<V, bool>::value)
        return true;
    else if constexpr (std::is_same<V, const char*>::value)
        return "sample name";
    else if constexpr (std::is_pointer<V>::value)
        return nullptr;
    else if constexpr (std::is_floating_point<V>::value)
        return V(0.75);
    else if constexpr (std::is_integral<V>::value || std::is_enum<V>::value)
        return V(3);
    else if constexpr (std::is_same<V, RenderSurfaceHandle>::value || std::is_same<V, ComputeProgramHandle>::value)
        return V();  // handles stand for objects: none
    else
    {
        // Static, so that a parameter taken by reference refers to an object that outlives this
        // call, and so that all three modes get the same bytes. The fill covers padding as well; a
        // 32-bit integer member reads 0x11111111.
        static V value = [] {
            V v;
            std::memset(static_cast<void*>(&v), 0x11, sizeof(V));
            return v;
        }();
        return value;
    }
}

// True when the operation has a command id and its policy has none of the flags for handwritten or
// special handling on either side. Evaluated at compile time to choose which calls are built at
// all.
template <int Op>
constexpr bool IsGeneratedOnBothSides()
{
    constexpr uint32_t policy = GetGfxCommandPolicy(Op);
    return GfxCommandOfOperation(Op) != 0 &&
           (policy & (kPolicyClientCustom | kPolicyWorkerCustom | kPolicyOwnBase | kPolicyOwnNothing | kPolicyReal)) == 0;
}

template <int Op>
void CallWithSamples(GfxDevice& device, std::vector<std::string>& names)
{
    // For other operations the body is discarded without being instantiated, so their parameter
    // types need no usable sample.
    if constexpr (IsGeneratedOnBothSides<Op>())
    {
        typedef typename GfxSignatureParams<typename GfxOpInfo<Op>::Signature>::Types Types;
        // Builds one call from the member's signature. std::apply hands the lambda one empty tag
        // per parameter, and each tag's type picks the sample for that place. Tags are used so
        // that no parameter type has to be constructed just to name it.
        std::apply([&](auto... typeTags) { (device.*GfxOpInfo<Op>::kMember)(SampleArgument<typename decltype(typeTags)::type>()...); },
                   [] {
                       return []<size_t... I>(std::index_sequence<I...>) {
                           return std::tuple<std::type_identity<typename std::tuple_element<I, Types>::type>...>();
                       }(std::make_index_sequence<std::tuple_size<Types>::value>());
                   }());
        // Names are kept in call order, which lets the test match them with the log line by line.
        names.push_back(GetGfxDeviceOperationName(static_cast<GfxDeviceOperation>(Op)));
    }
}

std::vector<std::string> CallEveryGeneratedOperation(GfxDevice& device)
{
    std::vector<std::string> names;
// The operation list expands to one CallWithSamples per entry, so an operation added to the list
// is covered here without a change to the test.
#define GFX_OP(kind, result, name, params, args) CallWithSamples<kGfxOp_##name>(device, names);
#include "GfxDevice/GfxDeviceOperations.def"
    return names;
}
}  // namespace

TEST(ThreadedDevice, EveryGeneratedCommandIsReplayedWithItsArguments)
{
    std::vector<std::string> logs[3];
    std::vector<std::string> called;
    for (DeviceMode mode : {kModeDirect, kModeNonThreaded, kModeThreaded})
    {
        DeviceUnderTest<> device(mode);
        // Overwritten in each mode with the same names, because the choice of operations is made
        // at compile time.
        called = CallEveryGeneratedOperation(*device);
        device.Sync();
        logs[mode] = device.Log();
    }
    EXPECT_GT(called.size(), 50u);
    // Relies on one log line per call. An operation whose name Log() skips would break the match
    // if it became a generated one.
    ASSERT_EQ(called.size(), logs[kModeDirect].size());
    // The "(" is part of the match so that a longer name does not pass for a shorter one, as
    // UploadTexture2DArray would for UploadTexture2D.
    for (size_t i = 0; i < called.size(); ++i)
        EXPECT_EQ(0u, logs[kModeDirect][i].rfind(called[i] + "(", 0)) << logs[kModeDirect][i];
    EXPECT_EQ("", FirstDifference(logs[kModeDirect], logs[kModeNonThreaded]));
    EXPECT_EQ("", FirstDifference(logs[kModeDirect], logs[kModeThreaded]));
}

TEST(ThreadedDevice, EveryAssignedCommandIdNamesItsCommand)
{
    int assigned = 0;
    for (int32_t id = kGfxCommandFirst; id <= kGfxCommandLast; ++id)
    {
        // The range has gaps, such as 10002, and ids in them have no name or operation to check.
        if (!IsAssignedGfxCommand(id))
            continue;
        ++assigned;
        const int op = GfxOperationOfCommand(id);
        // A negative result means the command belongs to no device operation, so there is no way
        // back to compare. For the others the two mappings must be inverse.
        if (op >= 0)
        {
            EXPECT_EQ(id, GfxCommandOfOperation(op)) << GetGfxCommandName(id);
        }
    }
    // A fixed count and fixed ids: adding, removing or renumbering a command fails here and has to
    // be matched by a change to these numbers.
    EXPECT_EQ(158, assigned);
    EXPECT_EQ(10177, GfxCommandOfOperation(kGfxOp_SetShaderStencilRef));
    EXPECT_EQ(10178, GfxCommandOfOperation(kGfxOp_CreateConstantBuffer));
    EXPECT_EQ(10179, GfxCommandOfOperation(kGfxOp_SetComputeProgramUniform));
    EXPECT_FALSE(IsAssignedGfxCommand(10002));
    EXPECT_STREQ("kGfxCmd_DrawBuffers", GetGfxCommandName(10112));
    EXPECT_EQ(10112, GfxCommandOfOperation(kGfxOp_DrawBuffers));
    // 0 means no command: the client answers this query from its own record and writes nothing to
    // the stream.
    EXPECT_EQ(0, GfxCommandOfOperation(kGfxOp_GetViewport));
}

TEST(ThreadedDevice, UnknownCommandIsReportedWithThePreviousId)
{
    // Made before the commands run, so that it receives the worker's message.
    LogCollector log;
    RecordingGfxDevice* real = QORVA_NEW(RecordingGfxDevice, kMemGfxDevice)();
    {
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0);
        gfxstream::WriteValue<int32_t>(stream, kGfxCmd_Flush);
        gfxstream::WriteValue<int32_t>(stream, 10002);
        gfxstream::WriteValue<int32_t>(stream, kGfxCmd_RenderTargetBarrier);
        ThreadedStreamBuffer reader;
        // The reader looks into the stream's buffer, so the stream is filled completely first and
        // is declared before the reader, which is then destroyed earlier.
        reader.CreateReadOnly(stream.GetBuffer(), stream.GetWritePosition());
        GfxDeviceWorker worker(kGfxWorkerNestingDepth, &reader);
        worker.Start(real, false);
        // One pass per id, run on the test's own thread. The unknown id has no arguments after it,
        // so reading goes on at the next 4 bytes and RenderTargetBarrier still reaches the device.
        for (int i = 0; i < 3; ++i)
            worker.RunCommand(reader);
        EXPECT_EQ((std::vector<std::string>{"Flush()", "RenderTargetBarrier()"}), real->CallTexts());
    }
    // Checked after the worker and the streams are gone, so a message from their destruction would
    // be counted as well.
    ASSERT_EQ(1u, log.Get().size());
    EXPECT_EQ(Format("Gfx command not handled: 10002 (Last command: %d)", int(kGfxCmd_Flush)).c_str(), log.Get()[0]);
}

TEST(ThreadedDevice, ClientAnswersFromItsOwnRecordsAndSkipsEmptyWork)
{
    DeviceUnderTest<> device(kModeThreaded);
    GfxBlendState blend;
    blend.dstBlend = 3;
    DeviceBlendState* first = device->CreateBlendState(blend);
    EXPECT_EQ(first, device->CreateBlendState(blend)) << "equal descriptions share one record";
    GfxBuffer* buffer = device->CreateVertexBuffer();
    // Sets the size to 40 bytes without contents, which the zero-size mapping below falls back on.
    device->UpdateBuffer(buffer, 0, 1, 40, nullptr, 0);
    void* block = device->BeginBufferWrite(buffer, 0, 0);
    ASSERT_NE(nullptr, block) << "a block as large as the buffer";
    // Nothing was written, so the pair must end without sending a command, although a block was
    // handed out.
    device->EndBufferWrite(buffer, 0);
    device->SetShaderPropertiesCopied(ShaderPropertySheet());
    RenderSurfaceHandle none;
    device->DiscardContents(none);
    device->DestroyComputeBuffer(0);
    device->SetViewport(RectInt(1, 2, 3, 4));
    // Asked before Sync: the answer must not depend on whether the worker has replayed SetViewport
    // yet.
    EXPECT_EQ(RectInt(1, 2, 3, 4), device->GetViewport());
    device->DeleteBuffer(buffer);
    device.Sync();
    const std::vector<std::string> log = device.Log();
    ASSERT_EQ(5u, log.size()) << "one state creation, no write of 0 bytes, no empty sheet, no empty handles";
    EXPECT_EQ(0u, log[0].rfind("CreateBlendState(bytes[8:", 0));
    // @1 in both the update and the delete shows that they reached the same real buffer. The blend
    // state line is left out of the exact comparison and checked by its beginning instead.
    EXPECT_EQ((std::vector<std::string>{"CreateVertexBuffer()", "UpdateBuffer(@1, 0, 1, 40, null, 0)", "SetViewport((1,2,3,4))",
                                        "DeleteBuffer(@1)"}),
              std::vector<std::string>(log.begin() + 1, log.end()));
}
