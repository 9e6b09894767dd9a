// The kit against an independent numpy model of its nodes, stb_perlin called directly, libsquish
// decoding its blocks, and the linker's identifier, selection, constant and channel rules.
#include "Platform/ProceduralTextureKit/ProceduralPackageFormat.h"
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"

#include <gtest/gtest.h>
#include <squish.h>
#include <stb/stb_perlin.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace proceduralkit;

namespace
{
// Builds small node-graph packages, runs them through the linker and a kit handle, and compares
// the bytes that come out with references computed elsewhere. A test pushes a package to the
// linker, optionally makes output copies or fixes inputs, selects outputs and links, and then
// computes on a handle made from the linked data. The fixture collects each output from inside the
// computed callback, so results can be read as soon as the compute call returns. Callbacks reach
// their state through file-level variables and one static fixture pointer, so only one fixture may
// live at a time. The order push, select, link, compute matters, since selections and constants
// are read when linking.
typedef PackageBuilder B;

// Graph "nodes": one output per node kind, 32 × 16 at seed 3 by default.
std::vector<uint8_t> NodesPackage()
{
    PackageBuilder builder;
    Graph& g = builder.AddGraph("nodes");
    // The values are log2 sides, so 5 and 4 give 2^5 = 32 by 2^4 = 16 pixels. The model requests
    // and the byte counts in the tests below repeat these numbers and must change with them.
    B::AddInput(g, 1, kSubstanceInputInteger2, "$outputsize", 5, 4);
    B::AddInput(g, 2, kSubstanceInputInteger, "$randomseed", 3);
    B::AddInput(g, 3, kSubstanceInputFloat4, "tint", 0.9f, 0.2f, 0.1f, 1.0f);
    const uint32_t color = B::AddNode(g, kSubstanceNodeColor, {B::Constant(0.25f, 0.5f, 0.75f, 1.0f)});
    const uint32_t gx = B::AddNode(g, kSubstanceNodeGradient, {B::Constant(0, 0, 0, 1), B::Constant(1, 0.5f, 0.2f, 1), B::Constant(0)});
    // Reads its first colour from the tint input, which exercises input operands as well as
    // constants. Its alpha falls from 1 to 0.5 down the image, so alpha is not constant in the
    // blend either.
    const uint32_t gy = B::AddNode(g, kSubstanceNodeGradient, {B::FromInput(3), B::Constant(0.1f, 0.8f, 0.3f, 0.5f), B::Constant(1)});
    const uint32_t noise = B::AddNode(g, kSubstanceNodeNoise, {B::Constant(4)});
    // The weight is the red channel of the noise, which makes this node depend on three earlier
    // ones.
    const uint32_t blend = B::AddNode(g, kSubstanceNodeBlend, {B::FromNode(gx), B::FromNode(gy), B::FromNode(noise)});
    // Maps red from 0.2..0.8 to 0..1: a value of 0.5 stays (0.5 - 0.2) / 0.6 = 0.5, while 0.1 is
    // clamped to 0.
    const uint32_t levels = B::AddNode(g, kSubstanceNodeLevels, {B::FromNode(gx), B::Constant(0.2f), B::Constant(0.8f)});
    const uint32_t normal = B::AddNode(g, kSubstanceNodeNormal, {B::FromNode(noise), B::Constant(6.0f)});
    const uint32_t nodes[] = {color, gx, gy, noise, blend, levels, normal};
    // Outputs are numbered in array order, and the tests rely on it: 101 is the colour, 102 and
    // 103 the gradients, 104 the noise, 105 the blend, 106 the levels and 107 the normal.
    for (uint32_t i = 0; i < 7; ++i)
        B::AddOutput(g, 101 + i, nodes[i], "out" + std::to_string(i));
    // A second graph of the same package: a plain colour.
    Graph& other = builder.AddGraph("other");
    // The package keeps its graphs in a vector, so adding one may move the earlier ones. For that
    // reason g is not touched after the second AddGraph.
    B::AddInput(other, 50, kSubstanceInputInteger2, "$outputsize", 2, 2);
    // Node indices count per graph, so this colour is node 0 of its own graph. 201 is also the
    // highest identifier in the package, which the renumbering test depends on.
    B::AddOutput(other, 201, B::AddNode(other, kSubstanceNodeColor, {B::Constant(1, 0, 0, 1)}), "red");
    return builder.Write();
}

std::string TempFolder()
{
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/procedural_kit_XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that cannot be opened yields an empty vector, which MaxDifference then reports as a
    // size mismatch.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the numpy model makes of one output: "graph:id:log2w:log2h:seed:mips".
std::map<uint32_t, std::vector<uint8_t>> Model(const std::vector<uint8_t>& package, const std::vector<std::string>& requests)
{
    // Writes the package to a temporary folder, runs the Python script on it with the requests as
    // arguments, and reads back one raw file per request. The result is keyed by output identifier
    // alone, so a call must not request the same output twice, even at different sizes.
    const std::string folder = TempFolder();
    {
        // The inner block closes the stream, and so flushes the file, before the script opens it.
        std::ofstream out(folder + "/package.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
    }
    std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_KIT_TEST_FOLDER + "/kit_model.py " + folder + "/package.bin " + folder;
    for (const std::string& request : requests)
        command += " " + request;
    std::map<uint32_t, std::vector<uint8_t>> result;
    // A failing script gives an empty map. Callers therefore assert on the number of entries
    // before they call at().
    if (std::system(command.c_str()) != 0)
        return result;
    for (const std::string& request : requests)
    {
        // Cuts out the second field: in "nodes:105:8:7:3:0" the colons are at 5 and 9, so the
        // identifier is the three characters from 6, "105".
        const size_t a = request.find(':'), b = request.find(':', a + 1);
        const std::string id = request.substr(a + 1, b - a - 1);
        result[uint32_t(std::stoul(id))] = ReadFile(folder + "/" + id + ".rgba");
        std::remove((folder + "/" + id + ".rgba").c_str());
    }
    std::remove((folder + "/package.bin").c_str());
    // rmdir removes only an empty folder, so the package and the output files have to be deleted
    // first.
    rmdir(folder.c_str());
    return result;
}

struct Collision
{
    uint32_t kind, previous, identifier;
};
// Filled by OnCollision, which ignores its user data. The Kit constructor empties it, so a test
// sees only the collisions of its own linker.
std::vector<Collision> gCollisions;
void OnCollision(void*, uint32_t kind, uint32_t previous, uint32_t identifier)
{
    gCollisions.push_back({kind, previous, identifier});
}

// A linker on which tests push, shuffle and select, and a kit context whose outputs land in a map.
struct Kit
{
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    SubstanceContext* context = nullptr;
    SubstanceHandle* handle = nullptr;
    // Owns the pixel buffers: the kit hands each one over on retrieval and the destructor frees
    // them.
    std::map<uint32_t, SubstanceOutputData> outputs;

    // The output callback receives no user data, so it finds the fixture through this pointer. It
    // is returned by reference so that the constructor and destructor can set it; a second live
    // Kit would take over the first one's outputs.
    static Kit*& Current()
    {
        static Kit* current = nullptr;
        return current;
    }
    // Runs inside substanceHandleCompute. It turns the output index into an identifier, retrieves
    // the output by that identifier (mode 2) and stores the record. Storing over an existing entry
    // drops the old buffer pointer, so a test that computes an output again must free the first
    // buffer itself.
    static void OnOutput(SubstanceHandle* h, uint32_t index)
    {
        SubstanceOutputDesc desc;
        ASSERT_EQ(kSubstanceOk, substanceHandleGetOutputDesc(h, index, &desc));
        SubstanceOutputData data;
        ASSERT_EQ(kSubstanceOk, substanceHandleGetOutputs(h, 2, desc.identifier, 1, &data));
        Current()->outputs[desc.identifier] = data;
    }

    Kit()
    {
        gCollisions.clear();
        Current() = this;
        EXPECT_EQ(kSubstanceOk, substanceLinkerContextInit(&linkerContext, 0x10001, 19));
        // 4 is kSubstanceLinkerCallbackCollision. The callback is set before any push so that no
        // collision goes unrecorded.
        EXPECT_EQ(kSubstanceOk, substanceLinkerContextSetCallback(linkerContext, 4, reinterpret_cast<void*>(OnCollision)));
        EXPECT_EQ(kSubstanceOk, substanceLinkerHandleInit(&linker, linkerContext));
        EXPECT_EQ(kSubstanceOk, substanceContextInit(&context, this, 0x10004, 0));
        // The cast to void* removes type checking, so the function must have exactly the signature
        // listed for its slot in the kit's header.
        substanceContextSetCallback(context, kSubstanceCallbackOutputComputed, reinterpret_cast<void*>(OnOutput));
    }
    ~Kit()
    {
        // These tests install no allocation callbacks, so std::free is the match for the kit's
        // buffers.
        for (auto& output : outputs)
            std::free(output.second.buffer);
        // Stays null in tests that never call Link. The handle goes before its context, and the
        // linker handle before the linker context.
        if (handle)
        {
            EXPECT_EQ(kSubstanceOk, substanceHandleRelease(handle));
        }
        substanceContextRelease(context);
        substanceLinkerHandleRelease(linker);
        substanceLinkerContextRelease(linkerContext);
        Current() = nullptr;
    }
    void Select(std::initializer_list<uint32_t> identifiers)
    {
        // Clearing first makes the selection exactly the given list. A failing ASSERT leaves only
        // this helper, not the test that called it; the same holds for Link and Compute.
        ASSERT_EQ(kSubstanceOk, substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectClear, 0));
        for (uint32_t id : identifiers)
            ASSERT_EQ(kSubstanceOk, substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectSelect, id));
    }
    void Link()
    {
        const void* data = nullptr;
        size_t size = 0;
        // The linked bytes belong to the linker handle, so they are not freed here, and the linker
        // is released only after the kit handle.
        ASSERT_EQ(kSubstanceOk, substanceLinkerHandleLink(linker, &data, &size));
        ASSERT_EQ(kSubstanceOk, substanceHandleInit(&handle, context, data, size, 0));
    }
    void Compute(std::initializer_list<uint32_t> identifiers)
    {
        std::vector<uint32_t> list(identifiers);
        // 2 is kSubstancePushOutputs. The computation is synchronous, so every pushed output has
        // been through the callback when Compute returns.
        ASSERT_EQ(kSubstanceOk, substanceHandlePushOutputs(handle, 2, list.data(), uint32_t(list.size()), nullptr));
        ASSERT_EQ(kSubstanceOk, substanceHandleCompute(handle, 0));
    }
    std::vector<uint8_t> Bytes(uint32_t id) const
    {
        const SubstanceOutputData& data = outputs.at(id);
        // The size follows from the record itself, including a mip count of 0 for the full chain.
        // A 32 by 16 RGBA output with one level gives 32 * 16 * 4 = 2048 bytes.
        const size_t size = substanceGetChainSize(data.width, data.height, data.pixelFormat, data.mipmapCount);
        const uint8_t* p = static_cast<const uint8_t*>(data.buffer);
        return std::vector<uint8_t>(p, p + size);
    }
};

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Two bytes differ by at most 255, so 1000 fails every tolerance used here and marks a size
    // mismatch.
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}
}  // namespace

