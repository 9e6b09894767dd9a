/*
 * Drives IME messages through a test window and tab pages through a test dialog, then checks what
 * the code under test did with them. In the IME half, messages reach HandleImeMessage first and
 * DefWindowProcW when it declines, and the tests look both at what was consumed and at the text
 * and events left in the input manager. In the tab half, the owner dialog forwards notifications
 * to the pages, while page messages are logged by a recording procedure. Both logs are globals
 * that outlive a test, so they are emptied before they are read.
 */
#include "WindowsPlayer/ImeHandler.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/PlayerWindow.h"
#include "WindowsPlayer/StandIns/InputManager.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/TabPages.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include "Platform/Windows/WinIme.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A window whose procedure is the IME handler alone, recording what it handled.
struct Handled
{
    UINT message;
    LRESULT result;
};
// Holds only consumed messages, in order of arrival. A message missing here was passed to
// DefWindowProcW, though HandleImeMessage may still have acted on it before declining.
std::vector<Handled> gHandled;

LRESULT ImeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleImeMessage(window, message, wParam, lParam, result))
    {
        gHandled.push_back(Handled{message, result});
        return result;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a fresh input manager, screen manager and window. Both managers exist before the
// window does, because creating it already sends messages through ImeProc.
struct ImeTest : ::testing::Test
{
    HWND window = nullptr;

    void SetUp() override
    {
        ResetPlayerForTest();
        CreateStandInInputManager();
        CreateScreenManager();
        gHandled.clear();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ImeProc;
        wc.lpszClassName = u"ImeTestClass";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        // CharacterPositionIsTheCompositionCursorOnTheScreen expects absolute screen coordinates
        // that depend on the origin 100, 50, so moving the window means changing that test too.
        window = CreateWindowExW(0, u"ImeTestClass", u"", WS_OVERLAPPEDWINDOW, 100, 50, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // The window goes first: its last messages still pass through ImeProc, and a class cannot
        // be unregistered while a window of it exists. A class left behind would make
        // RegisterClassExW fail in the next SetUp.
        DestroyWindow(window);
        UnregisterClassW(u"ImeTestClass", nullptr);
        ReleaseStandInInputManager();
        ResetPlayerForTest();
    }

    bool WasHandled(UINT message) const
    {
        for (const Handled& h : gHandled)
            if (h.message == message)
                return true;
        return false;
    }
};

TEST_F(ImeTest, CompositionAndCommitReachTheInputManager)
{
    StandInInputManager& input = *GetStandInInputManagerPtr();
    PlatformImeCompose(window, u"\u304b");
    EXPECT_TRUE(WasHandled(WM_IME_STARTCOMPOSITION));
    EXPECT_TRUE(WasHandled(WM_IME_COMPOSITION));
    EXPECT_EQ(input.m_CompositionString, "\xE3\x81\x8B");
    // Composing queues a single key-down without a character, so open text does not arrive as
    // typed input. The size is asserted because the next lines index the first event.
    ASSERT_EQ(GetInputEventQueue().GetEvents().size(), 1u);
    EXPECT_EQ(GetInputEventQueue().GetEvents()[0].type, StandInInputEvent::kKeyDown);
    EXPECT_EQ(GetInputEventQueue().GetEvents()[0].character, 0u);

    PlatformImeCompose(window, u"\u6f22\u5b57");
    GetInputEventQueue().DropConsumed();
    PlatformImeCommit(window);
    EXPECT_EQ(input.m_InputString, "\xE6\xBC\xA2\xE5\xAD\x97");
    EXPECT_EQ(input.m_CompositionString, "") << "the end of the composition empties it";
    EXPECT_FALSE(WasHandled(WM_IME_ENDCOMPOSITION)) << "the end goes on to the default handling";
    // Keeps only events that carry a character, which leaves out key-downs like the one above. The
    // commit must yield one event per character, in text order, while m_InputString holds the same
    // two characters as six UTF-8 bytes.
    std::vector<uint32_t> characters;
    for (const StandInInputEvent& e : GetInputEventQueue().GetEvents())
        if (e.character != 0)
            characters.push_back(e.character);
    EXPECT_EQ(characters, (std::vector<uint32_t>{0x6f22, 0x5b57}));
}

TEST_F(ImeTest, AClickCommitsTheOpenCompositionAndClosesTheIme)
{
    PlatformImeCompose(window, u"ab");
    // The click has two effects to check: the handler commits "ab" itself, yet reports the message
    // as not handled so that the window still gets its click.
    SendMessageW(window, WM_LBUTTONDOWN, 0, 0);
    EXPECT_FALSE(WasHandled(WM_LBUTTONDOWN)) << "the click goes on to the window";
    EXPECT_EQ(GetStandInInputManagerPtr()->m_InputString, "ab");
    HIMC context = ImmGetContext(window);
    EXPECT_FALSE(ImmGetOpenStatus(context));
    // With a null buffer the call returns the size of the composition string in bytes, so 0 means
    // that nothing is left open.
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0), 0);
    ImmReleaseContext(window, context);
    SendMessageW(window, WM_RBUTTONDOWN, 0, 0);
    EXPECT_EQ(GetStandInInputManagerPtr()->m_InputString, "ab") << "nothing more to commit";
}

