/*
 * Checks how canvas elements are layered and sorted for batching. Descriptions become instructions
 * and then batch elements; each gets a depth from the earlier elements it overlaps, and the order
 * follows depth, material, texture and finally array index. Expected results come from worked
 * tables, from a Python script run on random sets and from a plain comparison sort. The same sets
 * run with several cell sizes, because the grid must not influence the result.
 */
#include "UI/CanvasSorting.h"

#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// The cases fill this with positional brace lists, so the field order matters and a new field
// belongs at the end with a default. The corner x0, y0 is the lower one.
struct ElementDesc
{
    float x0, y0, x1, y1;
    int material;
    unsigned texture;
    bool alphaOnly = false;
    bool clip = false;
    float clipRect[4] = {0, 0, 0, 0};
    // False gives the element a depth of 2 units, which makes it a barrier in the sort.
    bool flat = true;
    bool marker = false;
    unsigned alphaTexture = 0;
};

// The instruction carries no mesh, so an ordinary element comes out as not visible. The expected
// orders still contain it, so neither depth assignment nor sorting drops elements by that flag.
BatchElement MakeElement(const ElementDesc& desc, int index)
{
    CanvasInstruction instruction;
    instruction.canvasBounds = MinMaxAABB(Vector3f(desc.x0, desc.y0, 0.0f), Vector3f(desc.x1, desc.y1, desc.flat ? 0.0f : 2.0f));
    // Has to follow the bounds and precede MakeBatchElement, because the packed rects and the flat
    // flag are worked out here.
    instruction.UpdateRectsFromCanvasBounds();
    instruction.materials[0] = desc.material;
    instruction.subMeshCount = 1;
    instruction.textureId = desc.texture;
    instruction.alphaTextureId = desc.alphaTexture;
    instruction.alphaOnlyTexture = desc.alphaOnly;
    instruction.clipEnabled = desc.clip;
    for (int i = 0; i < 4; ++i)
        instruction.clipRect[i] = desc.clipRect[i];
    instruction.isNestedCanvas = desc.marker;
    instruction.instructionIndex = index;
    BatchElement element;
    MakeBatchElement(element, instruction, 0, true);
    return element;
}

std::vector<BatchElement> MakeElements(const std::vector<ElementDesc>& descs)
{
    std::vector<BatchElement> elements;
    for (size_t i = 0; i < descs.size(); ++i)
        elements.push_back(MakeElement(descs[i], int(i)));
    return elements;
}

// Returns the array index of the element at each sorted place: {3, 1, 2, 0} means that element 3
// comes first. The output needs room for as many elements as the input.
std::vector<int> SortedOrder(const std::vector<BatchElement>& elements, int cellSize)
{
    std::vector<BatchElement> out(elements.size());
    SortCanvasElements(elements.data(), int(elements.size()), out.data(), cellSize);
    std::vector<int> order;
    for (const BatchElement& e : out)
        order.push_back(e.index);
    return order;
}

// The keys stay in array order, so depths[i] belongs to elements[i].
std::vector<int> Depths(const std::vector<BatchElement>& elements, int cellSize)
{
    std::vector<BatchSortKey> keys(elements.size());
    AssignElementDepths(elements.data(), int(elements.size()), keys.data(), cellSize);
    std::vector<int> depths;
    for (const BatchSortKey& key : keys)
        depths.push_back(key.depth);
    return depths;
}

