/*
 * Pins the defaults of a canvas instruction, the packed rects and flat flag worked out from its
 * bounds, and the bookkeeping that ties handles to instructions. Handle and render data refer to
 * each other: the handle stores the data, an instruction index and a slot, and the data keeps the
 * handle's address in that slot. The fixture's mesh serves as a reference counter that shows
 * whether references put into instructions are given back.
 */
#include "UI/CanvasRenderData.h"

#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/Object.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class CanvasRenderDataTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Mesh = NewObject<Mesh>(); }
    void TearDown() override { DestroySingleObject(m_Mesh); }

    // The mesh holds one reference itself, so 1 is the resting count and each acquire adds one.
    int MeshRefs() const { return m_Mesh->GetSharedMeshDataForTests().GetRefCount(); }

    Mesh* m_Mesh = nullptr;
};

TEST(CanvasInstructionDefaults, MatchTheRegistrationRecord)
{
    const CanvasInstruction instruction;
    EXPECT_EQ(0, instruction.subMeshCount);
    EXPECT_EQ(nullptr, instruction.meshData);
    EXPECT_EQ(1.0f, instruction.color.a);
    EXPECT_EQ(1.0f, instruction.groupAlpha);
    EXPECT_TRUE(instruction.flat);
    EXPECT_FALSE(instruction.cull || instruction.clipEnabled || instruction.isNestedCanvas || instruction.alphaOnlyTexture);
    // A minimum of +infinity with a maximum of -infinity is an empty box: the first point added to
    // it becomes both corners.
    EXPECT_TRUE(std::isinf(instruction.localBounds.m_Min.x) && instruction.localBounds.m_Min.x > 0.0f);
    EXPECT_TRUE(std::isinf(instruction.canvasBounds.m_Max.y) && instruction.canvasBounds.m_Max.y < 0.0f);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&instruction) % 16);
    for (int i = 0; i < kMaxCanvasSubMeshes; ++i)
    {
        EXPECT_EQ(0, instruction.materials[i]);
        EXPECT_EQ(0u, instruction.subMeshes[i].vertexCount);
    }
    // Indices 0, 5, 10 and 15 are the diagonal, so this is the identity in row or column order
    // alike.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, instruction.matrix[i]);
}

TEST(CanvasInstructionRects, LanesAndFlatnessFollowTheCanvasBounds)
{
    struct Case
    {
        Vector3f min, max;
        // Each side is measured from the plane z = 0, not the thickness: -0.001 to 0.001 and
        // -0.002 to 0 are equally thick, yet the second is not flat.
        bool flat;
    } cases[] = {
        {{1, 2, 0}, {5, 7, 0}, true},
        {{1, 2, -0.001f}, {5, 7, 0.001f}, true},
        {{1, 2, -0.002f}, {5, 7, 0}, false},
        {{-3, -4, 0}, {-1, 8, 0.5f}, false},
    };
    for (const Case& c : cases)
    {
        CanvasInstruction instruction;
        instruction.canvasBounds = MinMaxAABB(c.min, c.max);
        instruction.UpdateRectsFromCanvasBounds();
        // With the far sides negated, two rects overlap exactly when one's rectMin is below the
        // other's rectMax in all four lanes, which is a single vector comparison. The first case
        // packs to {1, 2, -5, -7} and {5, 7, -1, -2}.
        const float expectedMin[4] = {c.min.x, c.min.y, -c.max.x, -c.max.y};
        const float expectedMax[4] = {c.max.x, c.max.y, -c.min.x, -c.min.y};
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(expectedMin[lane], instruction.rectMin[lane]);
            EXPECT_EQ(expectedMax[lane], instruction.rectMax[lane]);
        }
        EXPECT_EQ(c.flat, instruction.flat) << c.min.z << " " << c.max.z;
    }
}

