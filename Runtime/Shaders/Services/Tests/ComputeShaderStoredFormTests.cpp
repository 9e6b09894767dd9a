// The stored form of compute shaders against bytes a script lays out from the layout tables, and
// the choice of the variant for the running device.
#include "ServicesTestSupport.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Services/ComputeShader.h"
#include "Shaders/Tests/StreamTestSupport.h"

namespace
{
std::string Name(const Tinctor::FastPropertyName& name) { return name.GetName(); }

// Checks an object against the one set of expected values that all three readers must produce. The
// function returns void because the ASSERT macros need that. A failed ASSERT leaves only this
// function, so the calling test goes on with its next step.
void ExpectBlurShader(ComputeShader& shader)
{
    EXPECT_STREQ(shader.GetName(), "Blur");
    std::vector<ComputeShaderVariant>& variants = shader.GetVariants();
    // The sizes are asserted, not just expected, before the elements are indexed; a short vector
    // would otherwise be read past its end.
    ASSERT_EQ(variants.size(), 2u);
    const ComputeShaderVariant& gl = variants[0];
    EXPECT_EQ(gl.targetRenderer, 17);
    EXPECT_EQ(gl.targetLevel, 9);
    EXPECT_TRUE(gl.resourcesResolved);
    ASSERT_EQ(gl.kernels.size(), 2u);
    const ComputeShaderKernel& blur = gl.kernels[0];
    EXPECT_EQ(Name(blur.name), "CSBlur");
    ASSERT_EQ(blur.cbs.size(), 1u);
    EXPECT_EQ(Name(blur.cbs[0].name), "Params");
    ASSERT_EQ(blur.textures.size(), 2u);
    EXPECT_EQ(Name(blur.textures[0].name), "_Source");
    EXPECT_EQ(Name(blur.textures[0].generatedName), "gen_Source");
    // Both bind points use more than 16 bits. A read that kept only the low half would give 1 here
    // and 2 for the next texture.
    EXPECT_EQ(blur.textures[0].bindPoint, 0x00020001);
    EXPECT_EQ(blur.textures[1].bindPoint, 0x7FFF0002);
    ASSERT_EQ(blur.builtinSamplers.size(), 1u);
    EXPECT_EQ(blur.builtinSamplers[0].sampler, 3);
    EXPECT_EQ(blur.builtinSamplers[0].bindPoint, 1);
    ASSERT_EQ(blur.inBuffers.size(), 1u);
    EXPECT_EQ(Name(blur.inBuffers[0].name), "Weights");
    EXPECT_EQ(blur.inBuffers[0].bindPoint, 2);
    // The input buffer's counter holds -1 and the output buffer's holds 1 with offset 4, so a
    // reader that mixed up the two lists would be noticed.
    EXPECT_EQ(blur.inBuffers[0].counter.bindpoint, -1);
    ASSERT_EQ(blur.outBuffers.size(), 1u);
    EXPECT_EQ(blur.outBuffers[0].counter.bindpoint, 1);
    EXPECT_EQ(blur.outBuffers[0].counter.offset, 4);
    // Five bytes are not a multiple of four, so the data stored after them is read correctly only
    // if the reader skips the same padding the script wrote.
    EXPECT_EQ(blur.code, (std::vector<uint8_t>{0x44, 0x58, 0x42, 0x43, 0x07}));
    EXPECT_EQ(blur.threadGroupSize[0], 8u);
    EXPECT_EQ(blur.threadGroupSize[1], 8u);
    EXPECT_EQ(blur.threadGroupSize[2], 1u);
    EXPECT_EQ(Name(gl.kernels[1].name), "CSClear");
    // The second kernel has no code, which covers a stored array of length zero between filled
    // fields.
    EXPECT_TRUE(gl.kernels[1].code.empty());
    EXPECT_EQ(gl.kernels[1].threadGroupSize[0], 64u);
    ASSERT_EQ(gl.constantBuffers.buffers.size(), 1u);
    const ComputeShaderCB& cb = gl.constantBuffers.buffers[0];
    EXPECT_EQ(Name(cb.name), "Params");
    EXPECT_EQ(cb.byteSize, 48);
    ASSERT_EQ(cb.params.size(), 3u);
    EXPECT_EQ(Name(cb.params[1].name), "_Tint");
    EXPECT_EQ(cb.params[1].offset, 16);
    EXPECT_EQ(cb.params[1].colCount, 4);
    EXPECT_EQ(cb.params[2].arraySize, 1);
    // The last variant has no kernels and unresolved resources, the opposite of the first, so
    // values carried over from the first variant would fail here.
    EXPECT_EQ(variants[1].targetRenderer, 2);
    EXPECT_TRUE(variants[1].kernels.empty());
    EXPECT_FALSE(variants[1].resourcesResolved);
}
}  // namespace

