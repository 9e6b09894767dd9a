// The batcher as a table of pass applications and node additions on the recording device: what
// each sequence draws through the nodes' callbacks, singly or as batches.

#include "RenderNodeTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Instancing.h"
#include "RecordingGfxDevice.h"
#include "Rendering/RenderLoops/RenderNodeBatcher.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Tinctor/ShaderPass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Each compared sequence clears this first, because it outlives the batcher and would otherwise
// carry earlier draws into the next comparison.
std::vector<std::string> gDraws;

// Nodes 0, 1 and 2 give "0,1,2", and " instanced" follows when the batch came with instanced
// properties, so an expected string also tells the two kinds of batch apart.
std::string Join(const RenderMultipleData& data)
{
    std::string out;
    for (uint32_t i = 0; i < data.count; ++i)
        out += (i ? "," : "") + std::to_string(data.instances[i].nodeIndex);
    return out + (data.instancedProperties != nullptr ? " instanced" : "");
}
void SingleA(const RenderNodeQueue&, uint32_t node, const ChannelAssigns*, int) { gDraws.push_back("single A " + std::to_string(node)); }
void MultiA(const RenderNodeQueue&, const RenderMultipleData& data, const ChannelAssigns*) { gDraws.push_back("multi A " + Join(data)); }
void SingleB(const RenderNodeQueue&, uint32_t node, const ChannelAssigns*, int) { gDraws.push_back("single B " + std::to_string(node)); }
void MultiB(const RenderNodeQueue&, const RenderMultipleData& data, const ChannelAssigns*) { gDraws.push_back("multi B " + Join(data)); }

// Nodes 0-5: callbacks A, batchable; 6: callbacks B; 7: A, not batchable; 8: A with no extra
// stream; 9: A with an extra stream.
void FillQueue(RenderNodeQueue& queue)
{
    queue.Resize(10);
    // Fields the loop below leaves alone read as zero, so the nodes differ only in what it sets.
    // The byte count has to stay in step with the Resize above.
    std::memset(static_cast<void*>(queue.GetNodes()), 0, sizeof(RenderNode) * 10);
    for (uint32_t i = 0; i < 10; ++i)
    {
        RenderNode& node = queue.GetNode(i);
        node.rendererData.m_TransformInfo.worldMatrix.SetIdentity();
        node.drawSingle = i == 6 ? SingleB : SingleA;
        node.drawMultiple = i == 6 ? MultiB : MultiA;
        // Node 9 is set up exactly like nodes 0-5. What makes it a node with an extra stream is
        // only that it lacks the flag node 8 gets.
        node.batchFlags = i == 7 ? 0u : kRenderNodeBatchable;
        if (i == 8)
            node.batchFlags |= kRenderNodeNoExtraStream;
    }
    queue.SetNodeCounts(10, 0);
}
}  // namespace

TEST(RenderNodeBatcher, SequencesDrawAsTheTableSays)
{
    RecordingGfxDevice device;
    SetGfxDeviceForCurrentThread(&device);
    FakeMaterialSystem materials;
    FakeMaterialBlock& material = materials.Add(3);
    ChannelAssigns channels;
    ShaderPassContext context;

    // 'P' applies the pass (usable), 'X' applies an unusable pass, 'N' applies a pass that forbids
    // batching, digits add nodes, 'F' flushes.
    struct Case
    {
        const char* name;
        const char* steps;
        std::vector<std::string> draws;
    };
    // In "P0162F" node 6 carries the B callbacks, so 0 and 1 go out as one batch, 6 finds nothing
    // to join and draws single, and 2 is left alone for the flush.
    const Case cases[] = {
        {"a batch of one draws single", "P0F", {"single A 0"}},
        {"consecutive nodes batch", "P012F", {"multi A 0,1,2"}},
        {"other callbacks end a batch", "P0162F", {"multi A 0,1", "single B 6", "single A 2"}},
        {"an unusable pass drops nodes until the next pass", "X01P23F", {"multi A 2,3"}},
        {"a node that may not batch draws alone", "P071F", {"single A 0", "single A 7", "single A 1"}},
        {"a pass that forbids batching draws every node alone", "N01F", {"single A 0", "single A 1"}},
        {"a new pass draws the pending batch first", "P01P2F", {"multi A 0,1", "single A 2"}},
    };
    RenderNodeQueue queue(kMemTempJobAlloc);
    FillQueue(queue);
    for (const Case& c : cases)
    {
        gDraws.clear();
        {
            // A new batcher per row keeps a pending batch or an applied pass from reaching the
            // next row. It is gone before the comparison, so a draw made while it is destroyed
            // would count too.
            RenderNodeBatcher batcher(nullptr, queue, true, false);
            // '6' - '0' gives node 6, so one digit reaches each of the ten nodes and a row cannot
            // name a higher one.
            for (const char* s = c.steps; *s; ++s)
            {
                if (*s == 'P' || *s == 'X' || *s == 'N')
                {
                    // The fake material system hands these answers out while ApplyPass runs, so
                    // they must be set before the call. 'X' answers with null channels, while 'N'
                    // has channels but refuses batching.
                    materials.passChannels = *s == 'X' ? nullptr : &channels;
                    materials.passAllowsBatching = *s != 'N';
                    batcher.ApplyPass(context, *AsShared(material), nullptr, nullptr, 0, kRenderNodeBatchable, false, nullptr);
                }
                else if (*s == 'F')
                    batcher.Flush();
                else
                    batcher.Add((uint32_t)(*s - '0'), 0);
            }
        }
        EXPECT_EQ(gDraws, c.draws) << c.name;
    }
    // Single draws set the node's world matrix first.
    device.ClearCalls();
    gDraws.clear();
    {
        // Set again so that this part does not depend on which step the last row of the table
        // ended with.
        materials.passChannels = &channels;
        materials.passAllowsBatching = true;
        RenderNodeBatcher batcher(nullptr, queue, true, false);
        batcher.ApplyPass(context, *AsShared(material), nullptr, nullptr, 0, kRenderNodeBatchable, false, nullptr);
        // Node 7 may not batch, so it takes the single-draw path on its own, without a Flush here.
        batcher.Add(7, 0);
    }
    EXPECT_EQ(device.CallsOf(kGfxOp_SetWorldMatrixAndType).size(), 1u);
    // The device is a local of this test, so the thread must let go of it before it is destroyed.
    SetGfxDeviceForCurrentThread(nullptr);
}

