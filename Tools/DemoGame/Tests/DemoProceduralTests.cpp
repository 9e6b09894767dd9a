// The procedural test game end to end: the demo tool writes it ("--procedural"), the real player
// runs it headless on the GL core device and its spinner shoots frame 3. The script's
// Resources.Load found the material with its outputs generated, changed the tint and saw the
// diffuse pixels change; the picture shows the regenerated diffuse output equal to the numpy
// model of the graph with the new tint, and the DXT5 normal map within the block error of the
// model's normal map laid out as the normal-map usage lays it out.
#include "../DemoProcedural.h"
#include "DemoPictures.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kSize = demoprocedural::kOutputSize;

// The model's RGBA bytes of one output with a tint and seed (row 0 first).
std::vector<uint8_t> Model(const Scratch& scratch, uint32_t output, const float* t, int seed = demoprocedural::kSeed)
{
    const std::vector<uint8_t> package = demoprocedural::MakePackage();
    const fs::path file = scratch.root / "package.bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
    char tint[128];
    std::snprintf(tint, sizeof(tint), "tint=%.9g,%.9g,%.9g,%.9g", t[0], t[1], t[2], t[3]);
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_KIT_MODEL + " '" + file.string() + "' '" + scratch.root.string() +
                                "' Bricks:" + std::to_string(output) + ":6:6:" + std::to_string(seed) + ":1:" + tint;
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(scratch.root / (std::to_string(output) + ".rgba"), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Picture RunProceduralGame(Scratch& scratch, std::string& log, const char* option = "--procedural", bool make = true)
{
    const fs::path game = scratch.root / "game";
    Picture picture;
    if (make && testgame::MakeTestGame(scratch, game, option) != 0)
    {
        ADD_FAILURE() << ReadText(scratch.root / "tool.out");
        return picture;
    }
    const fs::path shot = scratch.root / "shot.png", logFile = scratch.root / "player.log";
    fs::remove(shot);
    fs::remove(logFile);
    testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                      {"-screen-width", std::to_string(demoprocedural::kPictureWidth), "-screen-height",
                                       std::to_string(demoprocedural::kPictureHeight), "-frames", "3", "-screenshot", shot.string(),
                                       "-logFile", logFile.string()});
    // The game never quits: once the shot is a whole PNG the player is stopped. The bound is against
    // a hung player only.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && !(fs::exists(shot) && demopictures::ReadPng(shot.string(), picture)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log = ReadText(logFile) + ReadText(scratch.root / "player.out");
    return picture;
}

// The largest difference of the colour channels over a quad, the texel at (x, y) (row 0 first)
// against the shot's pixel; the sum for the mean.
struct Difference
{
    int worst = 0;
    double sum = 0;
    int count = 0;
};

Difference Compare(const Picture& picture, int left, const std::vector<uint8_t>& expected)
{
    Difference d;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // Graphics.DrawTexture shows texel row 0 at the top of the quad, and the shot's rows run
            // from the top.
            const uint8_t* shot = picture.At(left + x, demoprocedural::kPictureHeight - kSize + y);
            const uint8_t* texel = &expected[(size_t(y) * kSize + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
            {
                const int diff = std::abs(int(shot[c]) - int(texel[c]));
                d.worst = std::max(d.worst, diff);
                d.sum += diff;
                ++d.count;
            }
        }
    return d;
}
}  // namespace

TEST(DemoProceduralGame, TheGeneratedOutputsEqualTheModelAfterTheScriptsChange)
{
    Scratch scratch("qorva_procedural_game");
    std::string log;
    const Picture picture = RunProceduralGame(scratch, log);
    ASSERT_EQ(picture.width, demoprocedural::kPictureWidth) << log;
    ASSERT_EQ(picture.height, demoprocedural::kPictureHeight);
    EXPECT_NE(log.find("DemoSpinner: screenshot of frame 3"), std::string::npos) << log;
    // The pixels the new tint changes, by the model: those the noise does not darken to black.
    const std::vector<uint8_t> stored = Model(scratch, demoprocedural::kDiffuseID, demoprocedural::kStoredTint);
    const std::vector<uint8_t> diffuse = Model(scratch, demoprocedural::kDiffuseID, demoprocedural::kScriptTint);
    ASSERT_EQ(diffuse.size(), size_t(kSize * kSize * 4));
    ASSERT_EQ(stored.size(), diffuse.size());
    int changed = 0;
    for (size_t p = 0; p < diffuse.size() / 4; ++p)
        changed += std::memcmp(&diffuse[p * 4], &stored[p * 4], 3) != 0;
    EXPECT_GT(changed, 0);
    const std::string changes = "DemoProcedural: tint changed, " + std::to_string(changed) + " of 4096 diffuse pixels differ, processing False";
    for (const std::string& line : {std::string("DemoProcedural: loaded ProceduralBricks, diffuse 64x64 RGBA32, normal 64x64 DXT5, generated True, main texture True"),
                                    changes})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("Failed to"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error Code"), std::string::npos) << log;

    std::vector<uint8_t> normal = Model(scratch, demoprocedural::kNormalID, demoprocedural::kScriptTint);
    ASSERT_EQ(normal.size(), diffuse.size());
    const Difference d = Compare(picture, 0, diffuse);
    EXPECT_LE(d.worst, 2);
    // The normal-map usage lays the map out with the inverted green in red, green and blue and red
    // in alpha; the quad blends the DXT5 texels over the black picture (colour times alpha), within
    // the blocks' error.
    for (size_t p = 0; p < normal.size() / 4; ++p)
    {
        const int red = normal[p * 4], green = normal[p * 4 + 1];
        const uint8_t shown = uint8_t(((255 - green) * red + 127) / 255);
        normal[p * 4] = normal[p * 4 + 1] = normal[p * 4 + 2] = shown;
    }
    const Difference n = Compare(picture, kSize, normal);
    EXPECT_LE(n.worst, 24);
    EXPECT_LT(n.sum / n.count, 4.0);
    // Outside the two quads the camera's black picture.
    for (const auto& [x, y] : {std::pair<int, int>{200, 100}, {130, demoprocedural::kPictureHeight - 1}, {10, 20}})
        EXPECT_EQ(picture.At(x, y)[0] + picture.At(x, y)[1] + picture.At(x, y)[2], 0) << x << ", " << y;
}

namespace
{
long Checksum(const std::vector<uint8_t>& rgba)
{
    long sum = 0;
    for (size_t p = 0; p < rgba.size() / 4; ++p)
        sum += rgba[p * 4] + 3 * rgba[p * 4 + 1] + 7 * rgba[p * 4 + 2] + 11 * rgba[p * 4 + 3];
    return sum;
}

std::map<std::string, std::vector<uint8_t>> CacheFiles(const fs::path& root)
{
    std::map<std::string, std::vector<uint8_t>> files;
    if (fs::exists(root))
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() == ".cache")
            {
                std::ifstream in(entry.path(), std::ios::binary);
                files[entry.path().string()] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
    return files;
}
}  // namespace

// The caching variant, run twice with one data folder: the first run finds no cached data,
// generates and writes the cache files (which the Python reader of the cache layout reads back to
// the model's pixels); the second finds them, loads from them and leaves them unchanged. Both
// runs log the model's checksum for the changed tint, the preset and the visibility answers; the
// renderer's own copy draws its own outputs (seed 3) while the source keeps its own.
TEST(DemoProceduralGame, CachedOutputsAreWrittenOnceAndReadOnTheNextRun)
{
    Scratch scratch("qorva_procedural_cache_game");
    const fs::path data = scratch.root / "home" / "data";
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.string().c_str(), 1);
    const std::vector<uint8_t> stored = Model(scratch, demoprocedural::kDiffuseID, demoprocedural::kStoredTint);
    const std::vector<uint8_t> diffuse = Model(scratch, demoprocedural::kDiffuseID, demoprocedural::kScriptTint);
    const std::vector<uint8_t> copy = Model(scratch, demoprocedural::kDiffuseID, demoprocedural::kStoredTint, demoprocedural::kCloneSeed);
    ASSERT_EQ(copy.size(), size_t(kSize * kSize * 4));
    std::map<std::string, std::vector<uint8_t>> firstFiles;
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        std::string log;
        const Picture picture = RunProceduralGame(scratch, log, "--procedural-cache", run == 0);
        ASSERT_EQ(picture.width, demoprocedural::kPictureWidth) << log;
        const std::string expected[] = {
            std::string("DemoProcedural: cached data available ") + (run == 0 ? "False" : "True"),
            "DemoProcedural: scale visible False, tint visible True",
            "DemoProcedural: preset <sbspresets formatversion=\"1.0\" count=\"1\">| <sbspreset pkgurl=\"pkg://ProceduralBricks/ProceduralBricks\" "
            "description=\"Exported from Qorva\" label=\"qorva\">| <presetinput identifier=\"$outputsize\" uid=\"1\" type=\"8\" value=\"6,6\"/>| "
            "<presetinput identifier=\"$randomseed\" uid=\"2\" type=\"4\" value=\"7\"/>| <presetinput identifier=\"tint\" uid=\"3\" type=\"3\" "
            "value=\"0.200000,0.450000,0.850000,1.000000\"/>| <presetinput identifier=\"scale\" uid=\"4\" type=\"0\" value=\"4.000000\"/>| "
            "</sbspreset>|</sbspresets>|",
            "DemoProcedural: copy ProceduralBricks (Instance) diffuse checksum " + std::to_string(Checksum(copy)) + ", source keeps its output True",
            "DemoProcedural: diffuse checksum " + std::to_string(Checksum(diffuse))};
        for (const std::string& line : expected)
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find("Failed to"), std::string::npos) << log;
        EXPECT_LE(Compare(picture, 0, diffuse).worst, 2);
        EXPECT_LE(Compare(picture, 2 * kSize, copy).worst, 2);
        const std::map<std::string, std::vector<uint8_t>> files = CacheFiles(data);
        ASSERT_EQ(files.size(), 2u);
        if (run == 0)
        {
            firstFiles = files;
            // The diffuse file holds the stored tint's pixels (written before the tint changed).
            for (const auto& [path, bytes] : files)
                if (fs::path(path).filename() == std::to_string(demoprocedural::kDiffuseID) + ".cache")
                {
                    const fs::path raw = scratch.root / "decoded.raw";
                    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_CACHE_READER + " read '" + path + "' '" + raw.string() + "' > /dev/null";
                    ASSERT_EQ(std::system(command.c_str()), 0);
                    std::ifstream in(raw, std::ios::binary);
                    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), stored);
                }
        }
        else
            EXPECT_EQ(files, firstFiles);
    }
    unsetenv("XDG_DATA_HOME");
}