// Sends the same shader through the native, the byte-swapping and the type-tree reader, and
// through the native writer. Each reader fills an object of its own, so values left by an earlier
// read cannot make a later one pass.
TEST(ComputeShaderStoredForm, ReadsTheScriptsBytesWithEveryReaderAndWritesThemBack)
{
    const std::vector<uint8_t> native = StreamFromHex(RunShaderTestScript("Services", "make_compute_shader_bytes.py", "native"));
    const std::vector<uint8_t> swapped = StreamFromHex(RunShaderTestScript("Services", "make_compute_shader_bytes.py", "swap"));
    ASSERT_FALSE(native.empty());
    // Swapping the byte order changes no field's size, so both forms must be equally long.
    ASSERT_EQ(native.size(), swapped.size());
    EXPECT_EQ(native.size() % 4, 0u);

    StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
    {
        SCOPED_TRACE("native reader");
        // The result is compared with the full length, so a reader that stops early or runs past
        // the end fails even when the fields look right.
        EXPECT_EQ(StreamReadObject<StreamedBinaryRead<false> >(*shader, native), native.size());
        ExpectBlurShader(*shader);
    }
    // The object was filled only from these bytes, so a field lost by either the reader or the
    // writer shows up as a difference.
    EXPECT_EQ(StreamWriteObject<StreamedBinaryWrite<false> >(*shader), native);

    StreamScopedObject<ComputeShader> other(NewObject<ComputeShader>());
    {
        SCOPED_TRACE("byte-swapping reader");
        EXPECT_EQ(StreamReadObject<StreamedBinaryRead<true> >(*other, swapped), swapped.size());
        ExpectBlurShader(*other);
    }

    // The tree is generated from the object and then used below to read the native bytes. Its node
    // types are checked first, since a wrong type here would explain a failing safe read.
    TypeTree tree;
    GenerateTypeTree(*shader, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "ComputeShader");
    EXPECT_STREQ(tree.Root().FindChildByPath("variants").Type(), "vector");
    EXPECT_STREQ(tree.Root().FindChildByPath("variants.Array.data").Type(), "ComputeShaderVariant");
    TypeTreeIterator kernel = tree.Root().FindChildByPath("variants.Array.data.kernels.Array.data");
    EXPECT_STREQ(kernel.Type(), "ComputeShaderKernel");
    EXPECT_STREQ(kernel.FindChildByPath("name").Type(), "FastPropertyName");
    EXPECT_STREQ(kernel.FindChildByPath("name.name").Type(), "string");
    // The group size has its own container type, unlike the plain vectors around it; the next test
    // relies on what that means for short input.
    EXPECT_STREQ(kernel.FindChildByPath("threadGroupSize").Type(), "staticvector");
    EXPECT_STREQ(kernel.FindChildByPath("threadGroupSize.Array.data").Type(), "unsigned int");
    EXPECT_STREQ(kernel.FindChildByPath("outBuffers.Array.data.counter.bindpoint").Type(), "int");
    EXPECT_STREQ(kernel.FindChildByPath("code.Array.data").Type(), "UInt8");
    EXPECT_STREQ(tree.Root().FindChildByPath("variants.Array.data.resourcesResolved").Type(), "bool");
    EXPECT_STREQ(tree.Root().FindChildByPath("variants.Array.data.constantBuffers.Array.data.params.Array.data").Type(),
                 "ComputeShaderParam");
    StreamScopedObject<ComputeShader> safe(NewObject<ComputeShader>());
    StreamSafeRead(*safe, tree, native);
    SCOPED_TRACE("type-tree reader");
    ExpectBlurShader(*safe);
}

// Reads twice into one object: first the full form, which sets the group size to 8, 8, 1, then a
// form with only two values. The result is 4, 2, 1, because reading overwrites the stored elements
// and leaves the third alone.
TEST(ComputeShaderStoredForm, AThreadGroupSizeOfTwoValuesKeepsTheThird)
{
    StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
    // This first read is needed to give z a known value before the short form arrives.
    StreamReadObject<StreamedBinaryRead<false> >(*shader, StreamFromHex(RunShaderTestScript("Services", "make_compute_shader_bytes.py", "native")));
    const std::vector<uint8_t> two = StreamFromHex(RunShaderTestScript("Services", "make_compute_shader_bytes.py", "native tgs2"));
    EXPECT_EQ(StreamReadObject<StreamedBinaryRead<false> >(*shader, two), two.size());
    const ComputeShaderKernel& blur = shader->GetVariants()[0].kernels[0];
    EXPECT_EQ(blur.threadGroupSize[0], 4u);
    EXPECT_EQ(blur.threadGroupSize[1], 2u);
    EXPECT_EQ(blur.threadGroupSize[2], 1u) << "z keeps the value it had";
    // The writer always stores three values again.
    const std::vector<uint8_t> written = StreamWriteObject<StreamedBinaryWrite<false> >(*shader);
    // Three stored values instead of two make one more 4-byte integer, hence the 4 extra bytes.
    EXPECT_EQ(written.size(), two.size() + 4);
}