TEST(ProceduralKit, EveryNodeEqualsTheNumpyModel)
{
    const std::vector<uint8_t> package = NodesPackage();
    Kit kit;
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandlePushAssemblyMemory(kit.linker, package.data(), package.size()));
    kit.Select({101, 102, 103, 104, 105, 106, 107});
    kit.Link();
    kit.Compute({101, 102, 103, 104, 105, 106, 107});
    std::vector<std::string> requests;
    // The fields after the identifier are log2 width, log2 height, seed and mip count. They must
    // repeat the defaults that NodesPackage stores, as the kit computes with those.
    for (uint32_t id = 101; id <= 107; ++id)
        requests.push_back("nodes:" + std::to_string(id) + ":5:4:3:1");
    const auto expected = Model(package, requests);
    ASSERT_EQ(expected.size(), 7u);
    for (uint32_t id = 101; id <= 107; ++id)
    {
        // Checked before the subscripts below, which would otherwise insert an empty record for a
        // missing output.
        ASSERT_TRUE(kit.outputs.count(id)) << id;
        EXPECT_EQ(kit.outputs[id].width, 32);
        EXPECT_EQ(kit.outputs[id].height, 16);
        // One step of tolerance leaves room for float results that fall on either side of a
        // rounding boundary.
        EXPECT_LE(MaxDifference(kit.Bytes(id), expected.at(id)), 1) << "output " << id;
    }
    // The noise node against stb_perlin called here.
    const std::vector<uint8_t> noise = kit.Bytes(104);
    int worst = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
        {
            // Samples at pixel centres with scale 4, which is also the wrap period. Pixel (0, 0)
            // reads x = 0.5 * 4 / 32 = 0.0625 and y = 0.5 * 4 / 16 = 0.125; the final 3 is the
            // package's default seed.
            const float n = stb_perlin_noise3_seed((x + 0.5f) * 4 / 32.0f, (y + 0.5f) * 4 / 16.0f, 0, 4, 4, 0, 3);
            // The same rounding as the kit's: noise of 0 gives 0.5 * 255 + 0.5 = 128.
            const int g = int(std::min(std::max(0.5f + 0.5f * n, 0.0f), 1.0f) * 255 + 0.5f);
            worst = std::max(worst, std::abs(g - int(noise[size_t(y * 32 + x) * 4])));
            EXPECT_EQ(noise[size_t(y * 32 + x) * 4 + 3], 255);
        }
    EXPECT_LE(worst, 1);
}

