/*
 * Checks how a starting copy of the player finds one that already runs: a mutex named after the
 * identity shows that there may be one, and a window answering the registered identity message
 * with that message's own id confirms it. The fixture gives each test a private runtime folder and
 * no DISPLAY, which forked children inherit. Those children play the other process, and pipes make
 * the parent wait until they are ready.
 */
#include "WindowsPlayer/SingleInstance.h"

#include "Platform/Windows/NamedMutex.h"
#include "Platform/Windows/SharedWindows.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
UINT gAnswerFor = 0;    // the message the test window answers
LRESULT gAnswerWith = 0; // and what it answers

LRESULT AnsweringProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The zero check keeps message 0, WM_NULL, from being answered while no answer is set up.
    if (gAnswerFor != 0 && message == gAnswerFor)
        return gAnswerWith;
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeTopLevelWindow()
{
    // A class name can be registered only once per process, so the result is remembered across
    // calls; a failed registration is tried again next time.
    static bool registered = false;
    if (!registered)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = AnsweringProc;
        wc.lpszClassName = u"SingleInstanceTestClass";
        registered = RegisterClassExW(&wc) != 0;
    }
    return CreateWindowExW(0, u"SingleInstanceTestClass", u"first", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
}

// Each test uses identities of its own, so mutexes of other tests or runs never meet.
std::string UniqueIdentity(const char* tag)
{
    // The pid separates processes running at the same time, and the clock's remainder separates
    // runs that happen to get the same pid.
    return std::string(tag) + std::to_string(getpid()) + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
}

struct SingleInstanceTest : ::testing::Test
{
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/qorva-runtime-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        unsetenv("DISPLAY");
    }
    void TearDown() override
    {
        // Stops the window procedure from answering with this test's message later; gAnswerWith
        // has no effect while this is zero.
        gAnswerFor = 0;
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    std::string folder;
};
} // namespace