TEST(CanvasSorting, DepthsFollowIncompatibleOverlap)
{
    const float clipA[4] = {0, 0, 100, 100};
    const float clipB[4] = {0, 0, 100, 100.5f};
    struct Case
    {
        const char* name;
        std::vector<ElementDesc> descs;
        // An element takes the highest layer among the earlier ones it overlaps, plus one where
        // they are incompatible. In the stack case the fourth element meets layer 2 with an equal
        // material and stays in it: 0, 1, 2, 2.
        std::vector<int> depths;
        // In the first case all depths are 0, so material and texture decide: (1, 1), (1, 5), (2,
        // 0), (2, 1) are elements 3, 1, 2, 0.
        std::vector<int> order;
    } cases[] = {
        {"apart, grouped by material then texture",
         {{0, 0, 10, 10, 2, 1}, {20, 0, 30, 10, 1, 5}, {40, 0, 50, 10, 2, 0}, {60, 0, 70, 10, 1, 1}},
         {0, 0, 0, 0},
         {3, 1, 2, 0}},
        {"text over an image; a second image over only the first joins layer 0",
         {{0, 0, 10, 10, 1, 1}, {5, 5, 15, 15, 2, 9}, {-5, -5, 2, 2, 1, 1}},
         {0, 1, 0},
         {0, 2, 1}},
        {"compatible overlap shares a layer and keeps array order",
         {{0, 0, 10, 10, 3, 4}, {2, 2, 12, 12, 3, 4}},
         {0, 0},
         {0, 1}},
        {"alpha texture takes no part", {{0, 0, 10, 10, 3, 4, false, false, {}, true, false, 7}, {2, 2, 12, 12, 3, 4, false, false, {}, true, false, 8}}, {0, 0}, {0, 1}},
        {"touching edges do not overlap", {{0, 0, 10, 10, 1, 1}, {10, 0, 20, 10, 2, 2}, {0, 10, 10, 20, 3, 3}}, {0, 0, 0}, {0, 1, 2}},
        {"alpha-only flag differs", {{0, 0, 10, 10, 1, 1, true}, {2, 2, 12, 12, 1, 1, false}}, {0, 1}, {0, 1}},
        {"clip rects within 1e-6 agree",
         {{0, 0, 10, 10, 1, 1, false, true, {0, 0, 100, 100}}, {2, 2, 12, 12, 1, 1, false, true, {0, 0, 100, 100.0000005f}}},
         {0, 0},
         {0, 1}},
        {"clip rects that differ conflict",
         {{0, 0, 10, 10, 1, 1, false, true, {clipA[0], clipA[1], clipA[2], clipA[3]}},
          {2, 2, 12, 12, 1, 1, false, true, {clipB[0], clipB[1], clipB[2], clipB[3]}}},
         {0, 1},
         {0, 1}},
        {"barriers take consecutive layers and lift what follows",
         {{0, 0, 10, 10, 1, 1}, {50, 50, 60, 60, 0, 0, false, false, {}, true, true}, {70, 70, 80, 80, 1, 1, false, false, {}, false},
          {100, 0, 110, 10, 1, 1}, {200, 0, 210, 10, 2, 1}},
         {0, 1, 2, 3, 3},
         {0, 1, 2, 3, 4}},
        {"layer on top of a stack", {{0, 0, 10, 10, 1, 1}, {1, 1, 9, 9, 2, 1}, {2, 2, 8, 8, 1, 1}, {3, 3, 7, 7, 1, 1}}, {0, 1, 2, 2}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        const std::vector<BatchElement> elements = MakeElements(c.descs);
        // A size of 1 spreads a rect over many cells, while 100000 gathers scenes with positive
        // coordinates in a single one.
        for (int cellSize : {1, 3, 64, 100000})
        {
            EXPECT_EQ(c.depths, Depths(elements, cellSize)) << c.name << ", cell " << cellSize;
            EXPECT_EQ(c.order, SortedOrder(elements, cellSize)) << c.name << ", cell " << cellSize;
        }
    }
}

TEST(CanvasSorting, ExtremeAndNonFiniteRectsNeitherCrashNorOverflow)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3e9 is beyond a 32-bit int, but divided by the cell size of 2^20 it is about 2861. Floats
    // near 3e9 lie 256 apart, so adding 1e3 still gives the rect a width.
    std::vector<BatchElement> elements = MakeElements({{0, 0, 10, 10, 1, 1}, {3e9f, 3e9f, 3e9f + 1e3f, 3e9f + 1e3f, 2, 2},
                                                       {-inf, 0, inf, 10, 3, 3}, {nan, nan, nan, nan, 4, 4}, {1, 1, 9, 9, 5, 5}});
    // Rects that are not finite are recorded nowhere and take the base layer.
    const std::vector<int> depths = Depths(elements, 1 << 20);
    EXPECT_EQ(0, depths[0]);
    EXPECT_EQ(0, depths[1]);
    // Handled like a finite rect, this one would sit on layer 1 above the first element and push
    // the last element to layer 2.
    EXPECT_EQ(0, depths[2]);
    EXPECT_EQ(0, depths[3]);
    EXPECT_EQ(1, depths[4]);
    // Rects that are not finite still appear in the output.
    EXPECT_EQ(5u, SortedOrder(elements, 1 << 20).size());
}