TEST(ProceduralKit, AFullChainOf256By128HasNineLevelsEqualToTheModel)
{
    const std::vector<uint8_t> package = NodesPackage();
    Kit kit;
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandlePushAssemblyMemory(kit.linker, package.data(), package.size()));
    const int32_t size[4] = {8, 7, 0, 0};
    // Input 1 is the output size. Fixing it before linking replaces the default 5, 4 by 8, 7,
    // which means 256 by 128.
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleSetConstantInput(kit.linker, 1, size));
    SubstanceOutputShuffle shuffle{};
    // An identity layout: each channel reads the same channel of the blend. The copy exists only
    // to ask for another mip count.
    for (uint32_t c = 0; c < 4; ++c)
        shuffle.channels[c] = {105, c, 0, 1};
    uint32_t copy = 0;
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleCreateOutputCopy(kit.linker, &copy, kSubstancePixelRGBA, 0, 2, &shuffle));
    // Only the copy is selected; its source 105 need not be.
    kit.Select({copy});
    kit.Link();
    kit.Compute({copy});
    const SubstanceOutputData& data = kit.outputs.at(copy);
    EXPECT_EQ(data.width, 256);
    EXPECT_EQ(data.height, 128);
    EXPECT_EQ(data.mipmapCount, 0);  // as asked: the full chain
    size_t levels = 0, total = 0;
    // Walks 256x128, 128x64 and so on to 2x1 and 1x1, holding a side at 1 once it gets there. That
    // is nine levels with 43691 pixels, or 174764 bytes. The exit test comes after the counting so
    // that the 1x1 level is included.
    for (int w = 256, h = 128;; w = std::max(w / 2, 1), h = std::max(h / 2, 1))
    {
        ++levels;
        total += size_t(w) * h * 4;
        if (w == 1 && h == 1)
            break;
    }
    EXPECT_EQ(levels, 9u);
    EXPECT_EQ(substanceGetChainSize(256, 128, kSubstancePixelRGBA, 0), total);
    // The model knows nothing of the copy, so it is asked for source output 105, with a mip count
    // of 0 for the full chain.
    const auto expected = Model(package, {"nodes:105:8:7:3:0"});
    ASSERT_EQ(expected.count(105), 1u);
    EXPECT_LE(MaxDifference(kit.Bytes(copy), expected.at(105)), 1);
}

