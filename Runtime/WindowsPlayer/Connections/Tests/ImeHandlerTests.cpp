// The IME handler of the player window: composition, committed text, candidate window and the
// native-input flag reach the input manager and the GUI event queue.
#include "WindowsPlayer/Connections/ImeHandler.h"

#include "Input/GUIEventManager.h"
#include "Input/InputManager.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/PlayerWindow.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include "Platform/Windows/WinIme.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A window whose procedure is the IME handler alone, recording what it handled.
struct ImeHandled
{
    UINT message;
    LRESULT result;
};
// Shared by the window procedure and the tests, because a window procedure has no fixture object
// to write to. SetUp empties it before the window is made.
std::vector<ImeHandled> gHandled;

LRESULT ImeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleImeMessage(window, message, wParam, lParam, result))
    {
        gHandled.push_back(ImeHandled{message, result});
        return result;
    }
    // A message the handler leaves alone is not recorded and gets the default handling, so a
    // missing record means that the message went on.
    return DefWindowProcW(window, message, wParam, lParam);
}

struct ImeTest : ::testing::Test
{
    HWND window = nullptr;
    InputManager* input = nullptr;

    void SetUp() override
    {
        ResetPlayerForTest();
        input = NewObject<InputManager>();
        input->Reset();
        SetManagerInContext(kInputManager, input);
        GetGUIEventManager().Clear();
        CreateScreenManager();
        gHandled.clear();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ImeProc;
        wc.lpszClassName = u"ImeTestClass";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        window = CreateWindowExW(0, u"ImeTestClass", u"", WS_OVERLAPPEDWINDOW, 100, 50, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // The window goes first, while the input manager still exists, since destroying it sends
        // messages through ImeProc.
        DestroyWindow(window);
        UnregisterClassW(u"ImeTestClass", nullptr);
        ReleaseInputManager();
        GetGUIEventManager().Clear();
        ResetPlayerForTest();
    }

    // Takes the manager out of its slot before destroying it, so that no lookup finds a dead
    // object, and then forgets the pointer. TearDown can therefore call it again after a test that
    // has already done so.
    void ReleaseInputManager()
    {
        if (input == nullptr)
            return;
        SetManagerInContext(kInputManager, nullptr);
        DestroySingleObject(input);
        input = nullptr;
    }

    bool WasHandled(UINT message) const
    {
        for (const ImeHandled& h : gHandled)
            if (h.message == message)
                return true;
        return false;
    }
};

TEST_F(ImeTest, CompositionAndCommitReachTheInputManager)
{
    GUIEventManager& events = GetGUIEventManager();
    PlatformImeCompose(window, u"\u304b");
    EXPECT_TRUE(WasHandled(WM_IME_STARTCOMPOSITION));
    EXPECT_TRUE(WasHandled(WM_IME_COMPOSITION));
    // The UTF-16 text of the window arrives as UTF-8: U+304B becomes the three bytes E3 81 8B.
    EXPECT_EQ(input->GetCompositionString(), "\xE3\x81\x8B");
    ASSERT_EQ(events.GetEventCount(), 1);
    EXPECT_EQ(events.GetEventAt(0).type, InputEvent::kKeyDown);
    EXPECT_EQ(events.GetEventAt(0).character, 0u);
    EXPECT_EQ(events.GetEventAt(0).keyCode, 0u);

    PlatformImeCompose(window, u"\u6f22\u5b57");
    // Drops the events queued by the compositions, so that the ones collected below come from the
    // commit.
    events.Clear();
    PlatformImeCommit(window);
    // Only the second composition is committed: it replaced the first one and was not appended to
    // it.
    EXPECT_EQ(input->GetInputString(), "\xE6\xBC\xA2\xE5\xAD\x97");
    EXPECT_EQ(input->GetCompositionString(), "") << "the end of the composition empties it";
    EXPECT_FALSE(WasHandled(WM_IME_ENDCOMPOSITION)) << "the end goes on to the default handling";
    std::vector<uint32_t> characters;
    // Key-downs without a character, like the one a composition queues above, are skipped. What
    // remains must be one event for each committed character, in text order.
    for (int i = 0; i < events.GetEventCount(); ++i)
        if (events.GetEventAt(i).character != 0)
            characters.push_back(events.GetEventAt(i).character);
    EXPECT_EQ(characters, (std::vector<uint32_t>{0x6f22, 0x5b57}));
}

TEST_F(ImeTest, AClickCommitsTheOpenCompositionAndClosesTheIme)
{
    PlatformImeCompose(window, u"ab");
    SendMessageW(window, WM_LBUTTONDOWN, 0, 0);
    EXPECT_FALSE(WasHandled(WM_LBUTTONDOWN)) << "the click goes on to the window";
    EXPECT_EQ(input->GetInputString(), "ab");
    HIMC context = ImmGetContext(window);
    EXPECT_FALSE(ImmGetOpenStatus(context));
    // Without a buffer the call returns the length of the text in bytes, so 0 means that no
    // composition is left.
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0), 0);
    ImmReleaseContext(window, context);
    SendMessageW(window, WM_RBUTTONDOWN, 0, 0);
    // A second commit of the same text would have made this "abab".
    EXPECT_EQ(input->GetInputString(), "ab") << "nothing more to commit";
}

TEST_F(ImeTest, CandidateWindowIsShownInAWindow)
{
    for (bool fullScreen : {false})
    {
        for (WPARAM command : {IMN_OPENCANDIDATE, IMN_CHANGECANDIDATE, IMN_CLOSECANDIDATE})
        {
            // Emptied for each command, so that a record left by one cannot count for the next.
            gHandled.clear();
            PlatformImeNotifyCandidates(window, command);
            // fullScreen is false here, so each notification has to pass to the default handling
            // unrecorded.
            EXPECT_EQ(WasHandled(WM_IME_NOTIFY), fullScreen) << command;
        }
    }
}

TEST_F(ImeTest, ConversionModeSetsTheNativeFlag)
{
    // The other mode bit is set in both calls, so only the native bit can make the difference
    // between them.
    PlatformImeSetConversionMode(window, IME_CMODE_NATIVE | 0x8);
    EXPECT_TRUE(input->GetIMEIsSelected());
    PlatformImeSetConversionMode(window, 0x8);
    EXPECT_FALSE(input->GetIMEIsSelected());
}

TEST_F(ImeTest, CharacterPositionIsTheCompositionCursorOnTheScreen)
{
    input->SetCompositionCursorPos(Vector2f(12.7f, 40.2f));
    IMECHARPOSITION position{};
    position.dwSize = sizeof(position);
    EXPECT_EQ(SendMessageW(window, WM_IME_REQUEST, IMR_QUERYCHARPOSITION, reinterpret_cast<LPARAM>(&position)), 1);
    // The window stands at x 100 and the cursor at 12.7 inside it; 112 shows that the fraction is
    // cut off, as rounding would give 113.
    EXPECT_EQ(position.pt.x, 112);
    EXPECT_EQ(position.pt.y, 120);
    gHandled.clear();
    SendMessageW(window, WM_IME_REQUEST, 1, 0);
    EXPECT_FALSE(WasHandled(WM_IME_REQUEST));
}

TEST_F(ImeTest, WithoutAnInputManagerNothingIsHandled)
{
    // The window stays open without a manager, so the messages below reach the handler while it
    // has nowhere to put the text.
    ReleaseInputManager();
    PlatformImeCompose(window, u"x");
    EXPECT_TRUE(gHandled.empty());
}

} // namespace
