// The native bodies of the managed Mesh channel and index calls and of Graphics.SetRenderTarget's
// checks, with a host that records what would be raised and keeps the arrays it makes.
#include "MeshTestSupport.h"

#include "Meshes/MeshScripting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// Stands in for the managed runtime. Raised messages are stored in order and arrays are kept until
// the host is destroyed, so a test can look at both after the native call has returned.
class RecordingScriptingHost : public MeshScriptingHost
{
public:
    struct Array
    {
        MeshScriptingElement element;
        size_t count;
        std::vector<uint8_t> bytes;
    };
    // Control returns to the caller here, with no unwinding. The native code must therefore leave
    // by itself after raising, or it would carry on with the bad arguments.
    void RaiseArgumentException(const char* message) override { raised.push_back(message); }
    void* NewArray(MeshScriptingElement element, size_t count, void** elements) override
    {
        // Byte sizes indexed by the value of MeshScriptingElement. The order must follow that
        // enum, and a new element type needs an entry here, or the lookup reads past the table.
        static const size_t kSizes[] = {4, 8, 12, 16, 16, 4};
        // The extra byte keeps the vector from being empty, so an array of zero elements still has
        // storage to point to.
        arrays.push_back(std::make_unique<Array>(Array{element, count, std::vector<uint8_t>(kSizes[element] * count + 1)}));
        *elements = arrays.back()->bytes.data();
        // Each Array is allocated separately, so the returned pointer stays valid when the list of
        // arrays grows.
        return arrays.back().get();
    }
    // T has to be the type the array was made with. Its size is not checked against the stored
    // element, and a larger T would read past the bytes.
    template <class T>
    std::vector<T> Elements(void* array) const
    {
        const Array* a = static_cast<const Array*>(array);
        std::vector<T> out(a->count);
        if (a->count > 0)  // an empty vector's data() may be null, which memcpy must not get
            std::memcpy(out.data(), a->bytes.data(), sizeof(T) * a->count);
        return out;
    }
    std::vector<std::string> raised;
    std::vector<std::unique_ptr<Array>> arrays;
};

struct ScriptMeshFixture
{
    // Members are built in this order, so the device exists before NewMesh runs. The destructor
    // body destroys the mesh before any member goes away, so the device is still there at that
    // point.
    MeshRecordingDevice device;
    Mesh* mesh = NewMesh();
    RecordingScriptingHost host;
    ~ScriptMeshFixture() { DestroyMesh(mesh); }
};

// The length describes the array itself. The element count is a separate argument of the setters,
// which lets the tests make the two disagree.
MeshScriptingArray ArrayOf(void* data, int64_t length) { return MeshScriptingArray{data, length}; }
}  // namespace

