// The compute test game end to end: the demo tool writes it ("--compute-game"), the real player
// runs it headless on the GL core device and its spinner shoots frame 3. The kernel wrote both
// random-write render textures (ARGB32 and ARGBFloat) through ComputeShader.SetTexture that frame;
// the picture equals the same kernel dispatched by a plain GL program on Mesa with frame 3's values.
// The log names the device's sparse support and random-write formats, the sparse texture refused,
// and a random-write target of a format outside those formats refused with the message.
#include "../DemoCompute.h"
#include "DemoPictures.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kSize = democompute::kTargetSize;

// The kernel's two images after one dispatch with the frame's phase, as 8-bit RGBA rows (row 0 at
// the bottom), from a plain GL 4.5 context on Mesa's surfaceless platform.
bool DispatchInThisProcess(float phase, std::vector<uint8_t>& bytes, std::vector<uint8_t>& floats, std::string& error)
{
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                            : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
        return (error = "no surfaceless EGL display"), false;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = EGL_NO_CONTEXT;
    if (eglChooseConfig(display, configAttributes, &config, 1, &configs) && configs > 0)
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        eglTerminate(display);
        return (error = "no GL 4.5 context"), false;
    }
    const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    glShaderSource(shader, 1, &democompute::kKernelSource, nullptr);
    glCompileShader(shader);
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    bool ok = linked == GL_TRUE;
    if (ok)
    {
        GLuint textures[2] = {};
        glGenTextures(2, textures);
        const GLenum formats[2] = {GL_RGBA8, GL_RGBA32F};
        for (int i = 0; i < 2; ++i)
        {
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexStorage2D(GL_TEXTURE_2D, 1, formats[i], kSize, kSize);
            glBindImageTexture(GLuint(i), textures[i], 0, GL_FALSE, 0, GL_WRITE_ONLY, formats[i]);
        }
        glUseProgram(program);
        unsigned char blockBytes[16] = {};
        std::memcpy(blockBytes, &phase, 4);
        glUniform1ui(glGetUniformLocation(program, "_Stripes"), GLuint(democompute::kStripes));
        GLuint block = 0;
        glGenBuffers(1, &block);
        glBindBuffer(GL_UNIFORM_BUFFER, block);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(blockBytes), blockBytes, GL_STATIC_DRAW);
        glUniformBlockBinding(program, glGetUniformBlockIndex(program, "CGlobals"), 0);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, block);
        glDispatchCompute(kSize / 8, kSize / 8, 1);
        glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
        bytes.assign(size_t(kSize) * kSize * 4, 0);
        std::vector<float> values(bytes.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, values.data());
        floats.resize(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            floats[i] = uint8_t(std::lround(std::fmin(std::fmax(values[i], 0.0f), 1.0f) * 255.0f));
        glDeleteTextures(2, textures);
        glDeleteBuffers(1, &block);
        ok = glGetError() == GL_NO_ERROR;
        if (!ok)
            error = "GL error in the reference dispatch";
    }
    else
        error = "the kernel does not link";
    glDeleteProgram(program);
    glDeleteShader(shader);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return ok;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = write(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0)
    {
        const ssize_t n = read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The dispatch runs in a child process that leaves with _exit: the driver it unloads at the end
// keeps blocks the leak checker of a sanitized test program could no longer name.
bool DispatchWithPlainGL(float phase, std::vector<uint8_t>& bytes, std::vector<uint8_t>& floats, std::string& error)
{
    int fds[2];
    if (pipe(fds) != 0)
        return (error = "no pipe"), false;
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        std::vector<uint8_t> b, f;
        std::string e;
        const uint8_t ok = DispatchInThisProcess(phase, b, f, e) ? 1 : 0;
        const uint32_t sizes[3] = {uint32_t(e.size()), uint32_t(b.size()), uint32_t(f.size())};
        const bool written = WriteAll(fds[1], &ok, 1) && WriteAll(fds[1], sizes, sizeof(sizes)) && WriteAll(fds[1], e.data(), e.size()) &&
                             WriteAll(fds[1], b.data(), b.size()) && WriteAll(fds[1], f.data(), f.size());
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    if (child < 0)
    {
        close(fds[0]);
        return (error = "no child process"), false;
    }
    uint8_t ok = 0;
    uint32_t sizes[3] = {};
    bool read = ReadAll(fds[0], &ok, 1) && ReadAll(fds[0], sizes, sizeof(sizes));
    if (read)
    {
        error.resize(sizes[0]);
        bytes.resize(sizes[1]);
        floats.resize(sizes[2]);
        read = ReadAll(fds[0], error.data(), sizes[0]) && ReadAll(fds[0], bytes.data(), sizes[1]) && ReadAll(fds[0], floats.data(), sizes[2]);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return (error = "the reference dispatch's process failed"), false;
    return ok != 0;
}

Picture RunComputeGame(Scratch& scratch, std::string& log)
{
    const fs::path game = scratch.root / "game";
    Picture picture;
    if (testgame::MakeTestGame(scratch, game, "--compute-game") != 0)
    {
        ADD_FAILURE() << ReadText(scratch.root / "tool.out");
        return picture;
    }
    const fs::path shot = scratch.root / "shot.png", logFile = scratch.root / "player.log";
    testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                      {"-force-gfx-mt", "-screen-width", std::to_string(democompute::kPictureWidth), "-screen-height",
                                       std::to_string(democompute::kPictureHeight), "-frames", "3", "-screenshot", shot.string(),
                                       "-logFile", logFile.string()});
    // The game never quits: once the shot is a whole PNG the player is stopped. The bound is against
    // a hung player only.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && !(fs::exists(shot) && demopictures::ReadPng(shot.string(), picture)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log = ReadText(logFile) + ReadText(scratch.root / "player.out");
    return picture;
}
}  // namespace

