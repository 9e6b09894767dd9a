// The motion-vector pass's decisions: which opaque objects are drawn into the texture, and which size
// and depth buffer the texture gets.

#include "Rendering/RenderLoops/MotionVectorPass.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MotionVectors, ObjectsThatMovedOrDrawTheirOwnMotion)
{
    struct Case
    {
        const char* name;
        bool motionVectors, lastPositions, ownPass;
        float moved;
        bool drawn;
    };
    const Case cases[] = {
        {"static", true, false, false, 0.0f, false},
        {"moved within 1e-5", true, false, false, 5e-6f, false},
        {"moved", true, false, false, 2e-5f, true},
        {"own motion pass", true, false, true, 0.0f, true},
        {"last-frame positions", true, true, false, 0.0f, true},
        {"motion vectors off", false, true, true, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.m_TransformInfo.worldMatrix.SetTranslate(Vector3f(1, 2, 3));
        node.rendererData.m_TransformInfo.prevWorldMatrix.SetTranslate(Vector3f(1, 2 + c.moved, 3));
        node.rendererData.m_Flags = (c.motionVectors ? (uint32_t)BaseRenderer::kMotionVectorsBit : 0u) |
                                    (c.lastPositions ? (uint32_t)BaseRenderer::kLastFrameVertexPositionsBit : 0u);
        EXPECT_EQ(ObjectNeedsMotionVectors(node, c.ownPass), c.drawn);
    }
}

TEST(MotionVectors, AnAntiAliasedTargetGetsItsOwnDepth)
{
    struct Case
    {
        bool target;
        int antiAliasing;
        bool sharedDepth;
        int width, height;
    };
    const Case cases[] = {
        {true, 1, true, 256, 128},   // the target's size, sharing its depth
        {true, 4, false, 200, 100},  // anti-aliased: the viewport's size with a depth buffer of its own
        {false, 1, false, 200, 100}, // on the screen
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " anti-aliasing " << c.antiAliasing);
        const MotionVectorTarget t = ChooseMotionVectorTarget(c.target, c.antiAliasing, 256, 128, RectInt(10, 20, 200, 100));
        EXPECT_EQ(t.sharedDepth, c.sharedDepth);
        EXPECT_EQ(t.width, c.width);
        EXPECT_EQ(t.height, c.height);
    }
}