TEST(MeshScripting, ChannelsAreSetAndReadByChannelFormatAndDimension)
{
    ScriptMeshFixture f;
    std::vector<Vector3f> positions(10);
    for (int i = 0; i < 10; ++i)
        positions[size_t(i)] = Vector3f(float(i), 1, 2);
    // After the channel come the format flag, the dimension, the array, the element count and the
    // host.
    MeshSetArrayForChannel(*f.mesh, kShaderChannelVertex, 0, 3, ArrayOf(positions.data(), 10), 10, f.host);
    ASSERT_EQ(10u, f.mesh->GetVertexCount());

    // Three-component texture coordinates on channel 3; dimension 5 does nothing.
    std::vector<Vector3f> uv(10, Vector3f(0.5f, 0.25f, 0.125f));
    MeshSetArrayForChannel(*f.mesh, kShaderChannelTexCoord0, 0, 3, ArrayOf(uv.data(), 10), 10, f.host);
    EXPECT_EQ(3, f.mesh->GetChannelType(kShaderChannelTexCoord0).dimension);
    // An unsupported dimension is ignored without an exception; the check on the raised messages
    // at the end of the test covers this call too.
    MeshSetArrayForChannel(*f.mesh, kShaderChannelTexCoord1, 0, 5, ArrayOf(uv.data(), 10), 10, f.host);
    EXPECT_FALSE(f.mesh->HasChannel(kShaderChannelTexCoord1));
    // Colours: 8-bit with the format flag, floats without.
    std::vector<ColorRGBA32> bytes(10, ColorRGBA32(10, 20, 30, 40));
    MeshSetArrayForChannel(*f.mesh, kShaderChannelColor, 1, 4, ArrayOf(bytes.data(), 10), 10, f.host);
    // The colours are stored as bytes but asked for as floats, so the getter converts: a green of
    // 20 is returned as 20 / 255, about 0.078.
    void* asFloats = MeshGetAllocArrayFromChannel(*f.mesh, kShaderChannelColor, 0, 4, f.host);
    ASSERT_NE(nullptr, asFloats);
    EXPECT_EQ(kMeshScriptingColor, f.host.arrays.back()->element);
    EXPECT_NEAR(20.0f / 255.0f, f.host.Elements<ColorRGBAf>(asFloats)[3].g, 1e-6f);
    void* asBytes = MeshGetAllocArrayFromChannel(*f.mesh, kShaderChannelColor, 1, 4, f.host);
    EXPECT_EQ(30, f.host.Elements<ColorRGBA32>(asBytes)[9].b);

    // Normals stored as half floats come back as floats.
    std::vector<Vector3f> normals(10, Vector3f(0, 0.5f, -1));
    MeshSetArrayForChannel(*f.mesh, kShaderChannelNormal, 0, 3, ArrayOf(normals.data(), 10), 10, f.host);
    VertexChannelsLayout halfNormals = kDefaultVertexChannelsLayout;
    halfNormals.channels[kShaderChannelNormal].format = kVertexFormatFloat16;
    // The vertex count stays at 10; the call is made only to change the format in which normals
    // are stored.
    ASSERT_TRUE(f.mesh->ResizeVertices(10, f.mesh->GetAvailableChannels(), 1u << kShaderChannelNormal, halfNormals));
    ASSERT_EQ(kVertexFormatFloat16, f.mesh->GetChannelType(kShaderChannelNormal).format);
    // The stored halves: 0, 0.5, -1.
    const uint16_t halves[3] = {0x0000, 0x3800, 0xbc00};
    // The halves are written straight into the channel, so the read below does not depend on how
    // the resize converted the old values. Each normal takes 6 bytes, and the stride steps over
    // whatever else shares the stream.
    for (uint32_t i = 0; i < 10; ++i)
        std::memcpy(f.mesh->GetChannelPointer(kShaderChannelNormal) + i * f.mesh->GetStride(kShaderChannelNormal), halves, 6);
    void* read = MeshGetAllocArrayFromChannel(*f.mesh, kShaderChannelNormal, 0, 3, f.host);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(kMeshScriptingVector3, f.host.arrays.back()->element);
    const std::vector<Vector3f> back = f.host.Elements<Vector3f>(read);
    ASSERT_EQ(10u, back.size());
    // 0.5 and -1 are exact both as half and as full floats, so no tolerance is needed.
    EXPECT_EQ(0.5f, back[4].y);
    EXPECT_EQ(-1.0f, back[4].z);
    EXPECT_EQ(nullptr, MeshGetAllocArrayFromChannel(*f.mesh, kShaderChannelNormal, 0, 5, f.host)) << "no such dimension";

    // Into a caller's array.
    std::vector<Vector2f> two(10);
    // The channel stores three components and two are asked for, so the third is dropped and y is
    // still 0.25.
    MeshGetArrayFromChannel(*f.mesh, kShaderChannelTexCoord0, 0, 2, ArrayOf(two.data(), 10), f.host);
    EXPECT_EQ(0.25f, two[7].y);
    EXPECT_TRUE(f.host.raised.empty());
}