// Builds each case's variants on a fresh shader, sets the running renderer and level, and compares
// the address of the variant returned with the expected index. The last part repeats the choice
// with a renderer passed in by the caller.
TEST(ComputeShaderVariantChoice, TheRunningDeviceGetsItsLevelOrTheBestLowerOne)
{
    struct Case
    {
        int renderer;                 // the running device
        int deviceLevel;              // its GL level
        std::vector<std::pair<int, int> > variants;  // (renderer, level) in stored order
        int chosen;                   // index; the variant count means "an empty one appended"
        // Read only when an empty variant is expected; it is 0 in the other cases.
        int appendedLevel;
    };
    // For renderer 17 at level 8 with stored levels 6 and 9, 9 is too high and index 0 is chosen.
    // At level 6 with stored levels 7 and 9 nothing fits, so index 2, one past the stored ones, is
    // a new empty variant of level 6.
    const Case cases[] = {
        {17, 10, {{17, 6}, {17, 9}}, 1, 0},
        {17, 9, {{17, 6}, {17, 9}}, 1, 0},
        {17, 8, {{17, 6}, {17, 9}}, 0, 0},
        {17, 6, {{17, 7}, {17, 9}}, 2, 6},
        {17, 10, {{17, 9}, {17, 6}, {17, 9}}, 0, 0},   // of equal levels the first stays
        {8, 3, {{8, 1}, {8, 2}}, 1, 0},
        {8, 3, {{11, 2}, {8, 1}}, 1, 0},               // another GL renderer never stands in
        {8, 3, {{11, 3}}, 1, 3},
        {11, 2, {{11, 6}, {11, 1}}, 1, 0},             // ES levels do not borrow core levels
        {17, 8, {{17, 2}, {17, 6}}, 1, 0},             // core levels do not borrow ES levels
        {2, 0, {{2, 0}, {2, 5}}, 0, 0},                // other renderers: the first of theirs
        {2, 0, {{17, 9}, {2, 5}, {2, 0}}, 1, 0},
        {2, 0, {{17, 9}}, 1, 0},
    };
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // The capabilities are global and the loop overwrites the level, so it is saved here and put
    // back after the last case.
    const GfxDeviceLevelGL savedLevel = caps.glLevel;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "renderer " << c.renderer << " level " << c.deviceLevel << " case " << (&c - cases));
        ScopedServicesRecordingDevice scope;
        scope.device.SetRenderer(c.renderer);
        caps.glLevel = c.deviceLevel;
        StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
        for (const auto& rl : c.variants)
        {
            shader->GetVariants().emplace_back();
            shader->GetVariants().back().targetRenderer = rl.first;
            shader->GetVariants().back().targetLevel = rl.second;
        }
        // Passing kGfxRendererCount asks for the running device; the level then comes from the
        // capabilities and not from the 0 given here.
        ComputeShaderVariant& chosen = shader->GetCompatibleVariant(kGfxRendererCount, 0);
        // The size is read after the call, so an appended variant is counted. If none was appended
        // where one is expected, the test stops here before it indexes past the end.
        ASSERT_LE((size_t)c.chosen, shader->GetVariants().size() - 1);
        // Addresses are compared, not contents, because one case stores two variants of equal
        // renderer and level and only the first is right.
        EXPECT_EQ(&chosen, &shader->GetVariants()[c.chosen]);
        if ((size_t)c.chosen == c.variants.size())
        {
            EXPECT_EQ(chosen.targetRenderer, c.renderer);
            EXPECT_EQ(chosen.targetLevel, c.appendedLevel);
            EXPECT_TRUE(chosen.kernels.empty());
            EXPECT_FALSE(chosen.resourcesResolved);
            // Found again later: appended once.
            EXPECT_EQ(&shader->GetCompatibleVariant(kGfxRendererCount, 0), &shader->GetVariants()[c.chosen]);
            EXPECT_EQ(shader->GetVariants().size(), c.variants.size() + 1);
        }
    }
    caps.glLevel = savedLevel;

    // A renderer named by the caller: its level exactly, no lower one.
    StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
    shader->GetVariants().resize(2);
    shader->GetVariants()[0].targetRenderer = 17;
    shader->GetVariants()[0].targetLevel = 6;
    shader->GetVariants()[1].targetRenderer = 17;
    shader->GetVariants()[1].targetLevel = 9;
    EXPECT_EQ(&shader->GetCompatibleVariant(17, 9), &shader->GetVariants()[1]);
    // Level 6 would do for a running device of level 8, but a named renderer needs an exact match,
    // so a third variant is appended. Appending may move the vector's elements, so references
    // taken before this call must not be used after it.
    ComputeShaderVariant& appended = shader->GetCompatibleVariant(17, 8);
    EXPECT_EQ(shader->GetVariants().size(), 3u);
    EXPECT_EQ(appended.targetLevel, 8);
}
