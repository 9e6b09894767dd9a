/*
 * Checks the folders derived from the executable's own path, and the per-user folders derived from
 * the environment, which the tests redirect to a temporary directory.
 */
#include "WindowsPlayer/WindowsLocalFileSystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(WindowsLocalFileSystem, ApplicationFolders)
{
    WindowsLocalFileSystem handler;
    // /proc/self/exe is a symbolic link; resolving it gives the real path of the running test
    // binary.
    const std::string expected = fs::canonical("/proc/self/exe").string();
    EXPECT_EQ(std::string(handler.GetApplicationPath().c_str()), expected);
    const std::string folder = fs::path(expected).parent_path().string();
    EXPECT_EQ(std::string(handler.GetApplicationFolder().c_str()), folder);
    EXPECT_EQ(std::string(handler.GetDataFolder().c_str()), folder + "/Data");
    EXPECT_EQ(std::string(handler.GetManagedFolder().c_str()), folder + "/Data/Managed");
    EXPECT_EQ(handler.GetUnnamedFolder(), "");
    EXPECT_EQ(WindowsLocalFileSystem::ToForwardSlashes("C:\\Games\\a/b"), "C:/Games/a/b");
}

TEST(WindowsLocalFileSystem, UserDataAndCachesFolders)
{
    // The process id keeps test processes running at the same time out of each other's directory.
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_userdata_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const char* home = getenv("HOME");
    // A copy is needed because the pointer from getenv may no longer be valid once the environment
    // is changed.
    const std::string savedHome = home ? home : "";
    {
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        WindowsLocalFileSystem handler;
        EXPECT_EQ(std::string(handler.GetUserDataFolder().c_str()), (root / "Qorva").string());
        EXPECT_TRUE(fs::is_directory(root / "Qorva"));
        EXPECT_EQ(std::string(handler.GetCachesFolder().c_str()), (root / "Qorva" / "Caches").string());
        EXPECT_TRUE(fs::is_directory(root / "Qorva" / "Caches"));
    }
    {
        // Without a roaming folder both are empty and nothing is created.
        unsetenv("XDG_CONFIG_HOME");
        // By the XDG convention a missing XDG_CONFIG_HOME falls back to .config under HOME, so
        // HOME has to go as well.
        unsetenv("HOME");
        WindowsLocalFileSystem handler;
        EXPECT_EQ(handler.GetUserDataFolder(), "");
        EXPECT_EQ(handler.GetCachesFolder(), "");
    }
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    fs::remove_all(root);
}