TEST(MeshScripting, ElementCountsAreCheckedAgainstTheArrayLengthFirst)
{
    ScriptMeshFixture f;
    std::vector<Vector3f> positions(4, Vector3f(1, 2, 3));
    // Gives the mesh four vertices and no normals, the state every case below must leave as it is.
    MeshSetArrayForChannel(*f.mesh, kShaderChannelVertex, 0, 3, ArrayOf(positions.data(), 4), 4, f.host);
    struct Case
    {
        const char* name;
        std::function<void()> call;
    };
    std::vector<int32_t> indices = {0, 1, 2};
    // Three elements for four vertices, so copying the channel out would run past the end of the
    // array.
    std::vector<Vector2f> small(3);
    const Case cases[] = {
        {"a count past the array", [&] { MeshSetArrayForChannel(*f.mesh, kShaderChannelVertex, 0, 3, ArrayOf(positions.data(), 4), 5, f.host); }},
        {"a negative count", [&] { MeshSetArrayForChannel(*f.mesh, kShaderChannelNormal, 0, 3, ArrayOf(positions.data(), 4), -1, f.host); }},
        {"a count with a null array", [&] { MeshSetArrayForChannel(*f.mesh, kShaderChannelVertex, 0, 3, ArrayOf(nullptr, 0), 4, f.host); }},
        {"an index count past the array", [&] { MeshSetTrianglesOrIndices(*f.mesh, 0, kPrimitiveTriangles, ArrayOf(indices.data(), 3), 6, true, f.host); }},
        {"an array smaller than the vertices", [&] { MeshGetArrayFromChannel(*f.mesh, kShaderChannelTexCoord0, 0, 2, ArrayOf(small.data(), 3), f.host); }},
    };
    for (const Case& c : cases)
    {
        // The host is shared by all cases, so it is emptied before each call for the count of one
        // to hold.
        f.host.raised.clear();
        const std::vector<Vector3f> before(f.mesh->GetVertexCount());
        c.call();
        ASSERT_EQ(1u, f.host.raised.size()) << c.name;
        EXPECT_NE(std::string::npos, f.host.raised[0].find("outside the array's length")) << c.name;
        // The check has to come before any change: the first and third cases ask for other data on
        // the vertex channel, and the second would otherwise create normals.
        EXPECT_EQ(4u, f.mesh->GetVertexCount()) << c.name;
        EXPECT_FALSE(f.mesh->HasChannel(kShaderChannelNormal)) << c.name;
    }
    // A null array with a count of 0 clears the channel as the mesh's setter does.
    f.host.raised.clear();
    // Zero elements fit in an array of length zero, so the length check passes even though the
    // pointer is null.
    MeshSetArrayForChannel(*f.mesh, kShaderChannelTexCoord0, 0, 2, ArrayOf(nullptr, 0), 0, f.host);
    EXPECT_TRUE(f.host.raised.empty());
}

TEST(MeshScripting, TrianglesAndIndicesWithSubMeshMinusOne)
{
    ScriptMeshFixture f;
    std::vector<Vector3f> positions(6, Vector3f(0, 0, 0));
    for (int i = 0; i < 6; ++i)
        positions[size_t(i)].x = float(i);
    MeshSetArrayForChannel(*f.mesh, kShaderChannelVertex, 0, 3, ArrayOf(positions.data(), 6), 6, f.host);
    // The mesh begins with three sub-meshes so that the drop to one is visible after the call with
    // -1.
    f.mesh->SetSubMeshCount(3);
    // Seven values are passed with a count of 6. The last one, 9, is no valid index for six
    // vertices and must not be read.
    std::vector<int32_t> triangles = {0, 1, 2, 3, 4, 5, 9};
    ASSERT_TRUE(MeshSetTrianglesOrIndices(*f.mesh, -1, kPrimitiveTriangles, ArrayOf(triangles.data(), 7), 6, true, f.host));
    EXPECT_EQ(1u, f.mesh->GetSubMeshCount()) << "sub-mesh -1 makes a one-sub-mesh mesh";
    void* all = MeshGetTrianglesArray(*f.mesh, -1, f.host);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5}), f.host.Elements<int32_t>(all));
    std::vector<int32_t> quad = {0, 1, 2, 3};
    // The call with -1 left a single sub-mesh, so the mesh has to grow again before sub-mesh 1 can
    // be set.
    f.mesh->SetSubMeshCount(2);
    ASSERT_TRUE(MeshSetTrianglesOrIndices(*f.mesh, 1, kPrimitiveQuads, ArrayOf(quad.data(), 4), 4, true, f.host));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), f.host.Elements<int32_t>(MeshGetIndicesArray(*f.mesh, 1, f.host)));
    // The indices come back as they were stored, while the triangle getter splits the quad (a, b,
    // c, d) into (a, b, c) and (a, c, d).
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0, 2, 3}), f.host.Elements<int32_t>(MeshGetTrianglesArray(*f.mesh, 1, f.host)));
    // An out-of-range sub-mesh gives an empty array after the mesh logged its error.
    MeshLogCapture log;
    // The log capture starts just before this call, so the single entry counted below belongs to
    // it.
    void* none = MeshGetTrianglesArray(*f.mesh, 7, f.host);
    ASSERT_NE(nullptr, none);
    EXPECT_TRUE(f.host.Elements<int32_t>(none).empty());
    EXPECT_EQ(1u, log.Size()) << log.All();
}

