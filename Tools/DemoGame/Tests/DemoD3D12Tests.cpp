// The real player on the demo with "-force-d3d12": "d3d12.dll" is vkd3d over Vulkan, the only Vulkan
// device lavapipe (VK_ICD_FILENAMES names its manifest). The back end loads, logs its capability block
// and makes the Direct3D 12 device, whose swap chain the window's mode switch creates; the solid-clear
// demo's camera clears the back buffer every frame and the screen shot, read back through the device,
// is its background in every pixel. With no Vulkan device the adapter line is logged and the player
// falls back to the GL device.
#include "DemoPictures.h"
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// One copy of the demo written with "--solid-clear" for every case of the program.
const fs::path& SolidClearGame()
{
    static fs::path game;
    if (game.empty())
    {
        game = fs::path(testing::TempDir()) / ("qorva_demo_d3d12_game_" + std::to_string(getpid()));
        fs::remove_all(game);
        fs::copy(fs::path(QORVA_DEMO_FOLDER), game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (game / "Demo_Data").string() + "' --solid-clear > '" +
                                 (game / "tool.out").string() + "' 2>&1";
        EXPECT_EQ(0, std::system(tool.c_str()));
    }
    return game;
}

struct D3D12Run
{
    fs::path root, shot;
    std::string log;
    int status = -1;

    D3D12Run(const std::string& name, const std::string& icd, const fs::path& game)
    {
        root = fs::path(testing::TempDir()) / ("qorva_demo_d3d12_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        shot = root / "shot.png";
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = root / "output.txt";
        run.logPath = root / "player.log";
        const std::vector<std::string> args = {"-no-dialogs", "-force-d3d12", "-frames", "10", "-screen-fullscreen", "0",
                                               "-screen-width", "320", "-screen-height", "240", "-screenshot", shot.string(),
                                               "-logFile", run.logPath.string()};
        run.pid = SpawnPlayer(game / "Demo", run.outputPath, root, args, {"VK_ICD_FILENAMES=" + icd, "HOME=" + root.string()});
        status = run.Wait(120);
        log = run.Output();
    }
    ~D3D12Run() { fs::remove_all(root); }

    // Where the text starts in the log, or npos.
    size_t At(const std::string& text) const { return log.find(text); }
};

const char* kGLDevice = "OPENGL LOG: Creating OpenGL 4.5 graphics device";
}  // namespace

TEST(DemoD3D12, TheDeviceOnLavapipeClearsTheBackBufferToTheCameraBackground)
{
    D3D12Run run("lavapipe", QORVA_LAVAPIPE_ICD, SolidClearGame());
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    const size_t forced = run.At("Forcing GfxDevice: Direct3D 12\n");
    const size_t loaded = run.At("d3d12: loaded!\n");
    const size_t block = run.At("Direct3D:\n    Version:         Direct3D 12 [level 11.0]\n    Renderer:        llvmpipe (");
    const size_t vendor = run.At("    Vendor:          Unknown (ID=10005)\n    VRAM:            ");
    ASSERT_NE(forced, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(loaded, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(block, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(vendor, std::string::npos) << run.log.substr(0, 4000);
    EXPECT_LT(forced, loaded);
    EXPECT_LT(loaded, block);
    EXPECT_LT(block, vendor);
    // The Direct3D 12 device runs the frames: no other device is made, nothing failed.
    EXPECT_EQ(run.At(kGLDevice), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_EQ(run.At("d3d12: failed"), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_EQ(run.At("d3d12: swapchain present failed"), std::string::npos);
    EXPECT_NE(run.At("DemoSpinner: screenshot of frame 10"), std::string::npos) << run.log.substr(0, 4000);
    // vkd3d's own notes stay out of the log.
    EXPECT_EQ(run.At("fixme:"), std::string::npos) << run.log.substr(0, 4000);

    // Every pixel is the solid-clear camera's background (49, 77, 121), as the GL and Direct3D 9
    // devices show it.
    demopictures::Picture picture;
    ASSERT_TRUE(demopictures::ReadPng(run.shot.string(), picture)) << run.log.substr(0, 3000);
    ASSERT_EQ(320, picture.width);
    ASSERT_EQ(240, picture.height);
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const uint8_t* p = picture.At(x, y);
            wrong += p[0] != 49 || p[1] != 77 || p[2] != 121;
        }
    EXPECT_EQ(0, wrong) << "pixels that are not the clear colour";
}

TEST(DemoD3D12, WithoutAVulkanDeviceTheAdapterLineAndTheGLDevice)
{
    D3D12Run run("novulkan", "/nonexistent/qorva_no_vulkan_icd.json", SolidClearGame());
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    const size_t loaded = run.At("d3d12: loaded!\n");
    const size_t adapter = run.At("d3d12: could not find an adapter (0x8000ffff).\n");
    const size_t gl = run.At(kGLDevice);
    ASSERT_NE(loaded, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(adapter, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(gl, std::string::npos) << run.log.substr(0, 4000);
    EXPECT_LT(loaded, adapter);
    EXPECT_LT(adapter, gl);
    EXPECT_EQ(run.At("Direct3D:\n"), std::string::npos);
}