TEST(ProceduralKit, BlockOutputsDecodeWithinTheCompressionErrorOfTheirPixels)
{
    const std::vector<uint8_t> package = NodesPackage();
    Kit kit;
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandlePushAssemblyMemory(kit.linker, package.data(), package.size()));
    SubstanceOutputShuffle shuffle{};
    for (uint32_t c = 0; c < 4; ++c)
        shuffle.channels[c] = {105, c, 0, 1};
    uint32_t rgba = 0, dxt1 = 0, dxt5 = 0;
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleCreateOutputCopy(kit.linker, &rgba, kSubstancePixelRGBA, 1, 2, &shuffle));
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleCreateOutputCopy(kit.linker, &dxt1, kSubstancePixelDXT1, 1, 2, &shuffle));
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleCreateOutputCopy(kit.linker, &dxt5, kSubstancePixelDXT5, 2, 2, &shuffle));
    kit.Select({rgba, dxt1, dxt5});
    kit.Link();
    kit.Compute({rgba, dxt1, dxt5});
    const std::vector<uint8_t> pixels = kit.Bytes(rgba);
    // DXT1 stores a 4 by 4 block in 8 bytes, half a byte per pixel, hence 256 bytes. DXT5 takes
    // one byte per pixel, and its second level of 16 by 8 brings it to 512 + 128 = 640.
    const struct
    {
        uint32_t id;
        int flags;
        size_t bytes;
    } cases[] = {{dxt1, squish::kDxt1, 32 * 16 / 2}, {dxt5, squish::kDxt5, 32 * 16 + 16 * 8}};
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> blocks = kit.Bytes(c.id);
        ASSERT_EQ(blocks.size(), c.bytes);
        std::vector<uint8_t> decoded(32 * 16 * 4);
        // Decodes only the first level, which lies at the start of the buffer. The second DXT5
        // level is checked by its size alone.
        squish::DecompressImage(decoded.data(), 32, 16, blocks.data(), c.flags);
        // DXT1 keeps no alpha: its colour channels are compared, DXT5's all four.
        long sum = 0;
        int worst = 0, counted = 0;
        for (size_t i = 0; i < decoded.size(); ++i)
        {
            if (c.flags == squish::kDxt1 && i % 4 == 3)
            {
                EXPECT_EQ(decoded[i], 255);
                continue;
            }
            const int d = std::abs(int(decoded[i]) - int(pixels[i]));
            sum += d;
            worst = std::max(worst, d);
            ++counted;
        }
        // A block has few colours to choose from, so single texels may be well off while the mean
        // stays small. The two limits catch a badly coded block and a general shift respectively.
        EXPECT_LE(worst, 24) << c.id;
        EXPECT_LT(double(sum) / counted, 4.0) << c.id;
    }
}