TEST(RenderNodeBatcher, UnderInstancingNodesWithAndWithoutAnExtraStreamNeverBatch)
{
    RecordingGfxDevice device;
    SetGfxDeviceForCurrentThread(&device);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // The capabilities are changed through a reference and outlast this test, so the old value is
    // kept to be put back at the end.
    const bool hadInstancing = caps.hasInstancing;
    caps.hasInstancing = true;
    FakeMaterialSystem materials;
    FakeMaterialBlock& material = materials.Add(3);
    ChannelAssigns channels;
    materials.passChannels = &channels;
    InstancingInfo info;
    info.maxInstances = 64;
    info.hasObjectToWorld = true;
    // The first layout word carries the address of info, and the fake copies the layout out on
    // each normal pass. So info must outlive the batcher, which lives in the inner scope below.
    materials.passLayout.words[0] = (uint64_t)(uintptr_t)&info;
    // A normal pass keeps the fake's applyPass out of its grab branch, so it returns the channels
    // and layout set above. The pass is given up with Release, not delete.
    Tinctor::Pass* pass = new Tinctor::Pass(Tinctor::kPassNormal);
    pass->hasInstancingVariant = true;
    ShaderPassContext context;
    RenderNodeQueue queue(kMemTempJobAlloc);
    FillQueue(queue);

    gDraws.clear();
    {
        RenderNodeBatcher batcher(nullptr, queue, false, true);
        // These flags are exactly node 8's. Node 9 has the same callbacks and is batchable too, so
        // the extra-stream flag alone decides the two CanBatchWith answers below.
        batcher.ApplyPass(context, *AsShared(material), nullptr, pass, 0, kRenderNodeBatchable | kRenderNodeNoExtraStream, false, nullptr);
        EXPECT_TRUE(batcher.IsInstancingActive());
        EXPECT_TRUE(context.keywords.IsEnabled(26)) << "INSTANCING_ON";
        EXPECT_FALSE(batcher.GetInstancedProperties().IsEmpty());
        EXPECT_TRUE(batcher.CanBatchWith(queue.GetNode(8)));
        EXPECT_FALSE(batcher.CanBatchWith(queue.GetNode(9))) << "a node with an extra stream";
        batcher.Add(8, 0);
        batcher.Flush();
        // Instanced, even a single node goes through the draw-multiple callback.
        ASSERT_EQ(gDraws.size(), 1u);
        // Without instancing a batch of one would read "single A 8", as in the first row of the
        // table test.
        EXPECT_EQ(gDraws[0], "multi A 8 instanced");

        // Applied for nodes with an extra stream, the keyword is off and only those match.
        batcher.ApplyPass(context, *AsShared(material), nullptr, pass, 0, kRenderNodeBatchable, false, nullptr);
        // The context is the one whose keyword was just switched on, so this proves that ApplyPass
        // clears it and does not merely leave it unset.
        EXPECT_FALSE(context.keywords.IsEnabled(26));
        EXPECT_TRUE(batcher.CanBatchWith(queue.GetNode(9)));
        EXPECT_FALSE(batcher.CanBatchWith(queue.GetNode(8)));
    }
    // The batcher was given the raw pointer, so the pass is released only after the batcher's
    // scope has closed.
    pass->Release();
    caps.hasInstancing = hadInstancing;
    SetGfxDeviceForCurrentThread(nullptr);
}