TEST_F(ImeTest, CandidateWindowIsShownInAWindow)
{
    for (bool fullScreen : {false})
    {
        for (WPARAM command : {IMN_OPENCANDIDATE, IMN_CHANGECANDIDATE, IMN_CLOSECANDIDATE})
        {
            gHandled.clear();
            PlatformImeNotifyCandidates(window, command);
            // In a window every candidate command must go on to the default handling, which shows
            // the system's own list. The log is emptied per command so that one command cannot
            // answer for another.
            EXPECT_EQ(WasHandled(WM_IME_NOTIFY), fullScreen) << command;
        }
    }
}

TEST_F(ImeTest, ConversionModeSetsTheNativeFlag)
{
    PlatformImeSetConversionMode(window, IME_CMODE_NATIVE | 0x8);
    EXPECT_TRUE(GetStandInInputManagerPtr()->m_NativeInputMode);
    // The other bit stays set, so the mode is nonzero although the native bit is gone. The flag
    // has to come from masking that bit, not from testing the whole value.
    PlatformImeSetConversionMode(window, 0x8);
    EXPECT_FALSE(GetStandInInputManagerPtr()->m_NativeInputMode);
}

TEST_F(ImeTest, CharacterPositionIsTheCompositionCursorOnTheScreen)
{
    GetStandInInputManagerPtr()->m_CompositionCursorPos = Vector2f(12.7f, 40.2f);
    IMECHARPOSITION position{};
    position.dwSize = sizeof(position);
    EXPECT_EQ(SendMessageW(window, WM_IME_REQUEST, IMR_QUERYCHARPOSITION, reinterpret_cast<LPARAM>(&position)), 1);
    // Across, 100 for the window plus 12.7 for the cursor gives 112: the fraction is dropped, not
    // rounded.
    EXPECT_EQ(position.pt.x, 112);
    EXPECT_EQ(position.pt.y, 120);
    gHandled.clear();
    // Any request but the character position one is left to the default handling.
    SendMessageW(window, WM_IME_REQUEST, 1, 0);
    EXPECT_FALSE(WasHandled(WM_IME_REQUEST));
}

TEST_F(ImeTest, WithoutAnInputManagerNothingIsHandled)
{
    // TearDown releases the manager again, so a release with none present has to be harmless.
    ReleaseStandInInputManager();
    PlatformImeCompose(window, u"x");
    EXPECT_TRUE(gHandled.empty());
}

// --- tab pages ---------------------------------------------------------------------------------------

