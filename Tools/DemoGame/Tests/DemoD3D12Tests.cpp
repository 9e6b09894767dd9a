// The real player on the demo with "-force-d3d12": "d3d12.dll" is vkd3d over Vulkan, the only Vulkan
// device lavapipe (VK_ICD_FILENAMES names its manifest). The back end loads, makes its device and
// logs its capability block, says that its device object is not built yet, and the player runs on
// the GL device; with no Vulkan device the adapter line is logged and the player falls back alike.
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct D3D12Run
{
    std::string log;
    int status = -1;

    D3D12Run(const std::string& name, const std::string& icd)
    {
        const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_d3d12_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = root / "output.txt";
        run.logPath = root / "player.log";
        const std::vector<std::string> args = {"-no-dialogs", "-force-d3d12", "-frames", "10", "-screen-fullscreen", "0",
                                               "-screen-width", "320", "-screen-height", "240", "-logFile", run.logPath.string()};
        run.pid = SpawnPlayer(fs::path(QORVA_DEMO_FOLDER) / "Demo", run.outputPath, root, args,
                              {"VK_ICD_FILENAMES=" + icd, "HOME=" + root.string()});
        status = run.Wait(120);
        log = run.Output();
        fs::remove_all(root);
    }

    // Where the text starts in the log, or npos.
    size_t At(const std::string& text) const { return log.find(text); }
};

const char* kNotBuilt = "d3d12: the Direct3D 12 device object is not built yet; another renderer is used.\n";
const char* kGLDevice = "OPENGL LOG: Creating OpenGL 4.5 graphics device";
}  // namespace

TEST(DemoD3D12, LoadsOnLavapipeThenRunsOnTheGLDevice)
{
    D3D12Run run("lavapipe", QORVA_LAVAPIPE_ICD);
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    const size_t forced = run.At("Forcing GfxDevice: Direct3D 12\n");
    const size_t loaded = run.At("d3d12: loaded!\n");
    const size_t block = run.At("Direct3D:\n    Version:         Direct3D 12 [level 11.0]\n    Renderer:        llvmpipe (");
    const size_t vendor = run.At("    Vendor:          Unknown (ID=10005)\n    VRAM:            ");
    const size_t notBuilt = run.At(kNotBuilt);
    const size_t gl = run.At(kGLDevice);
    ASSERT_NE(forced, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(loaded, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(block, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(vendor, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(notBuilt, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(gl, std::string::npos) << run.log.substr(0, 4000);
    EXPECT_LT(forced, loaded);
    EXPECT_LT(loaded, block);
    EXPECT_LT(block, vendor);
    EXPECT_LT(vendor, notBuilt);
    EXPECT_LT(notBuilt, gl);
    EXPECT_EQ(run.log.find(kNotBuilt, notBuilt + 1), std::string::npos);
    EXPECT_EQ(run.At("d3d12: failed"), std::string::npos);
    // vkd3d's own notes stay out of the log.
    EXPECT_EQ(run.At("fixme:"), std::string::npos) << run.log.substr(0, 4000);
}

TEST(DemoD3D12, WithoutAVulkanDeviceTheAdapterLineAndTheGLDevice)
{
    D3D12Run run("novulkan", "/nonexistent/qorva_no_vulkan_icd.json");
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
    EXPECT_EQ(run.At(kNotBuilt), std::string::npos);
}