// A damaged global-managers file whose procedural material's type tree names its textures' UID
// field wrongly ("m_SubstinceTextureUID"): the material loads without its output UIDs, packing
// fails ("ShuffleOutputs, 5") and the material is broken. The script's rebuild at once then finds
// nothing to wait for: the game runs its three frames and quits by itself.
TEST(DemoProceduralGame, AMaterialThatFailsToPackEndsItsWaitsAndTheGameQuits)
{
    Scratch scratch("qorva_procedural_failed_pack");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(testgame::MakeTestGame(scratch, game, "--procedural"), 0) << ReadText(scratch.root / "tool.out");
    const fs::path managers = game / "Demo_Data" / "globalgamemanagers.assets";
    std::string bytes = ReadText(managers);
    const std::string field = "m_SubstanceTextureUID";
    const size_t at = bytes.find(field);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(field, at + 1), std::string::npos) << "one type tree names the field";
    bytes[at + field.find("Substance") + 5] = 'i';
    std::ofstream(managers, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    const fs::path logFile = scratch.root / "player.log";
    testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                      {"-screen-width", "320", "-screen-height", "200", "-frames", "3", "-logFile", logFile.string()});
    int status = -1;
    const bool ended = player.WaitForExit(120, status);
    const std::string log = ReadText(logFile) + ReadText(scratch.root / "player.out");
    ASSERT_TRUE(ended) << "the player hangs\n" << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    for (const char* line : {"Failed to pack substance (ShuffleOutputs, 5)",
                             "DemoProcedural: loaded ProceduralBricks, diffuse 0x0 RGBA32, normal 0x0 DXT5, generated False",
                             "DemoProcedural: tint changed, 0 of 1 diffuse pixels differ, processing False", "DemoFrameClock: quitting after 3 frames"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The broken material's waits end with their generations, not with the guard against waits
    // that nothing can end.
    EXPECT_EQ(log.find("Procedural material wait ended"), std::string::npos) << log;
}
