#include "WindowsPlayer/TabPages.h"

#include "WindowsPlayer/FatalError.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

namespace
{
TabPages* gCurrentTabPages = nullptr;

typedef HRESULT (*EnableThemeDialogTextureFunc)(HWND, DWORD);
constexpr DWORD ETDT_ENABLETAB = 6;

// The dialog procedure every page shares: the pages initialise themselves, the rest is the owner's.
INT_PTR TabPageDispatcher(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return DefWindowProcW(page, message, wParam, lParam);
    TabPages* record = gCurrentTabPages;
    return record != nullptr && record->pageProc != nullptr ? record->pageProc(page, message, wParam, lParam) : FALSE;
}

void PlacePage(HWND page, const RECT& area)
{
    RECT client{};
    GetClientRect(page, &client);
    int width = client.right - client.left, height = client.bottom - client.top;
    int x = area.left, y = area.top;
    if (width < area.right)
        x += (area.right - width) / 2;
    if (height < area.bottom)
        y += (area.bottom - height) / 2;
    SetWindowPos(page, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}
} // namespace

RECT GetTabDisplayArea(HWND tabControl)
{
    HWND parent = GetParent(tabControl);
    RECT window{};
    GetWindowRect(tabControl, &window);
    POINT topLeft{window.left, window.top};
    POINT bottomRight{window.right, window.bottom};
    ScreenToClient(parent, &topLeft);
    ScreenToClient(tabControl, &bottomRight);
    LONG left = topLeft.x, top = topLeft.y, width = bottomRight.x, height = bottomRight.y;
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(tabControl, GWL_STYLE));
    RECT item{};
    SendMessageW(tabControl, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    LONG itemWidth = item.right - item.left, itemHeight = item.bottom - item.top;
    bool bottom = (style & TCS_BOTTOM) != 0, vertical = (style & TCS_VERTICAL) != 0;
    if (!bottom && !vertical)
        return RECT{left + 4, top + itemHeight + 6, width - 12, height - itemHeight - 16};
    if (bottom && !vertical)
        return RECT{left + 4, top + 6, width - 12, height - itemHeight - 16};
    if (vertical && !bottom)
        return RECT{left + itemWidth + 4, top + 6, width - itemWidth - 12, height - 12};
    return RECT{left + 4, top + 6, width - itemWidth - 12, height - 12};
}

void CreateTabPages(TabPages* record, HWND tabControl, const char* const* titles, const char* const* templateNames,
                    int firstPage, DLGPROC pageProc)
{
    SetWindowLongPtrW(tabControl, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    gCurrentTabPages = record;
    record->tabControl = tabControl;
    record->pageProc = pageProc;
    record->titles.clear();
    record->templateNames.clear();
    for (int i = 0; templateNames[i] != nullptr; ++i)
    {
        record->templateNames.push_back(templateNames[i]);
        record->titles.push_back(titles[i]);
    }
    record->pageCount = static_cast<int>(record->templateNames.size());
    record->pages.assign(static_cast<size_t>(record->pageCount), nullptr);

    // Themed page backgrounds where the system has them; nothing is lost without.
    HMODULE theme = LoadLibraryW(u"UXTHEME.DLL");
    EnableThemeDialogTextureFunc enableTheme =
        theme != nullptr ? reinterpret_cast<EnableThemeDialogTextureFunc>(reinterpret_cast<void (*)()>(GetProcAddress(theme, "EnableThemeDialogTexture")))
                         : nullptr;

    HWND owner = GetParent(tabControl);
    for (int j = 0; j < record->pageCount; ++j)
    {
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.iImage = -1;
        item.pszText = const_cast<char*>(record->titles[static_cast<size_t>(j)]);
        SendMessageW(tabControl, TCM_INSERTITEMA, static_cast<WPARAM>(j), reinterpret_cast<LPARAM>(&item));
        HWND page = CreateDialogParamA(GetPlayerInstance(), record->templateNames[static_cast<size_t>(j)], owner,
                                       TabPageDispatcher, 0);
        record->pages[static_cast<size_t>(j)] = page;
        if (page == nullptr)
            continue;
        if (enableTheme != nullptr)
            enableTheme(page, ETDT_ENABLETAB);
        PlacePage(page, GetTabDisplayArea(tabControl));
    }

    SendMessageW(tabControl, TCM_SETCURSEL, static_cast<WPARAM>(firstPage), 0);
    HWND first = GetTabPage(record, firstPage);
    if (first != nullptr)
        ShowWindow(first, SW_SHOW);
    if (theme != nullptr)
        FreeLibrary(theme);
    record->currentIndex = firstPage;
    record->currentPage = first;
}

int OnTabNotify(const NMHDR* header)
{
    if (header == nullptr || header->code != TCN_SELCHANGE)
        return 0;
    TabPages* record = reinterpret_cast<TabPages*>(GetWindowLongPtrW(header->hwndFrom, GWLP_USERDATA));
    if (record == nullptr)
        return 0;
    if (record->currentPage != nullptr)
        ShowWindow(record->currentPage, SW_HIDE);
    int index = static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0));
    HWND page = GetTabPage(record, index);
    if (page != nullptr)
        ShowWindow(page, SW_SHOWNORMAL);
    record->currentIndex = index;
    record->currentPage = page;
    return 1;
}

HWND GetTabPage(const TabPages* record, int index)
{
    if (record == nullptr || index < 0 || index >= static_cast<int>(record->pages.size()))
        return nullptr;
    return record->pages[static_cast<size_t>(index)];
}

HWND GetTabPageItem(const TabPages* record, int index, int controlId)
{
    HWND page = GetTabPage(record, index);
    return page != nullptr ? GetDlgItem(page, controlId) : nullptr;
}

void DestroyTabPages(TabPages* record)
{
    if (record == nullptr)
        return;
    for (HWND page : record->pages)
        if (page != nullptr && IsWindow(page))
            DestroyWindow(page);
    record->pages.clear();
    record->currentPage = nullptr;
    if (gCurrentTabPages == record)
        gCurrentTabPages = nullptr;
}
