/*
 * Drives dialogs, controls, window coordinates and input method contexts through the Win32-style
 * API and checks results, notifications and message order. One six-control template serves all the
 * dialog tests. Its procedure records what it receives in gNotifications, while a creation hook
 * passes new dialogs to gScript, which plays the user. A modal call blocks until the dialog ends,
 * so its script has to be set beforehand and must either post input or end the dialog. Modeless
 * dialogs are instead shown, operated and destroyed by the test itself.
 */
#include "Platform/Windows/WinDialogs.h"
#include "Platform/Windows/WinIme.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
enum { kDialog = 700, kCheck = 11, kCombo = 12, kList = 13, kTab = 14 };

// Positions and sizes are in dialog units, which come out as x * 1.5 and y * 1.625 pixels, rounded
// down. The check box at 10,10 sized 50x10 thus lands at 15,16 with 75x16 pixels, and the tests'
// pixel numbers depend on that.
const DialogItemResource kItems[] = {
    {IDOK, "Button", WS_VISIBLE | BS_DEFPUSHBUTTON, "OK", 10, 80, 40, 14},
    {IDCANCEL, "Button", WS_VISIBLE, "Cancel", 60, 80, 40, 14},
    {kCheck, "Button", WS_VISIBLE | BS_AUTOCHECKBOX, "Check", 10, 10, 50, 10},
    {kCombo, "ComboBox", WS_VISIBLE | CBS_DROPDOWNLIST, "", 10, 25, 60, 50},
    {kList, "SysListView32", WS_VISIBLE | LVS_REPORT, "", 80, 10, 100, 60},
    {kTab, "SysTabControl32", WS_VISIBLE, "", 10, 40, 60, 30},
};
// The last value is the number of entries in kItems and has to follow any change there. The style
// lacks WS_VISIBLE, so a modeless dialog stays hidden until ShowWindow, while the modal call shows
// its dialog itself.
const DialogResource kResource{kDialog, WS_POPUP | WS_CAPTION, 0, "Test", 200, 100, kItems, 6};

struct Notification
{
    UINT message;
    int id;
    int code;
    // Holds the creation parameter for WM_INITDIALOG, the row for a double click, 0 for commands
    // and -1 for other notifications.
    int item;
    int subItem;
};
std::vector<Notification> gNotifications;
// Runs while the dialog is being created, before a modal loop starts. Messages it posts wait in
// the queue until that loop fetches them.
std::function<void(HWND)> gScript;

INT_PTR TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_INITDIALOG:
        gNotifications.push_back({message, 0, 0, static_cast<int>(lParam), 0});
        return TRUE;
    case WM_COMMAND:
        gNotifications.push_back({message, LOWORD(wParam), HIWORD(wParam), 0, 0});
        // The results differ from the button ids, so a test can tell a value passed through
        // EndDialog from a bare IDOK or IDCANCEL.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, LOWORD(wParam) == IDOK ? 100 : 200);
        return TRUE;
    case WM_NOTIFY:
    {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        Notification n{message, static_cast<int>(header->idFrom), static_cast<int>(header->code), -1, -1};
        // A double click's NMHDR is the head of a larger NMITEMACTIVATE. Other codes may come with
        // a plain NMHDR, so reading row and column for them could run past the structure.
        if (header->code == NM_DBLCLK)
        {
            const NMITEMACTIVATE* activate = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            n.item = activate->iItem;
            n.subItem = activate->iSubItem;
        }
        gNotifications.push_back(n);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void RunScript(HWND dialog, int templateId)
{
    // Calling an empty std::function throws, and modeless dialogs are often created here with no
    // script set.
    if (templateId == kDialog && gScript)
        gScript(dialog);
}

struct DialogTest : ::testing::Test
{
    void SetUp() override
    {
        RegisterDialogResource(&kResource);
        gNotifications.clear();
        // Scripts capture locals of their test by reference, so one left over from an earlier test
        // would touch dead variables.
        gScript = nullptr;
        SetDialogCreatedHook(RunScript);
    }
    void TearDown() override
    {
        SetDialogCreatedHook(nullptr);
        MSG m;
        // Empties the thread's message queue so that input posted by one test cannot reach the
        // windows of the next.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
};

TEST_F(DialogTest, ModalDialogRunsUntilEndDialogAndReturnsItsResult)
{
    HWND seen = nullptr;
    gScript = [&](HWND dialog) {
        seen = dialog;
        EXPECT_TRUE(IsWindowVisible(dialog));
        RECT r{};
        GetClientRect(dialog, &r);
        // 200x100 dialog units give 300 x 162 pixels: 100 * 1.625 is 162.5, and the fraction is
        // dropped.
        EXPECT_EQ(r.right, 300);
        EXPECT_EQ(r.bottom, 162);
        // The user presses Escape once the loop runs: the dialog's Cancel answers it.
        PostMessageW(GetDlgItem(dialog, kCheck), WM_KEYDOWN, VK_ESCAPE, 0);
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kDialog), nullptr, TestDialogProc, 1234), 200);
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(IsWindow(seen)) << "the dialog is destroyed when it ends";
    ASSERT_GE(gNotifications.size(), 2u);
    EXPECT_EQ(gNotifications[0].message, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(gNotifications[0].item, 1234);
    EXPECT_EQ(gNotifications.back().id, IDCANCEL);

    // Return presses the default button, which is IDOK through BS_DEFPUSHBUTTON, hence 100.
    gScript = [](HWND dialog) { PostMessageW(dialog, WM_KEYDOWN, VK_RETURN, 0); };
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kDialog), nullptr, TestDialogProc, 0), 100);
    gScript = [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); };
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kDialog), nullptr, TestDialogProc, 0), 200) << "close is Cancel";
}

