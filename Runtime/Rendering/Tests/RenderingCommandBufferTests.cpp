// The command stream of RenderingCommandBuffer: growth past the first block, clearing that keeps the
// capacity, copies, and the global-state-only walk that applies the global values (and nothing
// when only arrays were recorded).
#include "Rendering/RenderingCommandBuffer.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct CommandBufferRef
{
    CommandBufferRef() : buffer(QORVA_NEW(RenderingCommandBuffer, kMemRenderer)()) {}
    ~CommandBufferRef() { buffer->Release(); }
    RenderingCommandBuffer* buffer;
};

const float* CommandTestFloats(const ShaderPassContext& context, const char* name, int* count)
{
    return context.properties.FindValues(kShaderPropFloat, GetFastPropertyNameIndex(name), count);
}
}  // namespace

TEST(RenderingCommandBuffer, StreamGrowsKeepsItsRecordsAndClearsToEmpty)
{
    CommandBufferRef ref;
    RenderingCommandBuffer& buffer = *ref.buffer;
    EXPECT_EQ(buffer.GetName(), "Unnamed command buffer");
    EXPECT_EQ(buffer.GetSizeInBytes(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 256u);
    buffer.AddSetGlobalFloat(3, 1.5f);
    EXPECT_EQ(buffer.GetSizeInBytes(), 12u) << "the code and an 8-byte record";
    for (int i = 0; i < 30; ++i)
        buffer.AddSetGlobalFloat(4 + i, float(i));
    EXPECT_EQ(buffer.GetSizeInBytes(), 31u * 12u);
    EXPECT_GT(buffer.GetCapacity(), 256u);
    // Every record is where a reader finds it, the first one too after the growth.
    for (int i = 0; i < 31; ++i)
    {
        int32_t code = 0, name = 0;
        std::memcpy(&code, buffer.GetStreamData() + i * 12, 4);
        std::memcpy(&name, buffer.GetStreamData() + i * 12 + 4, 4);
        EXPECT_EQ(code, kRenderCommandSetGlobalFloat);
        EXPECT_EQ(name, 3 + i);
    }
    const size_t capacity = buffer.GetCapacity();
    buffer.AddDrawRenderer(nullptr, nullptr, 0, -1);
    EXPECT_EQ(buffer.GetDrawNodeCount(), 1);
    buffer.ClearCommands();
    EXPECT_EQ(buffer.GetSizeInBytes(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), capacity);
    EXPECT_EQ(buffer.GetDrawNodeCount(), 0);
    EXPECT_FALSE(buffer.HasGlobalState());
}

TEST(RenderingCommandBuffer, GlobalStateOnlyWalkAppliesValuesOnlyWhenAGlobalSetterWasRecorded)
{
    CommandBufferRef arraysOnly;
    const int arrayName = GetFastPropertyNameIndex("_CommandArrayOnly");
    const float values[3] = {1.0f, 2.0f, 3.0f};
    arraysOnly.buffer->AddSetGlobalFloatArray(arrayName, values, 3);
    EXPECT_FALSE(arraysOnly.buffer->HasGlobalState());
    ShaderPassContext context;
    arraysOnly.buffer->ExecuteGlobalStateOnly(context);
    int count = 0;
    EXPECT_EQ(context.properties.FindValues(kShaderPropFloat, arrayName, &count), nullptr);

    CommandBufferRef mixed;
    mixed.buffer->AddSetGlobalFloatArray(arrayName, values, 3);
    mixed.buffer->AddClearRenderTarget(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    mixed.buffer->AddSetGlobalFloat(GetFastPropertyNameIndex("_CommandSingle"), 2.5f);
    EXPECT_TRUE(mixed.buffer->HasGlobalState());
    mixed.buffer->ExecuteGlobalStateOnly(context);
    const float* single = CommandTestFloats(context, "_CommandSingle", &count);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(*single, 2.5f);
    const float* array = CommandTestFloats(context, "_CommandArrayOnly", &count);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(array[2], 3.0f);

    // A copy holds the same stream, counts and flag, with a reference of its own.
    RenderingCommandBuffer* copy = mixed.buffer->CopyFrom();
    ASSERT_EQ(copy->GetSizeInBytes(), mixed.buffer->GetSizeInBytes());
    EXPECT_EQ(std::memcmp(copy->GetStreamData(), mixed.buffer->GetStreamData(), copy->GetSizeInBytes()), 0);
    EXPECT_TRUE(copy->HasGlobalState());
    EXPECT_EQ(copy->GetRefCount(), 1);
    copy->Release();
}
