// The threaded GL core device's context hand-over in the real player, from start to quit: apitrace's
// EGL wrapper records every call with its thread; each GL call must be made on a thread where a
// context is current, no make-current may fail, and the device's vertex-array object is deleted at
// shutdown (by the thread that then holds the context). The player's log names no failed activation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace
{
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string RunCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t got = 0;
        while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

struct TraceFindings
{
    int calls = 0;                 // GL calls seen
    int callsWithoutContext = 0;   // GL calls on a thread with no current context
    int failedMakeCurrent = 0;     // eglMakeCurrent answering EGL_FALSE
    int vertexArraysDeleted = 0;   // glDeleteVertexArrays calls
    std::string firstWithoutContext;
};

// Reads `apitrace dump --thread-ids=yes --call-nos=no`: each line starts with "@<thread> ".
TraceFindings ReadTrace(const std::string& dump)
{
    TraceFindings found;
    std::map<std::string, bool> current;  // thread -> a context is current there
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] != '@')
            continue;
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string thread = line.substr(0, space);
        const std::string call = line.substr(space + 1);
        if (call.rfind("eglMakeCurrent(", 0) == 0)
        {
            if (call.find("= EGL_FALSE") != std::string::npos)
                ++found.failedMakeCurrent;
            else
                current[thread] = call.find("ctx = NULL)") == std::string::npos;
        }
        else if (call.rfind("gl", 0) == 0 && call.rfind("glX", 0) != 0)
        {
            ++found.calls;
            if (!current[thread])
            {
                if (found.callsWithoutContext++ == 0)
                    found.firstWithoutContext = line;
            }
            if (call.rfind("glDeleteVertexArrays(", 0) == 0)
                ++found.vertexArraysDeleted;
        }
    }
    return found;
}
}  // namespace

TEST(GLESThreadedPlayer, ShutdownHandsTheContextToTheThreadMakingTheLastCalls)
{
    const fs::path demo = fs::path(QORVA_BINARY_DIR) / "Demo" / "Demo";
    ASSERT_TRUE(fs::exists(demo)) << demo;
    char pattern[] = "/tmp/qorva_threaded_shutdown_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path log = root / "player.log", trace = root / "player.trace";

    // A sanitized player needs its runtime first among the preloaded libraries, which the wrapper
    // would come before: there the player runs untraced and its log is checked alone.
    const char* wrapper = "/usr/lib/x86_64-linux-gnu/apitrace/wrappers/egltrace.so";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const bool traced = false;
#else
    const bool traced = true;
    ASSERT_TRUE(fs::exists(wrapper) && fs::exists("/usr/bin/apitrace")) << "apitrace is not installed (scripts/install-deps.sh)";
#endif
    const std::string preload = traced ? "TRACE_FILE=" + trace.string() + " LD_PRELOAD=" + wrapper + " " : "";
    const std::string command = "env -u DISPLAY LIBGL_ALWAYS_SOFTWARE=1 HOME=" + root.string() + " TMPDIR=" + root.string() + " " +
                                preload + "timeout 120 " + demo.string() +
                                " -batchmode -no-dialogs -frames 3 -force-glcore -force-gfx-mt -logFile " + log.string() +
                                " >" + (root / "player.out").string() + " 2>&1";
    const int status = system(command.c_str());
    const std::string text = ReadText(log) + ReadText(root / "player.out");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.substr(0, 4000);
    EXPECT_NE(text.find("threaded=1"), std::string::npos) << "the device ran behind its worker thread";
    EXPECT_EQ(text.find("GLContext: failed to activate"), std::string::npos) << text.substr(0, 4000);

    if (traced)
    {
        const TraceFindings found =
            ReadTrace(RunCommand("apitrace dump --call-nos=no --thread-ids=yes '" + trace.string() + "' 2>/dev/null"));
        EXPECT_GT(found.calls, 1000) << "the trace holds the frames' calls";
        EXPECT_EQ(found.failedMakeCurrent, 0);
        EXPECT_EQ(found.callsWithoutContext, 0) << "first: " << found.firstWithoutContext;
        EXPECT_EQ(found.vertexArraysDeleted, 1);
    }
    fs::remove_all(root);
}