// Random element sets against the grid-free Python model; the order is the same for every cell size.
TEST(CanvasSorting, MatchesIndependentModelOnRandomSets)
{
    // The standard fixes the sequence of this generator, and the values are reduced with a plain
    // modulo instead of library distributions, whose results differ between implementations. The
    // sets are thus the same in each run.
    std::mt19937 random(20261219);
    int deepest = 0;
    bool reordered = false;
    for (int set = 0; set < 12; ++set)
    {
        std::vector<ElementDesc> descs;
        const int count = 20 + int(random() % 120);
        for (int i = 0; i < count; ++i)
        {
            // Half-unit coordinates never fall on a cell line of a whole cell size.
            ElementDesc desc;
            desc.x0 = float(int(random() % 400)) + 0.5f;
            desc.y0 = float(int(random() % 300)) + 0.5f;
            desc.x1 = desc.x0 + float(1 + random() % 120);
            desc.y1 = desc.y0 + float(1 + random() % 90);
            desc.material = 1 + int(random() % 3);
            desc.texture = unsigned(random() % 3) * 4;
            desc.alphaOnly = random() % 8 == 0;
            desc.clip = random() % 4 == 0;
            desc.clipRect[2] = random() % 2 ? 100.0f : 200.0f;
            desc.clipRect[3] = 100.0f;
            // Barriers are kept rare, because each one lifts everything after it and would hide
            // the layering by overlap.
            desc.flat = random() % 40 != 0;
            desc.marker = random() % 50 == 0;
            // Varied here but not written to the script's input, so agreement with the script
            // shows that the alpha texture has no effect on the order.
            desc.alphaTexture = unsigned(random() % 2);
            descs.push_back(desc);
        }
        const std::vector<BatchElement> elements = MakeElements(descs);

        // mkstemp writes the final name over the X characters, so this has to be a writable array.
        char path[] = "/tmp/qorva_canvas_sort_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        // The stream takes over the descriptor, and fclose closes both.
        FILE* file = fdopen(fd, "w");
        // Nine significant digits bring a float back exactly, so the script works on the same
        // values.
        for (const ElementDesc& s : descs)
            std::fprintf(file, "%.9g %.9g %.9g %.9g %d %u %d %d %.9g %.9g %.9g %.9g %d %d\n", s.x0, s.y0, s.x1, s.y1, s.material,
                         s.texture, int(s.alphaOnly), int(s.clip), s.clipRect[0], s.clipRect[1], s.clipRect[2], s.clipRect[3],
                         int(s.flat), int(s.marker));
        // Closing flushes the buffer; the script started next would otherwise read a cut-off file.
        std::fclose(file);
        const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/UI/Tests/Data/canvas_sort_model.py < " + path;
        std::vector<int> expected;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(nullptr, pipe);
        int value = 0;
        while (std::fscanf(pipe, "%d", &value) == 1)
            expected.push_back(value);
        // The output has been read to its end by now, and a nonzero status means that the script
        // failed.
        EXPECT_EQ(0, pclose(pipe));
        std::remove(path);
        // A wrong count ends the test here, after the temporary file has been removed.
        ASSERT_EQ(size_t(count), expected.size());

        for (int cellSize : {1, 7, 32, 150, 5000})
            EXPECT_EQ(expected, SortedOrder(elements, cellSize)) << "set " << set << ", cell " << cellSize;
        const std::vector<int> depths = Depths(elements, 16);
        deepest = std::max(deepest, *std::max_element(depths.begin(), depths.end()));
        reordered = reordered || !std::is_sorted(expected.begin(), expected.end());
    }
    // The sets exercise stacked layers and real reordering, not only the trivial order.
    EXPECT_GE(deepest, 4);
    // Without this, a sort that returned its input unchanged could pass on sets that need no
    // reordering.
    EXPECT_TRUE(reordered);
}

// Keys whose every byte varies (negative and large materials, wide texture ids, more than 256
// layers) order as the four-field comparison orders them.
TEST(CanvasSorting, WideKeysOrderAsTheFieldComparison)
{
    // Materials compare as signed numbers, so the negative ones come first. The textures below
    // compare as unsigned, so 0xffffffff comes last.
    const int materials[] = {-5, std::numeric_limits<int>::min() + 1, 0x7fffff00, 300, -70000, 1};
    const unsigned textures[] = {0xffffffffu, 0x10000u, 0x100u, 0u, 0x80000001u};
    std::vector<ElementDesc> descs;
    for (int i = 0; i < 700; ++i)
    {
        // A stack of incompatible elements (one layer each) beside scattered ones.
        const bool stacked = i % 2 == 0;
        // The 350 stacked elements all overlap, and neighbours in the stack differ in material, so
        // each one opens a new layer and the last reaches 349. The scattered ones start at x =
        // 1000 and stay clear of the stack.
        const float x = stacked ? float(i % 3) * 0.25f : 1000.0f + float((i * 37) % 900);
        const float y = stacked ? 0.0f : float((i * 53) % 700);
        descs.push_back({x, y, x + 20, y + 20, materials[(i / 2) % 6], textures[i % 5]});
    }
    const std::vector<BatchElement> elements = MakeElements(descs);
    std::vector<BatchSortKey> keys(elements.size());
    AssignElementDepths(elements.data(), int(elements.size()), keys.data(), 64);
    // The index as last criterion leaves no ties, so an unstable sort has just one possible
    // result.
    std::sort(keys.begin(), keys.end(), [](const BatchSortKey& a, const BatchSortKey& b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.material != b.material)
            return a.material < b.material;
        if (a.textureId != b.textureId)
            return a.textureId < b.textureId;
        return a.index < b.index;
    });
    // Depths above 256 need more than one byte, which the key comparison has to get right.
    ASSERT_GT(keys.back().depth, 256);
    std::vector<int> expected;
    for (const BatchSortKey& key : keys)
        expected.push_back(key.index);
    std::vector<int32_t> order(elements.size());
    // This variant yields indices and SortCanvasElements yields elements; both must give the same
    // order.
    SortCanvasElementOrder(elements.data(), int(elements.size()), order.data(), 64);
    EXPECT_EQ(expected, std::vector<int>(order.begin(), order.end()));
    EXPECT_EQ(expected, SortedOrder(elements, 64));
}

