/*
 * Builds a real dialog with a tab control and checks the tab pages laid over it: which page is
 * visible, where each page sits, and what area the control leaves free. Selecting a tab sends
 * WM_NOTIFY to the dialog's procedure, which passes it to OnTabNotify, and that swaps the pages.
 * Messages from the pages themselves go to a recording procedure and are read back from a shared
 * vector. Positions are compared in client pixels of the dialog, while the templates are written
 * in dialog units.
 */
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/PlayerWindow.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/TabPages.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// --- tab pages ---------------------------------------------------------------------------------------

const DialogItemResource kTabItems[] = {{1016, "SysTabControl32", WS_VISIBLE, "", 10, 10, 200, 120}};
// The expected pixels follow from 1.5 pixels per horizontal unit and 1.625 per vertical one,
// rounded down: the tab control at 10, 10 with size 200 x 120 lands at 15, 16 with size 300 x 195.
const DialogResource kTabDialog{500, WS_POPUP, 0, "Tabs", 220, 140, kTabItems, 1};
const DialogItemResource kPageItems[] = {{42, "Button", WS_VISIBLE | BS_AUTOCHECKBOX, "x", 1, 1, 20, 10}};
const DialogResource kSmallPage{501, WS_CHILD, 0, "", 60, 30, kPageItems, 1};
// 400 x 300 units come to 600 x 487 pixels, more than the 300 x 195 tab control, so this page
// cannot be centred.
const DialogResource kLargePage{502, WS_CHILD, 0, "", 400, 300, kPageItems, 1};
const DialogResource kOtherPage{503, WS_CHILD, 0, "", 50, 20, kPageItems, 1};

// Shared by the whole file, so a test clears it before the step whose messages it wants to
// examine.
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
    // The templates are found by number when a dialog is created, so registration has to come
    // first.
    for (const DialogResource* r : {&kTabDialog, &kSmallPage, &kLargePage, &kOtherPage})
        RegisterDialogResource(r);
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(500), nullptr, TabOwnerProc, 0);
    ASSERT_NE(dialog, nullptr);
    // The template lacks WS_VISIBLE, and IsWindowVisible also requires visible parents; without
    // this call even the selected page would count as hidden.
    ShowWindow(dialog, SW_SHOW);
    HWND tab = GetDlgItem(dialog, 1016);
    const char* titles[] = {"One", "Two", "Three"};
    // The closing null ends the list. The titles have no such end mark, so the page count of 3 has
    // to come from here.
    const char* templates[] = {MAKEINTRESOURCEA(501), MAKEINTRESOURCEA(502), MAKEINTRESOURCEA(503), nullptr};
    TabPages pages;
    gPageMessages.clear();
    CreateTabPages(&pages, tab, titles, templates, 1, RecordPageMessage);
    EXPECT_EQ(pages.pageCount, 3);
    EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(std::count(gPageMessages.begin(), gPageMessages.end(), static_cast<UINT>(WM_INITDIALOG)), 0)
        << "the pages initialise themselves";
    EXPECT_FALSE(IsWindowVisible(GetTabPage(&pages, 0)));
    EXPECT_TRUE(IsWindowVisible(GetTabPage(&pages, 1)));
    EXPECT_FALSE(IsWindowVisible(GetTabPage(&pages, 2)));
    // Every page holds an item 42, so only the page index tells the three buttons apart.
    EXPECT_EQ(GetTabPageItem(&pages, 2, 42), GetDlgItem(GetTabPage(&pages, 2), 42));

    // The RECT is used as origin and size: right holds the width and bottom the height. With a 20
    // pixel tab row it would be 19, 42, 288, 159.
    RECT area = GetTabDisplayArea(tab);  // left, top, width, height
    RECT tabRect{};
    GetWindowRect(tab, &tabRect);
    RECT item{};
    SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(area.left, 15 + 4);
    EXPECT_EQ(area.top, 16 + (item.bottom - item.top) + 6);
    EXPECT_EQ(area.right, 300 - 12);
    EXPECT_EQ(area.bottom, 195 - (item.bottom - item.top) - 16);
    auto position = [&](HWND page) {
        RECT r{};
        GetWindowRect(page, &r);
        // GetWindowRect answers in screen coordinates, whereas the display area is relative to the
        // dialog's client area.
        POINT p{r.left, r.top};
        ScreenToClient(dialog, &p);
        return p;
    };
    POINT small = position(GetTabPage(&pages, 0));
    // The small page is 60 x 30 units, or 90 x 48 pixels; half of the space left over goes on each
    // side, here (288 - 90) / 2 = 99 to the left.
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

    // A notification other than a selection change must be answered with 0.
    NMHDR other{tab, 1016, NM_DBLCLK};
    EXPECT_EQ(OnTabNotify(&other), 0);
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
    // The tab's size is measured, not written down, so the expected areas below hold whatever font
    // the control uses.
    LONG w = itemRect.right - itemRect.left, h = itemRect.bottom - itemRect.top;
    struct Case { DWORD style; RECT area; };
    const Case cases[] = {
        {0, {19, 16 + h + 6, 300 - 12, 195 - h - 16}},
        {TCS_BOTTOM, {19, 22, 300 - 12, 195 - h - 16}},
        {TCS_VERTICAL, {15 + w + 4, 22, 300 - w - 12, 195 - 12}},
        {TCS_BOTTOM | TCS_VERTICAL, {19, 22, 300 - w - 12, 195 - 12}},
    };
    // Clearing both placement bits first lets each case set exactly its own combination, with
    // nothing left from the case before.
    DWORD base = static_cast<DWORD>(GetWindowLongPtrW(tab, GWL_STYLE)) & ~static_cast<DWORD>(TCS_BOTTOM | TCS_VERTICAL | WS_VISIBLE);
    for (const Case& c : cases)
    {
        SetWindowLongPtrW(tab, GWL_STYLE, base | c.style);
        SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&itemRect));
        // The table was computed from the first measured width, so a width that changed with the
        // style would make its expectations meaningless; the test stops here in that case.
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