TEST(ProceduralKit, PushingAPackageTwiceRenumbersItsIdentifiersThroughTheCallback)
{
    const std::vector<uint8_t> package = NodesPackage();
    Kit kit;
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandlePushAssemblyMemory(kit.linker, package.data(), package.size()));
    EXPECT_TRUE(gCollisions.empty());
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandlePushAssemblyMemory(kit.linker, package.data(), package.size()));
    EXPECT_EQ(substanceLinkerHandleGetPushCount(kit.linker), 2u);
    // Four inputs and eight outputs collide; each gets an identifier no one used.
    ASSERT_EQ(gCollisions.size(), 12u);
    // insert reports false for a value already present, so this proves the new identifiers
    // distinct among themselves.
    std::set<uint32_t> fresh;
    size_t inputs = 0;
    for (const Collision& c : gCollisions)
    {
        EXPECT_TRUE(fresh.insert(c.identifier).second);
        // 201 is the highest identifier in the package, so anything above it cannot clash with the
        // first copy.
        EXPECT_GT(c.identifier, 201u);
        // Adds 1 for an input and 0 for an output. The inputs are 1, 2 and 3 of the first graph
        // and 50 of the second.
        inputs += c.kind == kSubstanceLinkerCollisionInput;
    }
    EXPECT_EQ(inputs, 4u);
    // The second copy of output 101 computes like the first; the seed fixed on one copy only.
    uint32_t second101 = 0, secondSeed = 0;
    for (const Collision& c : gCollisions)
    {
        // Comparing the old number is enough, without the kind, because no input and output share
        // an identifier in this package.
        if (c.previous == 101)
            second101 = c.identifier;
        if (c.previous == 2)
            secondSeed = c.identifier;
    }
    const int32_t seed[4] = {9, 0, 0, 0};
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleSetConstantInput(kit.linker, secondSeed, seed));
    EXPECT_EQ(kSubstanceNotFound, substanceLinkerHandleSetConstantInput(kit.linker, 999, seed));
    kit.Select({101, second101});
    kit.Link();
    // Seven inputs remain (one became a constant); two outputs were selected.
    SubstanceInputDesc desc;
    uint32_t count = 0;
    // The index past the last input returns an error, which ends the loop with count holding the
    // number of inputs.
    while (substanceHandleGetInputDesc(kit.handle, count, &desc) == kSubstanceOk)
    {
        EXPECT_NE(desc.identifier, secondSeed);
        ++count;
    }
    // Two pushes bring 4 + 4 inputs, less the one made constant. The inputs of the "other" graphs
    // remain although none of their outputs is selected.
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(substanceHandleGetOutputCount(kit.handle), 2u);
    kit.Compute({101, second101});
    // Exact equality holds despite the different seeds, because output 101 is a constant colour
    // that never reads the noise.
    EXPECT_EQ(kit.Bytes(101), kit.Bytes(second101));
    // An output that was not selected is refused.
    const uint32_t missing = 102;
    EXPECT_EQ(kSubstanceNotFound, substanceHandlePushOutputs(kit.handle, 2, &missing, 1, nullptr));
}

