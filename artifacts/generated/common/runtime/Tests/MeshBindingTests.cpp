// The mesh bindings called from C# in the hosted runtime: channel round trips, counts checked
// against their arrays, blend-shape errors in order, sub-meshes and the logged refusals.

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// True only when exactly one entry carries the text, so a message that never came and one that was
// logged twice both fail the caller's check. Messages expected twice are therefore counted
// directly in the test below.
bool MeshMessageLoggedOnce(const std::vector<std::pair<std::string, int>>& entries, const std::string& message)
{
    // The whole text has to match, not a part of it, and the integer stored beside each message is
    // ignored.
    return std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == message; }) == 1;
}

TEST(MeshBindings, EveryChannelRoundTripsThroughArraysAndLists)
{
    // The vectors are compared element by element, so an added, missing or reordered line fails as
    // surely as a wrong value. In the triangles line, indices 0,1,2 and 0,2,3 are two triangles
    // that share the edge between vertices 0 and 2.
    const std::vector<std::string> expected = {"normals True",
                                               "tangents True",
                                               "uv True",
                                               "uv2 uv3 uv4 True",
                                               "colors True",
                                               "colors32 True",
                                               "uv2 as Vector3 list True",
                                               "uv4 as Vector4 list True",
                                               "vertex list True",
                                               "triangles 0,1,2,0,2,3",
                                               "skin 4 0.75 5 1 1",
                                               "bounds 2 2",
                                               "recalculated 1 1"};
    EXPECT_EQ(RenderingLines(RenderingCheck("MeshChannelRoundTrips")), expected);
}

// Counts past their arrays raise instead of reading or writing outside them.
TEST(MeshBindings, ChannelEdgesAndCountsThatDoNotFitTheirArrays)
{
    // The array refusals name both the count asked for and the length found, as in 3 against 2,
    // while the list refusal names only the 9 elements requested.
    const std::vector<std::string> expected = {
        "uv2 dim 5 4 1",
        "uv2 null 0 False",
        "alloc dim 1 True",
        "has -1 False True",
        "set past array ArgumentException: The element count 3 is outside the array's length 2.",
        "get into short array ArgumentException: The element count 4 is outside the array's length 3.",
        "resize past array ArgumentException: The list cannot hold 9 elements",
        "indices past array ArgumentException: The element count 6 is outside the array's length 3.",
        "triangles past array ArgumentException: The element count 4 is outside the array's length 3.",
        "vertices after 4 6"};
    EXPECT_EQ(RenderingLines(RenderingCheck("MeshChannelEdges")), expected);
}

TEST(MeshBindings, BlendShapeErrorsAsATable)
{
    // A bad shape index and a bad frame index raise different texts, so each row also shows which
    // of the two was refused.
    const std::string index = "ArgumentException: Blend shape index out of range.";
    const std::string frame = "ArgumentException: Blend shape frame index out of range.";
    const std::string add = "ArgumentException: AddBlendShape() input arrays size must match mesh vertex count";
    // The rows depend on the ones before them. With A and then B added, adding A again is refused
    // by name, while B, the latest shape, takes another frame if its weight is higher. That leaves
    // two shapes, so indices -1 and 2 fall just outside 0..1, and frame 2 of shape 1 is the first
    // past B's two frames.
    const std::vector<std::string> expected = {
        "name empty " + index,
        "add short " + add,
        "add short normals " + add,
        "add A returned",
        "add B returned",
        "add A again ArgumentException: Blend shape name already exists",
        "add B same weight ArgumentException: Blend shape frame weight must be greather than previous frame weight",
        "add B heavier returned",
        "name -1 " + index,
        "name 2 " + index,
        "frames 2 " + index,
        "weight 1 2 " + frame,
        "weight 1 -1 " + frame,
        "weight 7 0 " + index,
        "vertices short ArgumentException: GetBlendShapeFrameVertices() output arrays size must match mesh vertex count",
        "vertices 0 5 " + frame,
        "count 2 A B 2 3 1 -1",
        "frame True True 0",
        "cleared 0"};
    EXPECT_EQ(RenderingLines(RenderingCheck("BlendShapeErrors")), expected);
}

TEST(MeshBindings, SubMeshesTopologyAndAccessRefusals)
{
    // The recorder must exist before the script check runs, since the counts below rely on
    // messages logged during that run.
    LogEntryRecorder log;
    // The destroyed mesh line covers three calls: the first and last return normally, and the
    // middle one raises with an empty text, which leaves the double space.
    const std::vector<std::string> expected = {"three 3 Lines 4 3",
                                               "whole 1 3,2,1",
                                               "topology -1 Triangles Triangles",
                                               "bad submesh 0 0",
                                               "negative count 1",
                                               "destroyed negative returned NullReferenceException:  returned",
                                               "locked False 0 0",
                                               "cleared 0 1"};
    EXPECT_EQ(RenderingLines(RenderingCheck("MeshSubMeshes")), expected);
    const auto entries = log.Entries();
    // Three of these texts contain the mesh name, so renaming 'Parts' on the C# side breaks them.
    for (const char* message :
         {"Not allowed to call RecalculateNormals() on mesh 'Parts'", "Not allowed to access vertices on mesh 'Parts'",
          "Not allowed to access triangles/indices on mesh 'Parts'", "Failed getting indices. Submesh index is out of bounds."})
        EXPECT_TRUE(MeshMessageLoggedOnce(entries, message)) << message;
    // GetTopology(-1) and (1) of one sub-mesh; the triangles of sub-mesh 4 and the destroyed mesh's.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const auto& e) { return e.first == "Failed getting topology. Submesh index is out of bounds."; }),
              2);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const auto& e) { return e.first == "Failed getting triangles. Submesh index is out of bounds."; }),
              2);
    // One comes from the live mesh, whose count stays 1, and one from the destroyed mesh, where
    // the call logs and returns instead of raising.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const auto& e) { return e.first == "subMeshCount can't be set to negative value"; }),
              2);
}
}  // namespace