TEST(CanvasSorting, MakeBatchElementVisibility)
{
    Mesh* mesh = NewObject<Mesh>();
    // The mesh's ID stands in as the material, since the check needs an ID that belongs to a live
    // object. The "material gone" case uses one that does not.
    const int material = mesh->GetInstanceID();
    SharedMeshData* meshData = mesh->AcquireSharedMeshData();
    CanvasInstruction base;
    base.canvasBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(10, 10, 0));
    base.UpdateRectsFromCanvasBounds();
    base.meshData = meshData;
    base.subMeshCount = 1;
    base.materials[0] = material;
    base.subMeshes[0].vertexCount = 4;
    base.subMeshes[0].indexCount = 6;
    base.instructionIndex = 12;

    struct Case
    {
        const char* name;
        void (*change)(CanvasInstruction&);
        int k;
        // Drops elements without width or height, as the screen space cases do. World space passes
        // false and keeps them, but infinite bounds are refused either way.
        bool cullDegenerate;
        bool visible;
    } cases[] = {
        {"plain", [](CanvasInstruction&) {}, 0, true, true},
        {"sub-mesh beyond the count", [](CanvasInstruction&) {}, 1, true, false},
        {"culled", [](CanvasInstruction& i) { i.cull = true; }, 0, true, false},
        {"no mesh", [](CanvasInstruction& i) { i.meshData = nullptr; }, 0, true, false},
        {"no vertices", [](CanvasInstruction& i) { i.subMeshes[0].vertexCount = 0; }, 0, true, false},
        {"no indices", [](CanvasInstruction& i) { i.subMeshes[0].indexCount = 0; }, 0, true, false},
        {"group alpha 0", [](CanvasInstruction& i) { i.groupAlpha = 0.0f; }, 0, true, false},
        {"colour alpha 0", [](CanvasInstruction& i) { i.color.a = 0.0f; }, 0, true, false},
        {"material gone", [](CanvasInstruction& i) { i.materials[0] = 0x7ffffff0; }, 0, true, false},
        {"zero width, screen space", [](CanvasInstruction& i) { i.canvasBounds.m_Max.x = 0.0f; i.UpdateRectsFromCanvasBounds(); }, 0, true, false},
        {"zero width, world space", [](CanvasInstruction& i) { i.canvasBounds.m_Max.x = 0.0f; i.UpdateRectsFromCanvasBounds(); }, 0, false, true},
        {"infinite bounds", [](CanvasInstruction& i) { i.canvasBounds.m_Max.x = std::numeric_limits<float>::infinity(); i.UpdateRectsFromCanvasBounds(); }, 0, false, false},
        {"nested marker always kept", [](CanvasInstruction& i) { i.isNestedCanvas = true; i.meshData = nullptr; i.subMeshCount = 0; }, 0, true, true},
    };
    for (const Case& c : cases)
    {
        CanvasInstruction instruction = base;
        c.change(instruction);
        BatchElement element;
        MakeBatchElement(element, instruction, c.k, c.cullDegenerate);
        EXPECT_EQ(c.visible, element.visible) << c.name;
        EXPECT_EQ(12, element.index) << c.name;
        // A sub-mesh beyond the count yields material 0, and so does the nested marker, whose
        // count is 0.
        EXPECT_EQ(c.k < instruction.subMeshCount ? instruction.materials[c.k] : 0, element.material) << c.name;
    }
    // The copies of base share the pointer without counting it, so one release matches the one
    // acquire.
    meshData->Release();
    DestroySingleObject(mesh);
}
}  // namespace