TEST_F(DialogTest, TheOwnerIsDisabledWhileTheDialogRuns)
{
    HWND owner = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kDialog), nullptr, TestDialogProc, 0);
    ASSERT_NE(owner, nullptr);
    ShowWindow(owner, SW_SHOW);
    // Shows that the click works while the owner is enabled, so the refusal inside the script can
    // only come from the disabling.
    EXPECT_TRUE(PlatformUserClickButton(GetDlgItem(owner, kCheck)));
    // Starts as true so that a script that never ran fails the check after the call.
    bool ownerEnabled = true;
    gScript = [&](HWND dialog) {
        if (dialog == owner)
            return;
        ownerEnabled = IsWindowEnabled(owner) != FALSE;
        // A disabled window's controls do not answer the user.
        EXPECT_FALSE(PlatformUserClickButton(GetDlgItem(owner, kCheck)));
        // Ends the dialog before its loop has fetched a message; the call must still return 5.
        EndDialog(dialog, 5);
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kDialog), owner, TestDialogProc, 0), 5);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

TEST_F(DialogTest, UnknownTemplatesAndUnansweredDialogsFail)
{
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, TestDialogProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, TestDialogProc, 0), -1);
    // SetUp installed the hook, and an installed hook stands for a scripted user. It has to go
    // before the unanswered case can be tried.
    SetDialogCreatedHook(nullptr);
    // With a display a real person could answer, and the modal call would wait for them instead of
    // returning -1.
    if (!PlatformHasDisplay())
    {
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kDialog), nullptr, TestDialogProc, 0), -1)
            << "without a display and a scripted user nobody could answer";
    }
}

TEST_F(DialogTest, UserActionsChangeControlsAndNotifyTheDialog)
{
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kDialog), nullptr, TestDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    HWND hidden = GetDlgItem(dialog, kCheck);
    EXPECT_FALSE(PlatformUserClickButton(hidden)) << "a hidden dialog's controls do not answer the user";
    ShowWindow(dialog, SW_SHOW);
    // Drops the WM_INITDIALOG record so the count below covers the click alone.
    gNotifications.clear();
    HWND check = GetDlgItem(dialog, kCheck);
    EXPECT_EQ(GetDlgCtrlID(check), kCheck);
    EXPECT_TRUE(PlatformUserClickButton(check));
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    ASSERT_EQ(gNotifications.size(), 1u);
    EXPECT_EQ(gNotifications[0].id, kCheck);
    EXPECT_EQ(gNotifications[0].code, static_cast<int>(BN_CLICKED));

    HWND combo = GetDlgItem(dialog, kCombo);
    EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one")), 0);
    EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"two")), 1);
    // Adding strings selects nothing. With two entries the valid indexes are 0 and 1, so both 5
    // and 2 are refused below.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_FALSE(PlatformUserSelectComboItem(combo, 2));
    EXPECT_TRUE(PlatformUserSelectComboItem(combo, 1));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(gNotifications.back().code, static_cast<int>(CBN_SELCHANGE));
    EnableWindow(combo, FALSE);
    EXPECT_FALSE(PlatformUserSelectComboItem(combo, 0));
    ShowWindow(check, SW_HIDE);
    EXPECT_FALSE(PlatformUserClickButton(check));

    HWND list = GetDlgItem(dialog, kList);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 40;
    column.pszText = const_cast<LPWSTR>(u"A");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<LPWSTR>(u"row");
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // Column 1 of the row is a subitem: iSubItem names the column, and the message's wParam names
    // the row.
    item.iSubItem = 1;
    item.pszText = const_cast<LPWSTR>(u"cell");
    SendMessageW(list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(PlatformGetListViewText(list, 0, 1), "cell");
    // Row 1 is one past the single row inserted above.
    EXPECT_FALSE(PlatformUserDoubleClickListItem(list, 1, 0));
    EXPECT_TRUE(PlatformUserDoubleClickListItem(list, 0, 1));
    EXPECT_EQ(gNotifications.back().message, static_cast<UINT>(WM_NOTIFY));
    EXPECT_EQ(gNotifications.back().item, 0);
    EXPECT_EQ(gNotifications.back().subItem, 1);

    HWND tab = GetDlgItem(dialog, kTab);
    TCITEMA tabItem{};
    tabItem.mask = TCIF_TEXT;
    tabItem.pszText = const_cast<char*>("First");
    SendMessageW(tab, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&tabItem));
    SendMessageW(tab, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&tabItem));
    gNotifications.clear();
    // The first tab inserted is already the current one, so choosing index 1 is a real change. The
    // procedure answers TRUE to TCN_SELCHANGING, yet the change goes ahead: from a dialog
    // procedure TRUE means handled, not a veto.
    EXPECT_TRUE(PlatformUserSelectTab(tab, 1));
    ASSERT_EQ(gNotifications.size(), 2u);
    EXPECT_EQ(gNotifications[0].code, static_cast<int>(TCN_SELCHANGING));
    EXPECT_EQ(gNotifications[1].code, static_cast<int>(TCN_SELCHANGE));
    EXPECT_FALSE(PlatformUserSelectTab(tab, 1)) << "already selected";
    DestroyWindow(dialog);
}

