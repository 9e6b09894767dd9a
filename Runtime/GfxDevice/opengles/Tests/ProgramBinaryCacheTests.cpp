// The program binary cache on Mesa: a second run of the same program compiles no shader (call log)
// and the restored program draws like the compiled one; a 3-byte file, a foreign format word and a
// stale version file make the program compile again and the files be rewritten; a driver without
// binary formats leaves the cache off with one line.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/opengles/ProgramBinaryCacheGLES.h"
#include "Foundation/Hashes/MD5.h"
#include "Foundation/Log/Log.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/ShaderPropertyNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>

namespace
{
int CountCacheCalls(const std::string& prefix)
{
    const std::vector<std::string>& log = GetGLCallLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

const char kCachedProgram[] =
    "#version 330\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Tint;\n"
    "out vec4 color;\n"
    "void main() { color = _Tint; }\n"
    "#endif\n";

namespace fs = std::filesystem;

// The cache folder the child made under the temporary folder; empty when there is none.
fs::path FindCacheFolder(const fs::path& temporary)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(temporary, error), end; it != end; it.increment(error))
        if (it->is_directory() && it->path().filename() == "QorvaShaderCache")
            return it->path();
    return fs::path();
}

std::vector<fs::path> ProgramFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "version")
            files.push_back(entry.path());
    return files;
}

std::vector<char> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const fs::path& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string RunCacheChild(const fs::path& temporary, const std::string& expect, const std::string& extra = "")
{
    return RunGLESChild("GLESProgramCacheChild.BuildsTheProgram",
                        "-DISPLAY TMPDIR=" + temporary.string() + " QORVA_CACHE_EXPECT=" + expect + " " + extra);
}
}  // namespace

namespace
{
// Draws a full-screen triangle with the program into an 8x8 target; the centre pixel.
std::vector<uint8_t> DrawnColour(GLuint name)
{
    ReferenceTarget target(8, 8);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, 8, 8);
    glUseProgram(name);
    glUniform4f(glGetUniformLocation(name, "_Tint"), 0.25f, 0.5f, 0.75f, 1.0f);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const float triangle[] = {-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof(triangle), triangle, GL_STATIC_DRAW);
    glBindVertexArray(target.vertexArray);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_RASTERIZER_DISCARD})
        glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    const std::vector<uint8_t> pixels = ReadPixels(target.framebuffer, 8, 8);
    glDeleteBuffers(1, &buffer);
    return std::vector<uint8_t>(pixels.begin() + 4 * 27, pixels.begin() + 4 * 27 + 4);
}

// The Adreno patch puts its define into both stages: the fragment stage then draws red instead of
// the tint, so the colour tells which compiled text a program came from.
const char kPatchedProgram[] =
    "#version 330\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Tint;\n"
    "out vec4 color;\n"
    "#ifdef QORVA_ADRENO_ES3\n"
    "void main() { color = vec4(1.0, 0.0, 0.0, 1.0) + _Tint * 0.0; }\n"
    "#else\n"
    "void main() { color = _Tint; }\n"
    "#endif\n"
    "#endif\n";
}  // namespace

TEST(GLESProgramCacheChild, BuildsTheProgram)
{
    GLES_CHILD_ONLY();
    const std::string expect = getenv("QORVA_CACHE_EXPECT") ? getenv("QORVA_CACHE_EXPECT") : "";
    InitializeFastPropertyNames();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, 16, 16);
    // The console line of a driver without formats is counted by the parent in the child's output.
    EXPECT_EQ(IsProgramBinaryCacheReady(), expect != "off");

    ClearGLCallLog();
    CreateGpuProgramOutput output;
    GpuProgram* program = CreateGpuProgramGLES(kCachedProgram, output, "Tests/Cached");
    ASSERT_TRUE(program->IsSupported());
    const int compiles = CountCacheCalls("glCompileShader(");
    const int binaries = CountCacheCalls("glProgramBinary(");
    if (expect == "load")
    {
        EXPECT_EQ(compiles, 0);
        EXPECT_EQ(binaries, 1);
        EXPECT_EQ(CountCacheCalls("glGetProgramBinary("), 0);
    }
    else
    {
        EXPECT_EQ(compiles, 2);
        EXPECT_EQ(CountCacheCalls("glGetProgramBinary("), expect == "off" ? 0 : 1);
    }
    // Compiled or restored, the program binds its attribute and reflects its uniform, and draws.
    ASSERT_NE(output.channelAssigns, nullptr);
    EXPECT_EQ(output.channelAssigns->slots[0], kShaderChannelVertex);
    ASSERT_EQ(output.params->GetValueParams().size(), 1u);
    const GLuint name = static_cast<GpuProgramGLES*>(program)->GetProgram();
    EXPECT_EQ(glGetAttribLocation(name, "in_POSITION0"), 0);

    const std::vector<uint8_t> centre = DrawnColour(name);
    EXPECT_NEAR(centre[0], 64, 1);
    EXPECT_NEAR(centre[1], 128, 1);
    EXPECT_NEAR(centre[2], 191, 1);

    device->DestroyGpuProgram(program);
    DestroyTestDevice(device);
    SetGLCallLogging(false);
    DestroyWindow(window);
}