TEST(ProceduralKit, OutputCopiesTakeChannelsWithLevels)
{
    const std::vector<uint8_t> package = NodesPackage();
    Kit kit;
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandlePushAssemblyMemory(kit.linker, package.data(), package.size()));
    // Alpha first: entry 0 from gradient x's red, entries 1..3 the colour's green inverted.
    SubstanceOutputShuffle shuffle{};
    shuffle.channels[0] = {102, 0, 0.0f, 1.0f};
    // Low 1 and high 0 turn v into 1 + (0 - 1) v = 1 - v.
    for (uint32_t c = 1; c < 4; ++c)
        shuffle.channels[c] = {101, 1, 1.0f, 0.0f};
    shuffle.useLevels = 1;
    uint32_t copy = 0;
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleCreateOutputCopy(kit.linker, &copy, kSubstancePixelRGBA, 1, 2, &shuffle));
    // A copy of a copy composes the levels: inverting twice gives the channel back.
    SubstanceOutputShuffle again{};
    for (uint32_t c = 0; c < 4; ++c)
        again.channels[c] = {copy, c == 0 ? 0u : 1u, 1.0f, 0.0f};
    again.useLevels = 1;
    uint32_t twice = 0;
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleCreateOutputCopy(kit.linker, &twice, kSubstancePixelRGBA, 1, 2, &again));
    // Refusals: an unknown source, channels from two graphs, a format the kit does not make.
    SubstanceOutputShuffle bad = shuffle;
    bad.channels[2].sourceOutput = 7777;
    uint32_t ignored = 0;
    EXPECT_EQ(kSubstanceNotFound, substanceLinkerHandleCreateOutputCopy(kit.linker, &ignored, 0, 1, 2, &bad));
    bad = shuffle;
    // 201 belongs to graph "other" while the remaining channels read graph "nodes"; one copy can
    // draw on a single graph only.
    bad.channels[3].sourceOutput = 201;
    EXPECT_EQ(kSubstanceInvalidArgument, substanceLinkerHandleCreateOutputCopy(kit.linker, &ignored, 0, 1, 2, &bad));
    EXPECT_EQ(kSubstanceUnsupported, substanceLinkerHandleCreateOutputCopy(kit.linker, &ignored, 7, 1, 2, &shuffle));
    kit.Select({101, 102, copy, twice});
    kit.Link();
    kit.Compute({101, 102, copy, twice});
    const std::vector<uint8_t> color = kit.Bytes(101), gradient = kit.Bytes(102), shuffled = kit.Bytes(copy), back = kit.Bytes(twice);
    for (size_t p = 0; p < 32 * 16; ++p)
    {
        EXPECT_EQ(shuffled[p * 4], gradient[p * 4]);
        for (int c = 1; c < 4; ++c)
        {
            // Inversion happens before rounding, so the bytes need not add up to 255: green 0.5 is
            // stored as 128, its inverse 0.5 also as 128, and 255 - 128 is 127.
            EXPECT_NEAR(shuffled[p * 4 + c], 255 - color[p * 4 + 1], 1);
            EXPECT_NEAR(back[p * 4 + c], color[p * 4 + 1], 1);
        }
        EXPECT_NEAR(back[p * 4], 255 - gradient[p * 4], 1);
    }
}

namespace
{
// The kit keeps a pointer to this record when it is pushed as the input's value, so it must
// outlive the computation. OnImage fills it only when the kit asks for pixels.
SubstanceTextureInput gImageRecord;
std::vector<uint8_t> gImagePixels;
std::vector<SubstanceImageRequest> gRequests;
void OnImage(SubstanceHandle*, uint32_t, SubstanceImageRequest* request)
{
    // Copies the request, so the test can inspect it after the callback has returned.
    gRequests.push_back(*request);
    gImagePixels.assign(size_t(request->width) * request->height, 0);
    // Gives neighbouring pixels different values, wrapping modulo 256; the eight pixels used here
    // run from 0 to 49.
    for (size_t i = 0; i < gImagePixels.size(); ++i)
        gImagePixels[i] = uint8_t(i * 7);
    // Taken after assign, which may move the storage. The pixels stay in a global because the kit
    // reads them after this function returns.
    gImageRecord.buffer = gImagePixels.data();
    gImageRecord.width = uint16_t(request->width);
    gImageRecord.height = uint16_t(request->height);
    gImageRecord.pixelFormat = request->pixelFormat;
}

std::vector<uint64_t> gBudgetEvents;
void OnBudget(SubstanceHandle*, uint64_t bytes) { gBudgetEvents.push_back(bytes); }

bool gReleaseRefused = false;
void ReleaseDuringCompute(SubstanceHandle* handle, uint32_t index)
{
    // Tries the release from within the computation, where it has to be refused, and then passes
    // the output on so that the fixture still collects it.
    gReleaseRefused = substanceHandleRelease(handle) == kSubstanceBusy;
    Kit::OnOutput(handle, index);
}
}  // namespace