const DialogItemResource kTabItems[] = {{1016, "SysTabControl32", WS_VISIBLE, "", 10, 10, 200, 120}};
// Templates are measured in dialog units, which the tests expect at 6/4 pixels across and 13/8
// down, fractions dropped. The tab control's 10, 10, 200, 120 becomes 15, 16, 300, 195, and the
// small page's 60 x 30 becomes 90 x 48. The expected values below are built from these pixels.
const DialogResource kTabDialog{500, WS_POPUP, 0, "Tabs", 220, 140, kTabItems, 1};
const DialogItemResource kPageItems[] = {{42, "Button", WS_VISIBLE | BS_AUTOCHECKBOX, "x", 1, 1, 20, 10}};
const DialogResource kSmallPage{501, WS_CHILD, 0, "", 60, 30, kPageItems, 1};
const DialogResource kLargePage{502, WS_CHILD, 0, "", 400, 300, kPageItems, 1};
const DialogResource kOtherPage{503, WS_CHILD, 0, "", 50, 20, kPageItems, 1};

std::vector<UINT> gPageMessages;
INT_PTR RecordPageMessage(HWND, UINT message, WPARAM, LPARAM)
{
    gPageMessages.push_back(message);
    return FALSE;
}

// The owner's procedure hands the tab control's notifications to the tab pages.
INT_PTR TabOwnerProc(HWND, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_NOTIFY)
        return OnTabNotify(reinterpret_cast<const NMHDR*>(lParam));
    return FALSE;
}

TEST(TabPagesTest, ThreePagesFirstShownSmallPagesCentredLargeOnesAtTheTopLeft)
{
    for (const DialogResource* r : {&kTabDialog, &kSmallPage, &kLargePage, &kOtherPage})
        RegisterDialogResource(r);
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(500), nullptr, TabOwnerProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    HWND tab = GetDlgItem(dialog, 1016);
    const char* titles[] = {"One", "Two", "Three"};
    // The null ends the list and so gives the page count of 3. The titles have no end mark and
    // need one entry for each template.
    const char* templates[] = {MAKEINTRESOURCEA(501), MAKEINTRESOURCEA(502), MAKEINTRESOURCEA(503), nullptr};
    TabPages pages;
    gPageMessages.clear();
    // The 1 selects the second page as the one shown first, so a default of 0 would be noticed.
    CreateTabPages(&pages, tab, titles, templates, 1, RecordPageMessage);
    EXPECT_EQ(pages.pageCount, 3);
    EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(std::count(gPageMessages.begin(), gPageMessages.end(), static_cast<UINT>(WM_INITDIALOG)), 0)
        << "the pages initialise themselves";
    EXPECT_FALSE(IsWindowVisible(GetTabPage(&pages, 0)));
    EXPECT_TRUE(IsWindowVisible(GetTabPage(&pages, 1)));
    EXPECT_FALSE(IsWindowVisible(GetTabPage(&pages, 2)));
    EXPECT_EQ(GetTabPageItem(&pages, 2, 42), GetDlgItem(GetTabPage(&pages, 2), 42));

    RECT area = GetTabDisplayArea(tab);  // left, top, width, height
    RECT tabRect{};
    GetWindowRect(tab, &tabRect);
    RECT item{};
    SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(area.left, 15 + 4);
    EXPECT_EQ(area.top, 16 + (item.bottom - item.top) + 6);
    // The tab row's height is measured, not assumed. With a row 20 high the area would start at 42
    // and be 195 - 20 - 16 = 159 high.
    EXPECT_EQ(area.right, 300 - 12);
    EXPECT_EQ(area.bottom, 195 - (item.bottom - item.top) - 16);
    // Converts a page's screen corner to the dialog's client coordinates, the ones in which the
    // display area is given.
    auto position = [&](HWND page) {
        RECT r{};
        GetWindowRect(page, &r);
        POINT p{r.left, r.top};
        ScreenToClient(dialog, &p);
        return p;
    };
    POINT small = position(GetTabPage(&pages, 0));
    // Half of the spare room goes to the left: 19 + (288 - 90) / 2 = 118. The large page, 600
    // wide, has no spare room and would get a negative offset, so it stays at the area's corner.
    EXPECT_EQ(small.x, area.left + (area.right - 90) / 2);
    EXPECT_EQ(small.y, area.top + (area.bottom - 48) / 2);
    POINT large = position(GetTabPage(&pages, 1));
    EXPECT_EQ(large.x, area.left);
    EXPECT_EQ(large.y, area.top);

    // Picking a tab hides the current page and shows the chosen one; page messages reach the owner.
    gPageMessages.clear();
    EXPECT_TRUE(PlatformUserSelectTab(tab, 2));
    EXPECT_FALSE(IsWindowVisible(GetTabPage(&pages, 1)));
    EXPECT_TRUE(IsWindowVisible(GetTabPage(&pages, 2)));
    EXPECT_EQ(pages.currentIndex, 2);
    PlatformUserClickButton(GetTabPageItem(&pages, 2, 42));
    EXPECT_NE(std::find(gPageMessages.begin(), gPageMessages.end(), static_cast<UINT>(WM_COMMAND)), gPageMessages.end());

    // A notification that is not a change of selection gets 0 as its answer.
    NMHDR other{tab, 1016, NM_DBLCLK};
    EXPECT_EQ(OnTabNotify(&other), 0);
    // The pages are destroyed while the dialog still exists, since destroying a window also
    // destroys its children and would leave stale handles in the page list.
    DestroyTabPages(&pages);
    EXPECT_TRUE(pages.pages.empty());
    DestroyWindow(dialog);
}