// The identity is built from bytes, not characters: each byte that is no ASCII letter or digit
// becomes a dash. The two-byte letter and the space in the third path therefore give three dashes.
// Different paths may share an identity, as "My Game" and "My-Game" do.
TEST(SingleInstanceIdentity, LastThirtyBytesWithOnlyLettersAndDigits)
{
    struct Case { const char* path; const char* identity; };
    const Case cases[] = {
        {"/games/Game", "-games-Game"},
        {"/home/user/very/long/folder/names/Game.x86_64", "-long-folder-names-Game-x86-64"},
        {"/a/Caf\xC3\xA9 Game", "-a-Caf---Game"},
        {"/x/My Game", "-x-My-Game"},
        {"/x/My-Game", "-x-My-Game"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeSingleInstanceIdentity(c.path), c.identity) << c.path;
    // The last thirty bytes start at "hared/folder", so the differing first folders are cut off
    // and both paths count as the same game.
    EXPECT_EQ(MakeSingleInstanceIdentity("/one/shared/folder/names/Game.x86_64"),
              MakeSingleInstanceIdentity("/two/shared/folder/names/Game.x86_64"));
    EXPECT_EQ(MakeSingleInstanceIdentity("/home/user/very/long/folder/names/Game.x86_64").size(), 30u);
}

TEST_F(SingleInstanceTest, WindowOfThisProcessAnsweringTheIdentityIsFound)
{
    const std::string identity = UniqueIdentity("local");
    SingleInstance* first = CreateSingleInstance(identity.c_str());
    ASSERT_NE(first->identityMessage, 0u);
    EXPECT_FALSE(IsAnotherInstanceRunning(first)); // creates the mutex; nothing else runs
    HWND window = MakeTopLevelWindow();
    ASSERT_NE(window, nullptr);

    // A second object with the same identity plays the newly started copy; registering the same
    // message text again gives the same id.
    SingleInstance* second = CreateSingleInstance(identity.c_str());
    EXPECT_EQ(second->identityMessage, first->identityMessage);
    gAnswerFor = first->identityMessage;
    gAnswerWith = 12345; // a window answering anything else is not the running copy
    // The first object still holds the mutex here, so an existing mutex alone does not count as a
    // running copy.
    EXPECT_FALSE(IsAnotherInstanceRunning(second));
    EXPECT_FALSE(ActivateOtherInstance(second));

    gAnswerWith = static_cast<LRESULT>(first->identityMessage);
    EXPECT_TRUE(IsAnotherInstanceRunning(second));
    EXPECT_EQ(second->otherWindow, window);
    // Minimized first, so that the IsIconic check shows that activation restores the window.
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(ActivateOtherInstance(second));
    EXPECT_FALSE(IsIconic(window));

    // The reply to the identity message is its own id; zero means the message was some other one.
    EXPECT_EQ(AnswerIdentityMessage(first, first->identityMessage), first->identityMessage);
    EXPECT_EQ(AnswerIdentityMessage(first, WM_PAINT), 0u);
    DestroyWindow(window);
    DestroySingleInstance(second);
    DestroySingleInstance(first);
}

TEST_F(SingleInstanceTest, RunningCopyInAnotherProcessIsFoundOnlyOnTheSameDesktopAndWhileItLives)
{
    const std::string identity = UniqueIdentity("remote");
    // The child writes to ready once its window can be found; the parent writes to stop when the
    // child may end.
    int ready[2], stop[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(stop), 0);
    pid_t child = fork();
    if (child == 0)
    {
        // The running copy, on a thread of its own: the window layer keeps per-thread state that a
        // forked copy of the test's main thread would share with the parent. It registers an unrelated
        // message first so that its ids differ from the parent's.
        int code = 0;
        // Test macros in the child would not reach the parent's results, so failures travel as
        // exit codes: 3 when another copy was found too early, 4 when the window could not be made
        // or shared. The join before _exit makes reading code safe from a race.
        std::thread running([&] {
            RegisterWindowMessageA("SomethingElseFirst");
            SingleInstance* instance = CreateSingleInstance(identity.c_str());
            if (IsAnotherInstanceRunning(instance))
            {
                code = 3;
                return;
            }
            // The answer is in place before the window is shared, so the parent cannot find a
            // window that does not answer yet.
            gAnswerFor = instance->identityMessage;
            gAnswerWith = static_cast<LRESULT>(instance->identityMessage);
            HWND window = MakeTopLevelWindow();
            if (window == nullptr || !PlatformShareWindow(window))
            {
                code = 4;
                return;
            }
            (void)!write(ready[1], "x", 1);
            for (int i = 0; i < 3000; i++) // at most 30 s, in case the parent dies
            {
                // Questions from the parent are answered only while this thread pumps messages.
                // The 10 ms poll is both the pause between pumps and the check for the stop byte;
                // 3000 rounds make the 30 s.
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&msg);
                pollfd p{stop[0], POLLIN, 0};
                if (poll(&p, 1, 10) > 0)
                    break;
            }
            PlatformUnshareWindow(window);
        });
        running.join();
        // _exit skips the exit handlers and stream flushing that the child inherited from the test
        // program.
        _exit(code);
    }
    close(ready[1]); // a child that ends early ends the wait
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);

    // The running copy answers from a process of its own, which a loaded machine may not schedule
    // within the player's 200 ms.
    SetSingleInstanceAnswerTimeout(5000);
    SingleInstance* second = CreateSingleInstance(identity.c_str());
    EXPECT_TRUE(IsAnotherInstanceRunning(second));
    EXPECT_TRUE(IsOtherProcessWindow(second->otherWindow));
    EXPECT_TRUE(ActivateOtherInstance(second));
    DestroySingleInstance(second);

    // The running copy is still alive here, so a negative result can come only from the changed
    // DISPLAY.
    setenv("DISPLAY", ":77", 1); // another desktop: another mutex
    SingleInstance* elsewhere = CreateSingleInstance(identity.c_str());
    EXPECT_FALSE(IsAnotherInstanceRunning(elsewhere));
    DestroySingleInstance(elsewhere);
    unsetenv("DISPLAY");

    // The timeout outlives this test, so the player's value is put back.
    SetSingleInstanceAnswerTimeout(200);
    (void)!write(stop[1], "x", 1);
    int status = 0;
    // Waiting for the child to end comes before the name is tried again; otherwise its mutex could
    // still be held.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The copy is gone and so is its lock: the name is free again.
    SingleInstance* after = CreateSingleInstance(identity.c_str());
    EXPECT_FALSE(IsAnotherInstanceRunning(after));
    DestroySingleInstance(after);
    for (int fd : {ready[0], stop[0], stop[1]})
        close(fd);
}

TEST_F(SingleInstanceTest, NamedMutexIsReleasedWhenItsHolderDies)
{
    // The slash, backslash and colon check that a name may hold characters that are awkward in a
    // file path.
    const std::string name = UniqueIdentity("mutex") + "/with\\odd:chars";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0)
    {
        HANDLE held = CreateMutexA(nullptr, FALSE, name.c_str());
        (void)!write(ready[1], held != nullptr && GetLastError() == ERROR_SUCCESS ? "y" : "n", 1);
        pause();
        _exit(0);
    }
    char created = 0;
    ASSERT_EQ(read(ready[0], &created, 1), 1);
    EXPECT_EQ(created, 'y');
    HANDLE probe = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(probe, nullptr);
    // CreateMutexA returns a valid handle for an existing mutex too; only the last error tells
    // opened from created.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Closed before the child is killed, since this handle would itself keep the name in use and
    // spoil the last check.
    CloseHandle(probe);
    close(ready[0]);
    // SIGKILL leaves the child no chance to clean up, so the release cannot depend on its own code
    // running.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    HANDLE mine = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(mine);
}
