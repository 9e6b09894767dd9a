#pragma once
// The pages of a tab control: one modeless dialog per tab, placed in the control's display area and
// switched when the user picks a tab.

#include "Platform/Windows/WinDialogs.h"

#include <vector>

struct TabPages
{
    HWND tabControl = nullptr;
    HWND currentPage = nullptr;
    int currentIndex = 0;
    std::vector<HWND> pages;
    std::vector<const char*> titles;
    std::vector<const char*> templateNames;
    int pageCount = 0;
    DLGPROC pageProc = nullptr;
};

// templateNames ends with a null entry; titles has one entry per page. The record's address goes into
// the control's GWLP_USERDATA, so the record must outlive the pages.
void CreateTabPages(TabPages* record, HWND tabControl, const char* const* titles, const char* const* templateNames,
                    int firstPage, DLGPROC pageProc);
// 1 when the notification was TCN_SELCHANGE and the page was switched, else 0.
int OnTabNotify(const NMHDR* header);
HWND GetTabPage(const TabPages* record, int index);
HWND GetTabPageItem(const TabPages* record, int index, int controlId);
void DestroyTabPages(TabPages* record);

// The display area of a tab control in its parent's client coordinates (left, top, width, height).
RECT GetTabDisplayArea(HWND tabControl);