TEST(TabPagesTest, DisplayAreaForEveryTabPlacement)
{
    RegisterDialogResource(&kTabDialog);
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(500), nullptr, RecordPageMessage, 0);
    ASSERT_NE(dialog, nullptr);
    HWND tab = GetDlgItem(dialog, 1016);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>("Page");
    SendMessageW(tab, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    RECT itemRect{};
    SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&itemRect));
    // Every expected area is built from this one measurement, taken before the styles change. The
    // tab row takes w or h from the side it lies on: the top by default, the bottom with
    // TCS_BOTTOM, the left with TCS_VERTICAL and the right with both.
    LONG w = itemRect.right - itemRect.left, h = itemRect.bottom - itemRect.top;
    struct Case { DWORD style; RECT area; };
    const Case cases[] = {
        {0, {19, 16 + h + 6, 300 - 12, 195 - h - 16}},
        {TCS_BOTTOM, {19, 22, 300 - 12, 195 - h - 16}},
        {TCS_VERTICAL, {15 + w + 4, 22, 300 - w - 12, 195 - 12}},
        {TCS_BOTTOM | TCS_VERTICAL, {19, 22, 300 - w - 12, 195 - 12}},
    };
    // Both placement bits are cleared so that each case starts from the same style and the first
    // one really means tabs at the top.
    DWORD base = static_cast<DWORD>(GetWindowLongPtrW(tab, GWL_STYLE)) & ~static_cast<DWORD>(TCS_BOTTOM | TCS_VERTICAL | WS_VISIBLE);
    for (const Case& c : cases)
    {
        SetWindowLongPtrW(tab, GWL_STYLE, base | c.style);
        SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&itemRect));
        // If a style changed the item width, the expected areas would no longer apply, so the test
        // stops here.
        ASSERT_EQ(itemRect.right - itemRect.left, w);
        RECT area = GetTabDisplayArea(tab);
        EXPECT_EQ(area.left, c.area.left) << c.style;
        EXPECT_EQ(area.top, c.area.top) << c.style;
        EXPECT_EQ(area.right, c.area.right) << c.style;
        EXPECT_EQ(area.bottom, c.area.bottom) << c.style;
    }
    DestroyWindow(dialog);
}
} // namespace