TEST(MeshScripting, SetRenderTargetChecksRaiseTheFirstFailingMessage)
{
    RenderSurfaceBase screen = {};
    screen.backBuffer = true;
    RenderSurfaceBase texture = {};
    // A buffer counts as coming from the screen when its surface has backBuffer set; the zeroed
    // texture surface does not. The bad buffer has no surface at all.
    const ScriptingRenderBuffer fromScreen = {0, &screen}, fromTexture = {5, &texture}, bad = {0, nullptr};
    struct Case
    {
        const char* name;
        std::vector<ScriptingRenderBuffer> colors;
        // A null pointer and a buffer without a surface are different inputs, but both must give
        // the message about a bad depth buffer.
        const ScriptingRenderBuffer* depth;
        const char* message;  // null: passes
    };
    std::vector<ScriptingRenderBuffer> nine(8, fromTexture);
    // If the ninth were looked at, the mix of texture and screen colours would raise an exception
    // and the case would fail.
    nine.push_back(fromScreen);  // the ninth is not examined
    const Case cases[] = {
        {"no colour buffers", {}, &fromTexture, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {"no depth surface", {fromTexture}, &bad, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {"a missing depth buffer", {fromTexture}, nullptr, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {"a colour without a surface", {fromTexture, bad}, &fromTexture, "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {"screen and texture colours", {fromTexture, fromScreen}, &fromTexture,
         "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers."},
        {"colour from the screen, depth from a texture", {fromScreen}, &fromTexture,
         "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {"depth from the screen, colour from a texture", {fromTexture}, &fromScreen,
         "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
        {"nine colours: only eight examined", nine, &fromTexture, nullptr},
        {"all from textures", {fromTexture, fromTexture}, &fromTexture, nullptr},
        {"all from the screen", {fromScreen}, &fromScreen, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new host for each case means that the comparison below also proves that no second
        // message followed the first.
        RecordingScriptingHost host;
        const bool passed =
            CheckSetRenderTargetArguments(int(c.colors.size()), c.colors.empty() ? nullptr : c.colors.data(), c.depth, host);
        EXPECT_EQ(c.message == nullptr, passed) << c.name;
        if (c.message)
            EXPECT_EQ((std::vector<std::string>{c.message}), host.raised) << c.name;
        else
            EXPECT_TRUE(host.raised.empty()) << c.name;
    }
}

TEST(MeshScripting, KeepingActionsReadsAndResetsThem)
{
    MeshRecordingDevice device;
    RenderSurfaceBase screenColor = {}, screenDepth = {};
    screenColor.backBuffer = screenDepth.backBuffer = true;
    // All four actions start at nonzero values, so the zeros checked afterwards can only come from
    // the call.
    screenColor.loadAction = 1, screenColor.storeAction = 2;
    screenDepth.loadAction = 3, screenDepth.storeAction = 1;
    // The buffers hold pointers to the surfaces, which is how the call can reset actions on them
    // although the buffers themselves are const.
    const ScriptingRenderBuffer color = {0, &screenColor}, depth = {0, &screenDepth};
    // From the screen: the back buffer is bound, and the actions are taken off the surfaces.
    SetRenderTargetFromBuffersKeepActions(1, &color, depth, 0, -1, 0);
    // Both the load and the store action go back to 0, on colour and depth alike, so a later call
    // would not pick up the same actions again.
    EXPECT_EQ(0, screenColor.loadAction);
    EXPECT_EQ(0, screenColor.storeAction);
    EXPECT_EQ(0, screenDepth.loadAction);
    EXPECT_EQ(0, screenDepth.storeAction);
}