TEST_F(DialogTest, ClicksAtPointsHitTheControlThere)
{
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kDialog), nullptr, TestDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    HWND check = GetDlgItem(dialog, kCheck);
    EXPECT_TRUE(PlatformUserClickDialog(dialog, 17, 18, false, false));  // inside the check box (15,16 75x16)
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(PlatformUserClickDialog(dialog, 299, 1, false, false)) << "no control there";
    // A click posted as the display posts it goes through the dialog's own window procedure.
    PostMessageW(dialog, WM_LBUTTONDOWN, 0, MAKELPARAM(17, 18));
    MSG m;
    // A modeless dialog has no loop of its own, so the test has to fetch and dispatch the posted
    // click. This second click toggles the auto check box back to unchecked.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    DestroyWindow(dialog);
}

TEST(WindowGeometry, ChildRectanglesAreInScreenCoordinates)
{
    RegisterDialogResource(&kResource);
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kDialog), nullptr, TestDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    // SWP_NOSIZE makes the two zero sizes ignored. The check box then lies at 100 + 15 = 115 and
    // 200 + 16 = 216; despite WS_CAPTION, the client area starts at the window's own corner.
    SetWindowPos(dialog, nullptr, 100, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    HWND check = GetDlgItem(dialog, kCheck);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(check, &r));
    EXPECT_EQ(r.left, 115);
    EXPECT_EQ(r.top, 216);
    POINT p{r.left, r.top};
    ScreenToClient(dialog, &p);
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(p.y, 16);
    // The check box's own origin, seen from the dialog, is its offset inside it.
    POINT q{0, 0};
    MapWindowPoints(check, dialog, &q, 1);
    EXPECT_EQ(q.x, 15);
    EXPECT_EQ(GetAncestor(check, GA_ROOT), dialog);
    EXPECT_EQ(GetAncestor(check, GA_PARENT), dialog);
    DestroyWindow(dialog);
}

// --- input method contexts ------------------------------------------------------------------------

std::vector<std::pair<UINT, LPARAM>> gImeTrace;
LRESULT ImeTraceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The start, end and composition messages have consecutive numbers in that order, so this
    // range takes in WM_IME_ENDCOMPOSITION too.
    if (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_COMPOSITION)
        gImeTrace.push_back({message, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(InputMethod, MessagesComeInTheSystemsOrderAndStringsAreKept)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ImeTraceProc;
    wc.lpszClassName = u"ImeTrace";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND window = CreateWindowExW(0, u"ImeTrace", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ImmGetContext(window), nullptr) << "no context until one is associated";
    PlatformImeCompose(window, u"k");
    // A second text during a running composition updates it: the trace gains another
    // WM_IME_COMPOSITION but no second start.
    PlatformImeCompose(window, u"ka");
    HIMC context = ImmGetContext(window);
    ASSERT_NE(context, nullptr);
    WCHAR buffer[8] = {};
    // Lengths are in bytes: two UTF-16 units make 4. The buffer is zeroed beforehand because the
    // call does not promise a terminator.
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, buffer, sizeof(buffer)), 4);
    EXPECT_EQ(std::u16string(buffer), u"ka");
    PlatformImeCommit(window);
    // A null buffer of size 0 asks for the length alone. Committing has moved "ka" to the result
    // string and left the composition string empty.
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0), 4);
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0), 0);
    std::vector<std::pair<UINT, LPARAM>> expected = {
        {WM_IME_STARTCOMPOSITION, 0}, {WM_IME_COMPOSITION, GCS_COMPSTR}, {WM_IME_COMPOSITION, GCS_COMPSTR},
        {WM_IME_COMPOSITION, GCS_RESULTSTR}, {WM_IME_ENDCOMPOSITION, 0},
    };
    EXPECT_EQ(gImeTrace, expected);
    EXPECT_TRUE(ImmSetCompositionStringW(context, SCS_SETSTR, u"", 0, u"", 0));
    ImmReleaseContext(window, context);
    DestroyWindow(window);
    UnregisterClassW(u"ImeTrace", nullptr);
}
} // namespace
