// The kit's table of SDL2 entry points, opened at run time: against the functions the static
// linker bound in this program (which links SDL2 itself), a missing library and a library without
// SDL's entry points, and the one table handed to several threads asking while the opening thread
// runs.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/KitSDLLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace AudioKit;

namespace
{
// Every entry against the function of the same name this program was linked with.
void ExpectLinkedFunctions(const KitSDLFunctions& f)
{
    EXPECT_EQ(f.InitSubSystem, &::SDL_InitSubSystem);
    EXPECT_EQ(f.QuitSubSystem, &::SDL_QuitSubSystem);
    EXPECT_EQ(f.WasInit, &::SDL_WasInit);
    EXPECT_EQ(f.GetNumAudioDevices, &::SDL_GetNumAudioDevices);
    EXPECT_EQ(f.GetAudioDeviceName, &::SDL_GetAudioDeviceName);
    EXPECT_EQ(f.GetCurrentAudioDriver, &::SDL_GetCurrentAudioDriver);
    EXPECT_EQ(f.OpenAudioDevice, &::SDL_OpenAudioDevice);
    EXPECT_EQ(f.PauseAudioDevice, &::SDL_PauseAudioDevice);
    EXPECT_EQ(f.CloseAudioDevice, &::SDL_CloseAudioDevice);
    EXPECT_EQ(f.PumpEvents, &::SDL_PumpEvents);
    EXPECT_EQ(f.PeepEvents, &::SDL_PeepEvents);
}
}  // namespace

TEST(KitSDLLibrary, OpeningFillsEveryEntryWithTheLibrarysOwnFunctionOrFailsLeavingTheTableAlone)
{
    KitSDLFunctions functions = {};
    std::string error;
    ASSERT_TRUE(OpenKitSDLLibrary(kKitSDLLibraryName, functions, error)) << error;
    EXPECT_TRUE(error.empty()) << error;
    ExpectLinkedFunctions(functions);

    struct Case
    {
        const char* library;
        const char* reasonNames;  // what the loader's reason must mention
    };
    const Case cases[] = {
        {"libQorvaNoSuchLibrary.so.7", "libQorvaNoSuchLibrary.so.7"},
        // A library that exists but is not SDL: the first entry point is missing.
        {"libz.so.1", "SDL_InitSubSystem"},
    };
    for (const Case& c : cases)
    {
        KitSDLFunctions untouched = functions;
        std::string reason;
        EXPECT_FALSE(OpenKitSDLLibrary(c.library, untouched, reason)) << c.library;
        EXPECT_NE(std::string::npos, reason.find(c.reasonNames)) << c.library << ": " << reason;
        EXPECT_EQ(0, std::memcmp(&untouched, &functions, sizeof(functions))) << c.library;
    }
}

TEST(KitSDLLibrary, ThreadsAskingWhileTheOpeningThreadRunsGetOneTableOfTheLinkedFunctions)
{
    // The default settings send sound to SDL, so the opening thread starts (unless an earlier test
    // of this program opened the library already; the answers are the same either way), once.
    unsetenv("QORVA_AUDIO_OUTPUT");
    unsetenv("QORVA_AUDIO_RECORD");
    BeginOpeningSDLLibrary();
    BeginOpeningSDLLibrary();
    std::vector<const KitSDLFunctions*> seen(4, nullptr);
    std::vector<std::thread> askers;
    for (size_t i = 0; i < seen.size(); ++i)
        askers.emplace_back([&seen, i] { seen[i] = KitSDL(); });
    const KitSDLFunctions* mine = KitSDL();
    for (std::thread& t : askers)
        t.join();
    ASSERT_NE(mine, nullptr);
    for (const KitSDLFunctions* table : seen)
        EXPECT_EQ(table, mine);
    ExpectLinkedFunctions(*mine);
    // The kit works through the table: SDL's audio starts and stops as the program's own SDL sees
    // (on SDL's silent driver, which every machine has).
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const Uint32 before = ::SDL_WasInit(SDL_INIT_AUDIO);
    ASSERT_EQ(0, mine->InitSubSystem(SDL_INIT_AUDIO)) << ::SDL_GetError();
    EXPECT_NE(0u, ::SDL_WasInit(SDL_INIT_AUDIO));
    if (before == 0)
    {
        EXPECT_STREQ("dummy", ::SDL_GetCurrentAudioDriver());
    }
    mine->QuitSubSystem(SDL_INIT_AUDIO);
    EXPECT_EQ(before, ::SDL_WasInit(SDL_INIT_AUDIO));
    unsetenv("SDL_AUDIODRIVER");
}