TEST(ProceduralKit, ImageInputsComeThroughTheImageCallback)
{
    PackageBuilder builder;
    Graph& g = builder.AddGraph("image");
    B::AddInput(g, 1, kSubstanceInputInteger2, "$outputsize", 2, 1);
    B::AddInput(g, 2, kSubstanceInputImage, "picture").imageFormat = kSubstancePixelGrey;
    B::AddOutput(g, 10, B::AddNode(g, kSubstanceNodeImage, {B::FromInput(2)}), "copy");
    const std::vector<uint8_t> package = builder.Write();
    Kit kit;
    substanceContextSetCallback(kit.context, kSubstanceCallbackInputImage, reinterpret_cast<void*>(OnImage));
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandlePushAssemblyMemory(kit.linker, package.data(), package.size()));
    kit.Select({10});
    kit.Link();
    gRequests.clear();
    std::memset(&gImageRecord, 0, sizeof(gImageRecord));
    SubstanceInputDesc desc;
    ASSERT_EQ(kSubstanceOk, substanceHandleGetInputDesc(kit.handle, 1, &desc));
    ASSERT_EQ(desc.type, uint32_t(kSubstanceInputImage));
    // The record is still all zero at this point. Pushing it only registers the pointer; the
    // pixels come during Compute.
    ASSERT_EQ(kSubstanceOk, substanceHandlePushSetInput(kit.handle, 0, 1, kSubstanceInputImage, &gImageRecord, nullptr));
    kit.Compute({10});
    ASSERT_EQ(gRequests.size(), 1u);
    EXPECT_EQ(gRequests[0].width, 4u);
    EXPECT_EQ(gRequests[0].height, 2u);
    EXPECT_EQ(gRequests[0].pixelFormat, kSubstancePixelGrey);
    const std::vector<uint8_t> out = kit.Bytes(10);
    // The image has the output's own size, 4 by 2, so nearest sampling maps pixels one to one and
    // grey is repeated into red, green and blue with alpha 255.
    for (size_t p = 0; p < 8; ++p)
    {
        EXPECT_EQ(out[p * 4], uint8_t(p * 7));
        EXPECT_EQ(out[p * 4 + 2], uint8_t(p * 7));
        EXPECT_EQ(out[p * 4 + 3], 255);
    }
    // A type that does not match the input's is refused.
    const float value[4] = {};
    EXPECT_EQ(kSubstanceInvalidArgument, substanceHandlePushSetInput(kit.handle, 0, 1, kSubstanceInputFloat, value, nullptr));
    // With the hint flag nothing is pushed, so neither the wrong type nor the null value is an
    // error.
    EXPECT_EQ(kSubstanceOk, substanceHandlePushSetInput(kit.handle, kSubstancePushHint, 1, kSubstanceInputFloat, nullptr, nullptr));
}