TEST(DemoComputeGame, TheKernelsRandomWriteTargetsEqualPlainGLAndTheLogNamesTheDevice)
{
    Scratch scratch("qorva_compute_game");
    std::string log;
    const Picture picture = RunComputeGame(scratch, log);
    ASSERT_EQ(picture.width, democompute::kPictureWidth) << log;
    ASSERT_EQ(picture.height, democompute::kPictureHeight);
    EXPECT_NE(log.find("DemoSpinner: screenshot of frame 3"), std::string::npos) << log;
    // The device runs behind the graphics thread, so the kernel's loose value crosses to it as a command.
    EXPECT_NE(log.find("GfxDevice: creating device client; threaded=1"), std::string::npos) << log;

    // What the device offers, and what the script found.
    for (const char* line : {"Sparse textures: no", "Random-write formats: 0 2 8 11 12 13 14 15 16 17 18 19",
                             "DemoCompute: supportsSparseTextures False", "Sparse textures are not supported",
                             "DemoCompute: sparse texture refused: Failed to create sparse texture because of invalid parameters.", "DemoCompute: random-write ARGB32 created",
                             "DemoCompute: random-write ARGBFloat created",
                             "RenderTexture.Create failed: format unsupported for random writes - 4.",
                             "DemoCompute: random-write RGB565 refused", "DemoCompute: kernel 0 groups of 8x8x1"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("Framebuffer fail"), std::string::npos);

    // Frame 3's dispatch: phase 3 / 4.
    std::vector<uint8_t> bytes, floats;
    std::string error;
    ASSERT_TRUE(DispatchWithPlainGL(0.75f, bytes, floats, error)) << error;
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < 2 * kSize; ++x)
        {
            // The two targets fill the bottom 64 rows. Graphics.DrawTexture shows a render texture
            // with its texel row 0 at the top on this device (render textures are addressed from the
            // top): the shot's rows, which run from the top, follow the texel rows.
            const uint8_t* shot = picture.At(x, democompute::kPictureHeight - kSize + y);
            const std::vector<uint8_t>& image = x < kSize ? bytes : floats;
            const uint8_t* texel = &image[(size_t(y) * kSize + size_t(x % kSize)) * 4];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(shot[c]) - int(texel[c])) > worst)
                {
                    worst = std::abs(int(shot[c]) - int(texel[c]));
                    worstX = x;
                    worstY = y;
                }
        }
    EXPECT_LE(worst, 2) << "at texel (" << worstX << ", " << worstY << ")";
    // The pixels the script read back after frame 3's dispatch (ReadPixels of the bytes target) are
    // the reference dispatch's texels at the same places.
    const size_t at = log.find("DemoCompute: frame 3 pixels");
    ASSERT_NE(at, std::string::npos) << log;
    std::istringstream logged(log.substr(at + std::strlen("DemoCompute: frame 3 pixels"), log.find('\n', at) - at));
    for (const auto& [px, py] : {std::pair<int, int>{0, 0}, {9, 0}, {40, 20}, {17, 45}, {63, 63}})
    {
        char open = 0, close = 0;
        int rgb[3] = {-1, -1, -1};
        logged >> open >> rgb[0] >> rgb[1] >> rgb[2] >> close;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rgb[c], bytes[(size_t(py) * kSize + size_t(px)) * 4 + size_t(c)], 1) << "pixel (" << px << ", " << py << ")";
    }
    // The picture is not a flat colour: the stripes and both gradients are there.
    const int bottom = democompute::kPictureHeight - 1;
    EXPECT_NE(picture.At(4, bottom)[2], picture.At(12, bottom)[2]);
    EXPECT_NE(picture.At(0, bottom)[0], picture.At(63, bottom)[0]);
    // Outside the two targets the camera's black picture.
    for (const auto& [x, y] : {std::pair<int, int>{200, 100}, {130, bottom}, {10, bottom - 70}})
        EXPECT_EQ(picture.At(x, y)[0] + picture.At(x, y)[1] + picture.At(x, y)[2], 0) << x << ", " << y;
}