TEST(GLESProgramCache, SecondRunLoadsAndBrokenFilesAreRebuilt)
{
    char pattern[] = "/tmp/qorva_program_cache_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path temporary = pattern;

    // First run: compiled and stored, beside a fresh version file.
    std::string output = RunCacheChild(temporary, "compile");
    ASSERT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_EQ(output.find("linked programs are not cached"), std::string::npos);
    const fs::path folder = FindCacheFolder(temporary);
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(fs::file_size(folder / "version"), 20u);
    const std::vector<fs::path> files = ProgramFiles(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().size(), 32u);
    const std::vector<char> stored = FileBytes(files[0]);
    ASSERT_GT(stored.size(), 4u);

    // Second run: nothing compiled.
    output = RunCacheChild(temporary, "load");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;

    // A 3-byte file is a miss; the program compiles and the file is written again.
    WriteFileBytes(files[0], std::vector<char>(stored.begin(), stored.begin() + 3));
    output = RunCacheChild(temporary, "compile");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_EQ(FileBytes(files[0]).size(), stored.size());

    // A format word the driver does not report is a miss too, and is replaced.
    std::vector<char> foreign = stored;
    foreign[0] = char(0x78), foreign[1] = char(0x56), foreign[2] = char(0x34), foreign[3] = char(0x12);
    WriteFileBytes(files[0], foreign);
    output = RunCacheChild(temporary, "compile");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 4, FileBytes(files[0]).begin()));

    // A version file of another cache format throws the whole folder away.
    std::vector<char> version = FileBytes(folder / "version");
    version[0] = 2;
    WriteFileBytes(folder / "version", version);
    WriteFileBytes(folder / "left-over", {'x'});
    output = RunCacheChild(temporary, "compile");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_FALSE(fs::exists(folder / "left-over"));
    EXPECT_EQ(FileBytes(folder / "version")[0], 1);
    EXPECT_EQ(ProgramFiles(folder).size(), 1u);

    // Without binary formats (Mesa with its shader cache off) nothing is cached.
    char offPattern[] = "/tmp/qorva_program_cache_off_XXXXXX";
    ASSERT_NE(mkdtemp(offPattern), nullptr);
    output = RunCacheChild(offPattern, "off", "MESA_SHADER_CACHE_DISABLE=true");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    const std::string offLine = "OPENGL LOG: the driver offers no program binary format; linked programs are not cached\n";
    size_t at = output.find(offLine);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(offLine, at + 1), std::string::npos) << "one line";
    EXPECT_TRUE(FindCacheFolder(offPattern).empty());

    fs::remove_all(temporary);
    fs::remove_all(offPattern);
}

TEST(GLESProgramCacheChild, EachPatchSetGetsItsOwnBinary)
{
    GLES_CHILD_ONLY();
    const std::string expect = getenv("QORVA_CACHE_EXPECT") ? getenv("QORVA_CACHE_EXPECT") : "";
    InitializeFastPropertyNames();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, 16, 16);
    ASSERT_TRUE(IsProgramBinaryCacheReady());
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const bool wasAdreno = caps.isAdreno;
    // The same source under two patch sets, the Adreno one second: on the first run both compile
    // (the second must not pick up the first one's binary), on the second both are restored.
    for (bool adreno : {false, true})
    {
        SCOPED_TRACE(adreno ? "Adreno patches" : "no patches");
        caps.isAdreno = adreno;
        ClearGLCallLog();
        CreateGpuProgramOutput output;
        GpuProgram* program = CreateGpuProgramGLES(kPatchedProgram, output, "Tests/Patched");
        ASSERT_TRUE(program->IsSupported());
        EXPECT_EQ(CountCacheCalls("glCompileShader("), expect == "load" ? 0 : 2);
        EXPECT_EQ(CountCacheCalls("glProgramBinary("), expect == "load" ? 1 : 0);
        const std::vector<uint8_t> colour = DrawnColour(static_cast<GpuProgramGLES*>(program)->GetProgram());
        const std::vector<int> want = adreno ? std::vector<int>{255, 0, 0, 255} : std::vector<int>{64, 128, 191, 255};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(colour[c], want[c], 1) << "channel " << c;
        device->DestroyGpuProgram(program);
    }
    caps.isAdreno = wasAdreno;
    DestroyTestDevice(device);
    SetGLCallLogging(false);
    DestroyWindow(window);
}

