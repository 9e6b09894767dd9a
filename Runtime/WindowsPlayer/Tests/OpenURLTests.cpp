#include "WindowsPlayer/OpenURL.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// Puts a recording "xdg-open" first on PATH: it writes its argument count and arguments, one per line.
struct FakeOpener
{
    fs::path folder;
    fs::path record;
    std::string savedPath;

    FakeOpener()
    {
        folder = fs::path(testing::TempDir()) / ("qorva_openurl_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        record = folder / "record.txt";
        fs::path script = folder / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << (folder / "partial").string() << "\"\nmv \""
                              << (folder / "partial").string() << "\" \"" << record.string() << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);
    }
    ~FakeOpener()
    {
        setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(folder);
    }
    // The recorded arguments, or "" when the opener did not run within a few seconds.
    std::string Wait(double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (fs::exists(record))
            {
                std::ifstream in(record);
                std::stringstream s;
                s << in.rdbuf();
                fs::remove(record);
                return s.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }
};
} // namespace

TEST(OpenURL, TheUrlReachesTheHandlerAsOneArgumentUnchanged)
{
    FakeOpener opener;
    const char* urls[] = {
        "https://example.com/a b;c?q=$(touch x)&r=`id`|'\"",
        "http://example.com/caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC",
        "mailto:someone@example.com",
        "FILE:///tmp/report.txt",
    };
    for (const char* url : urls)
    {
        OutputCapture out;
        OpenURL(url);
        EXPECT_EQ(opener.Wait(10), std::string("1\n") + url + "\n") << url;
        EXPECT_EQ(out.Stop(), "");
    }
    EXPECT_FALSE(fs::exists("x"));
}

TEST(OpenURL, OtherSchemesAndOptionsAreRefusedWithTheLogLine)
{
    FakeOpener opener;
    for (const char* url : {"", "-h", "--help", "javascript:alert(1)", "notascheme", "ms-settings:display"})
    {
        OutputCapture out;
        OpenURL(url);
        EXPECT_EQ(out.Stop(), "OpenURL failed with error 31\n") << url;
    }
    EXPECT_EQ(opener.Wait(0.2), "");
}
