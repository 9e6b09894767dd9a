// The canvas bindings (Canvas, CanvasGroup, CanvasRenderer and the vertex-stream calls) called from
// C# in the hosted runtime (the environment of BindingHostedTests.cpp loads the assemblies and
// registers the bindings, the UI module's among them).

#include "RenderingBindingChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(UIBindings, VertexStreamsSplitCreateAndRefuseBadArguments)
{
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("CanvasVertexStreams"));
    const std::vector<std::string> expected = {
        // Vertex 3's position y, vertex 2's normal z, the colours, uvs and tangents; the index list
        // 0 1 2 (its earlier five entries replaced).
        "split 3 6 -2 11 43 1 0.75 3 indices 3 012",
        // Vertex 3, vertex 1, vertex 3.
        "create 3 3 21 3",
        // Every list emptied with its version stepped.
        "empty 0 0 0 InvalidOperationException",
        // Indices 7 and -1 lie beyond the streams: nothing written.
        "beyond ArgumentOutOfRangeException ArgumentOutOfRangeException 3",
        "null ArgumentNullException ArgumentNullException ArgumentNullException ArgumentNullException 3",
    };
    EXPECT_EQ(lines, expected);
}

TEST(UIBindings, CanvasGroupAndRendererAccessors)
{
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("CanvasAccessors"));
    const std::vector<std::string> expected = {
        // The sorting order keeps its low 16 bits (70000 - 65536).
        "canvas 0 True 2 True 4464 True",
        "grid 1",
        "materials True",
        "group 0.25 False True True",
        // Alpha replaced in the colour; the second material set, the first still none.
        "renderer 0.25 0.75 2 True True True False",
        "depths -1 -1",
        // isMask looks at nothing; the other calls on destroyed objects raise.
        "destroyed False NullReferenceException none NullReferenceException NullReferenceException",
    };
    EXPECT_EQ(lines, expected);
}