TEST(GLESProgramCache, TwoPatchSetsOfOneSourceAreStoredApart)
{
    char pattern[] = "/tmp/qorva_program_patches_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path temporary = pattern;
    auto run = [&](const std::string& expect) {
        return RunGLESChild("GLESProgramCacheChild.EachPatchSetGetsItsOwnBinary",
                            "-DISPLAY TMPDIR=" + temporary.string() + " QORVA_CACHE_EXPECT=" + expect);
    };
    std::string output = run("compile");
    ASSERT_TRUE(ScreenChildPassed(output)) << output;
    const fs::path folder = FindCacheFolder(temporary);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(ProgramFiles(folder).size(), 2u);
    output = run("load");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_EQ(ProgramFiles(folder).size(), 2u);
    fs::remove_all(temporary);
}

TEST(GLESProgramCache, FileNamesAndVersionRecord)
{
    // The name is the MD5 of the stage texts one after the other (here of "ab").
    const std::string name = ProgramCacheFileName("a", "b", "", "", "");
    EXPECT_EQ(name.substr(name.size() - 32), "187ef4436122d1cc2f40dc2b92f0eba0");
    EXPECT_NE(ProgramCacheFileName("v", "f", "g1", "", ""), ProgramCacheFileName("v", "f", "g2", "", ""));
    uint8_t record[20];
    ProgramBinaryCacheVersionRecord(record);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[1] | record[2] | record[3], 0);
}

namespace
{
int RunDemoPlayerWithTemporaryFolder(const fs::path& temporary, std::string& log)
{
    const std::string demo = std::string(QORVA_BINARY_DIR) + "/Demo/Demo";
    const fs::path logPath = temporary / "player.log";
    const std::string command = "env -u DISPLAY LIBGL_ALWAYS_SOFTWARE=1 TMPDIR=" + temporary.string() + " timeout 120 " +
                                demo + " -batchmode -no-dialogs -frames 3 -force-glcore -logFile " + logPath.string() +
                                " >/dev/null 2>&1";
    const int status = system(command.c_str());
    const std::vector<char> bytes = FileBytes(logPath);
    log.assign(bytes.begin(), bytes.end());
    fs::remove(logPath);
    return WEXITSTATUS(status);
}

std::map<std::string, ino_t> ProgramFileInodes(const fs::path& folder)
{
    std::map<std::string, ino_t> inodes;
    for (const fs::path& path : ProgramFiles(folder))
    {
        struct stat info = {};
        if (stat(path.c_str(), &info) == 0)
            inodes[path.filename().string()] = info.st_ino;
    }
    return inodes;
}
}  // namespace

// The real player on the demo game: the first run stores every program it links, the second run
// restores them all (a compiled program would be stored again, as a new file).
TEST(GLESProgramCache, PlayerReusesProgramsOnItsSecondRun)
{
    char pattern[] = "/tmp/qorva_player_cache_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path temporary = pattern;
    std::string log;
    ASSERT_EQ(RunDemoPlayerWithTemporaryFolder(temporary, log), 0) << log.substr(0, 3000);
    const fs::path folder = FindCacheFolder(temporary);
    ASSERT_FALSE(folder.empty()) << log.substr(0, 3000);
    const std::map<std::string, ino_t> first = ProgramFileInodes(folder);
    EXPECT_GE(first.size(), 2u) << "the demo's shaders";

    ASSERT_EQ(RunDemoPlayerWithTemporaryFolder(temporary, log), 0) << log.substr(0, 3000);
    EXPECT_EQ(ProgramFileInodes(folder), first);
    EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device"), std::string::npos);
    fs::remove_all(temporary);
}