namespace
{
// Keeps every per-draw sheet handed to the device, flattened.
class SheetRecordingDevice : public RecordingGfxDevice
{
public:
    // Flattening to bytes here keeps the sheet as it was at this draw, whatever is written to it
    // afterwards. The base call still records the operation.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override
    {
        dynamic_array<uint8_t> flat(kMemTempAlloc);
        properties.Flatten(flat);
        sheets.emplace_back(flat.begin(), flat.end());
        RecordingGfxDevice::SetShaderPropertiesCopied(properties);
    }
    std::vector<std::vector<uint8_t>> sheets;
};

// 'a' gives the vector tag with index 0 and 'c' with index 2, so no property name has to be
// registered as a string.
Tinctor::FastPropertyName PerDrawName(char c)
{
    Tinctor::FastPropertyName name;
    name.index = kShaderPropBuiltinVectorTag | (c - 'a');
    return name;
}
}  // namespace

// The per-draw values of each draw against the same writes into a new pending sheet (what the
// batcher built before it kept the last draw's sheet): draws separated by '|', a lower-case
// letter writes a vector of that name, an upper-case one a matrix, '*' writes a float through
// the sheet itself. Each draw's sheet must reach the device exactly as the new sheet would.
TEST(RenderNodeBatcher, PerDrawSheetsAreTheSheetsANewBuildGives)
{
    SheetRecordingDevice device;
    SetGfxDeviceForCurrentThread(&device);
    FakeMaterialSystem materials;
    FakeMaterialBlock& material = materials.Add(3);
    ChannelAssigns channels;
    materials.passChannels = &channels;
    ShaderPassContext context;
    RenderNodeQueue queue(kMemTempJobAlloc);
    FillQueue(queue);
    // "ab||ab||" makes five draws, the last one after the final '|', and only two of them have
    // values.
    const struct
    {
        const char* name;
        const char* draws;
    } cases[] = {
        {"the same properties each draw", "ab|ab|ab|ab"},
        {"fewer properties", "abc|ab|a|ab"},
        {"more properties", "a|ab|abc|abcd"},
        {"another order", "ab|ba|ab|ba"},
        {"a property written twice", "ab|aab|abb|ab"},
        {"draws without values", "ab||ab||"},
        {"vectors and matrices", "aBc|aBc|Bac|aBc|aB"},
        {"the sheet written directly", "ab|a*b|ab|*|ab"},
        {"other names", "ab|cd|ab|ac"},
    };
    for (const auto& c : cases)
    {
        device.sheets.clear();
        std::vector<std::vector<uint8_t>> expected;
        // Runs on across the draws of a row, so no value repeats: "ab|ab" writes 0 and 1, then 2
        // and 3. A value left over from the draw before would therefore show up in the bytes.
        int step = 0;
        {
            // One batcher serves the whole row, so whatever it keeps from one draw to the next is
            // put to the test, while the reference sheet starts empty for each draw.
            RenderNodeBatcher batcher(nullptr, queue, false, false);
            batcher.ApplyPass(context, *AsShared(material), nullptr, nullptr, 0, kRenderNodeBatchable, false, nullptr);
            const char* s = c.draws;
            while (true)
            {
                PendingPropertySheet reference(kMemTempAlloc);
                for (; *s != 0 && *s != '|'; ++s, ++step)
                {
                    const float v = (float)step;
                    if (*s == '*')
                    {
                        Tinctor::FastPropertyName name;
                        name.index = 40;
                        // Goes straight to the batcher's pending sheet, past its per-draw setters,
                        // so the setters must cope with a sheet that holds more than they wrote.
                        batcher.GetPendingProperties().SetFloatPending(name, v);
                        reference.SetFloatPending(name, v);
                    }
                    else if (*s >= 'a' && *s <= 'z')
                    {
                        // Both sheets get the same writes in the same order, since they are
                        // compared byte by byte. Step 2 writes (2, 3, 4, 5).
                        batcher.SetVectorPerDraw(PerDrawName(*s), Vector4f(v, v + 1, v + 2, v + 3));
                        reference.SetVectorPending(PerDrawName(*s), Vector4f(v, v + 1, v + 2, v + 3));
                    }
                    else
                    {
                        Matrix4x4f m;
                        m.SetTranslate(Vector3f(v, 2 * v, 3 * v));
                        Tinctor::FastPropertyName name;
                        name.index = kShaderPropBuiltinMatrixTag | (*s - 'A');
                        batcher.SetMatrixPerDraw(name, m);
                        reference.SetMatrixPending(name, m);
                    }
                }
                // Node 7 may not batch, so every Add is a draw of its own that takes the values
                // written just before it.
                batcher.Add(7, 0);
                // A draw without values is expected to hand the device no sheet at all, so it adds
                // no entry here.
                if (!reference.IsEmpty())
                {
                    reference.MergePendingProperties();
                    dynamic_array<uint8_t> flat(kMemTempAlloc);
                    reference.Flatten(flat);
                    expected.emplace_back(flat.begin(), flat.end());
                }
                if (*s == 0)
                    break;
                ++s;
            }
        }
        // An assertion that stops the test, because the loop below indexes the device's sheets by
        // the expected count.
        ASSERT_EQ(device.sheets.size(), expected.size()) << c.name;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(device.sheets[i], expected[i]) << c.name << ", draw with values " << i;
    }
    SetGfxDeviceForCurrentThread(nullptr);
}