TEST(ProceduralKit, BudgetEventsAndReleaseWhileComputing)
{
    const std::vector<uint8_t> package = NodesPackage();
    Kit kit;
    substanceContextSetCallback(kit.context, kSubstanceCallbackMemoryBudget, reinterpret_cast<void*>(OnBudget));
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandlePushAssemblyMemory(kit.linker, package.data(), package.size()));
    kit.Select({101});
    kit.Link();
    SubstanceResources resources{};
    const uint64_t one = 1;
    // Bytes 72 to 79 hold the budget as a 64-bit number. One byte is less than any computation
    // needs, which forces the event.
    std::memcpy(resources.bytes + 72, &one, 8);
    ASSERT_EQ(kSubstanceOk, substanceHandleSetResources(kit.handle, 0, &resources, nullptr, 0));
    gBudgetEvents.clear();
    kit.Compute({101});
    ASSERT_EQ(gBudgetEvents.size(), 1u);
    // 32 * 16 pixels of four floats for seven nodes, 57344 bytes. All nodes of the graph count,
    // although only the colour output is selected; going over the budget is reported but does not
    // stop the computation.
    EXPECT_EQ(gBudgetEvents[0], 32u * 16u * 16u * 7u);
    std::memset(resources.bytes + 72, 0, 8);  // no limit
    ASSERT_EQ(kSubstanceOk, substanceHandleSetResources(kit.handle, 0, &resources, nullptr, 0));
    // The next computation stores a new record under 101, so the first buffer is freed here, and
    // clearing the map keeps the destructor from freeing it again.
    std::free(kit.outputs[101].buffer);
    kit.outputs.clear();
    substanceContextSetCallback(kit.context, kSubstanceCallbackOutputComputed, reinterpret_cast<void*>(ReleaseDuringCompute));
    kit.Compute({101});
    EXPECT_EQ(gBudgetEvents.size(), 1u);
    EXPECT_TRUE(gReleaseRefused);
    EXPECT_FALSE(substanceHandleIsComputing(kit.handle));
    // A computed output is retrieved once.
    SubstanceOutputData data;
    // The callback has already taken output 101, so asking for it a second time finds nothing.
    EXPECT_EQ(kSubstanceNotFound, substanceHandleGetOutputs(kit.handle, 2, 101, 1, &data));
}

TEST(ProceduralKit, MalformedPackagesAreRefused)
{
    const std::vector<uint8_t> good = NodesPackage();
    PackageBuilder forward;
    Graph& g = forward.AddGraph("forward");
    // The first node has index 0, and an operand may only name an earlier node.
    B::AddNode(g, kSubstanceNodeBlend, {B::FromNode(0)});  // names itself
    PackageBuilder unknown;
    B::AddNode(unknown.AddGraph("unknown"), 42, {});
    PackageBuilder repeated;
    Graph& r = repeated.AddGraph("repeated");
    B::AddInput(r, 5, kSubstanceInputFloat, "a");
    B::AddInput(r, 5, kSubstanceInputFloat, "b");
    std::vector<uint8_t> badMagic = good;
    badMagic[0] ^= 1;
    std::vector<uint8_t> hugeCount = good;
    // Bytes 8 to 11 are the little-endian graph count. Setting three of them turns 2 into
    // 0x00FFFFFF, far more graphs than the bytes could hold.
    hugeCount[8] = 0xFF;
    hugeCount[9] = 0xFF;
    hugeCount[10] = 0xFF;
    // The package ends with the label "red", so dropping three bytes leaves its length without its
    // text. The trailing case adds one byte after a complete package, which shows that the reader
    // must use up all its input.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"truncated", std::vector<uint8_t>(good.begin(), good.end() - 3)},
                 {"trailing", [&] { auto v = good; v.push_back(0); return v; }()},
                 {"bad magic", badMagic},
                 {"huge count", hugeCount},
                 {"forward node", forward.Write()},
                 {"unknown node", unknown.Write()},
                 {"repeated identifier", repeated.Write()},
                 {"empty", {}}};
    Kit kit;
    for (const auto& c : cases)
        EXPECT_EQ(kSubstanceInvalidData, substanceLinkerHandlePushAssemblyMemory(kit.linker, c.bytes.data(), c.bytes.size())) << c.name;
    EXPECT_EQ(substanceLinkerHandleGetPushCount(kit.linker), 0u);
    Package package;
    // The control case: the unmodified package reads well, so the refusals above come from the
    // changes made to it.
    EXPECT_TRUE(ReadPackage(good.data(), good.size(), package));
    // Linked data of a wrong size are refused by the handle.
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandlePushAssemblyMemory(kit.linker, good.data(), good.size()));
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleLink(kit.linker, &data, &size));
    SubstanceHandle* handle = nullptr;
    EXPECT_EQ(kSubstanceInvalidData, substanceHandleInit(&handle, kit.context, data, size - 1, 0));
    // A size of 0 makes the handle take the size from the header. The handle is a local one, so
    // the fixture does not release it.
    ASSERT_EQ(kSubstanceOk, substanceHandleInit(&handle, kit.context, data, 0, 0));  // the header's size
    EXPECT_EQ(kSubstanceOk, substanceHandleRelease(handle));
}