TEST_F(CanvasRenderDataTest, AddAndReleaseKeepSlotsIndicesAndFlags)
{
    CanvasRenderData data;
    InstructionHandle a, b, c;
    CanvasRenderData::AddInstruction(a, data);
    EXPECT_EQ(kCanvasRebatch | kCanvasRebuild, data.flags);
    data.flags = 0;
    CanvasRenderData::AddInstruction(b, data);
    CanvasRenderData::AddInstruction(c, data);
    EXPECT_EQ(kCanvasRebatch | kCanvasRebuild, data.flags);
    EXPECT_EQ(3u, data.instructions.size());
    EXPECT_EQ(1, b.instructionIndex);
    EXPECT_EQ(1, b.slot);
    EXPECT_EQ(&data, b.data);
    EXPECT_EQ(&b, data.handleSlots[1]);

    // The instruction takes over this reference, and releasing the handle has to give it back.
    data.GetInstruction(b).meshData = m_Mesh->AcquireSharedMeshData();
    EXPECT_EQ(2, MeshRefs());

    data.flags = 0;
    CanvasRenderData::ReleaseInstruction(b, data);
    EXPECT_EQ(1, MeshRefs());
    EXPECT_FALSE(b.IsRegistered());
    EXPECT_EQ(-1, b.instructionIndex);
    EXPECT_EQ(-1, b.slot);
    EXPECT_EQ(-1, b.absoluteDepth);
    // The slot is emptied, not erased, so the positions held by the other handles stay valid and c
    // can still be used below.
    EXPECT_EQ(nullptr, data.handleSlots[1]);
    // The released instruction keeps its place until the next rebuild.
    EXPECT_EQ(3u, data.instructions.size());
    EXPECT_EQ(nullptr, data.instructions[1].meshData);
    EXPECT_EQ(kCanvasRebatch | kCanvasRebuild, data.flags);

    // Releasing again (or an unregistered handle) only flags.
    data.flags = 0;
    CanvasRenderData::ReleaseInstruction(b, data);
    EXPECT_EQ(kCanvasRebatch | kCanvasRebuild, data.flags);
    EXPECT_EQ(1, MeshRefs());

    data.vertexTotal = 40;
    data.indexTotal = 60;
    data.GetInstruction(c).meshData = m_Mesh->AcquireSharedMeshData();
    c.absoluteDepth = 7;
    // The slot of b is null by now, so Clear has to step over it while it resets a and c.
    data.Clear(nullptr);
    EXPECT_EQ(1, MeshRefs());
    EXPECT_EQ(0u, data.instructions.size());
    EXPECT_EQ(0u, data.handleSlots.size());
    EXPECT_EQ(0, data.vertexTotal);
    EXPECT_EQ(0, data.indexTotal);
    EXPECT_FALSE(a.IsRegistered());
    EXPECT_FALSE(c.IsRegistered());
    EXPECT_EQ(-1, c.absoluteDepth);
}

TEST_F(CanvasRenderDataTest, ClearLeavesHandlesRegisteredElsewhereAlone)
{
    CanvasRenderData first, second;
    InstructionHandle moved;
    CanvasRenderData::AddInstruction(moved, first);
    // The handle leaves without being released here and joins another canvas.
    CanvasRenderData::AddInstruction(moved, second);
    // The address of the handle is still in a slot of first. Clear must see that the handle names
    // another owner, or it would break the registration in second.
    first.Clear(nullptr);
    EXPECT_EQ(&second, moved.data);
    EXPECT_EQ(0, moved.instructionIndex);
    CanvasRenderData::ReleaseInstruction(moved, first);
    EXPECT_EQ(&second, moved.data);
}

TEST_F(CanvasRenderDataTest, DestroyAndDestructorDropEveryMeshReference)
{
    // The handles outlive the data, so its destructor has to unregister them or they would keep a
    // dangling pointer.
    InstructionHandle a, b;
    {
        CanvasRenderData data;
        CanvasRenderData::AddInstruction(a, data);
        CanvasRenderData::AddInstruction(b, data);
        data.GetInstruction(a).meshData = m_Mesh->AcquireSharedMeshData();
        data.GetInstruction(b).meshData = m_Mesh->AcquireSharedMeshData();
        EXPECT_EQ(3, MeshRefs());
        data.Destroy(nullptr);
        EXPECT_EQ(1, MeshRefs());
        EXPECT_EQ(0u, data.instructions.capacity());
        EXPECT_FALSE(a.IsRegistered());
        // The data can be filled again after Destroy; this reference is left for the destructor to
        // drop.
        CanvasRenderData::AddInstruction(a, data);
        data.GetInstruction(a).meshData = m_Mesh->AcquireSharedMeshData();
    }
    EXPECT_EQ(1, MeshRefs());
    EXPECT_FALSE(a.IsRegistered());
}
}  // namespace
