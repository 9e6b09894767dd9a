/*
 * Runs a modal settings dialog and saves what the user picks in PlayerPrefs. ShowScreenSelector
 * decides whether the dialog appears, seeds missing preferences, loads the banner and starts it;
 * ScreenSelectorDialogProc then passes messages to OnInitDialog, which fills the controls, and
 * OnCommand, which saves them on OK. The functions share gSelector, so the control lookups work
 * only between the creation of the tab pages and EndSelector. Windowed mode hides some
 * resolutions, so a row number is turned into a resolution through rowMap. A newly picked monitor
 * is saved at once, before OK, because the resolution list depends on it.
 */
#include "WindowsPlayer/ScreenSelector.h"

#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/ScreenSelectorServices.h"
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/PlayerQualitySettings.h"
#include "WindowsPlayer/TabPages.h"
#include "WindowsPlayer/TextConversion.h"

#include "GameManagers/DataFolder.h"
#include "GameManagers/PlayerSettings.h"
#include "Platform/Windows/WinCursors.h"
#include "Platform/Windows/WinDialogs.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
const char kWidthKey[] = "Screenmanager Resolution Width";
const char kHeightKey[] = "Screenmanager Resolution Height";
const char kFullscreenKey[] = "Screenmanager Is Fullscreen mode";
const char kStereoKey[] = "Screenmanager Stereo 3D";
const char kQualityKey[] = "QorvaGraphicsQuality";
const char kMonitorKey[] = "QorvaSelectMonitor";

// The selector's state; the dialog runs at most once per process.
struct SelectorState
{
    // Owned by the selector: loaded in ShowScreenSelector, possibly replaced by a scaled copy in
    // FitBanner, and deleted after the dialog has closed.
    HBITMAP banner = nullptr;
    std::vector<int> rowMap;  // row of the resolution list -> index in the resolution list
    // The size last chosen for each mode, so that ticking and unticking the windowed box can
    // return to it. A pick from the list sets both pairs; a refill sets only the pair of the
    // current mode.
    int windowedWidth = 0, windowedHeight = 0;
    int fullScreenWidth = 0, fullScreenHeight = 0;
    // False until the first FillResolutionList, which takes the wanted size from the preferences;
    // later fills take it from the sizes above.
    bool filledOnce = false;
    HWND dialog = nullptr;
    TabPages pages;
};
SelectorState gSelector;

// These two arrays run in parallel and end in nullptr. The position is the page number used
// elsewhere: GraphicsItem looks on page 0, and the input list is fetched from page 1, so
// reordering the tabs means changing those numbers too.
const char* const kTabTitles[] = {"Graphics", "Input", nullptr};
const char* const kTabTemplates[] = {MAKEINTRESOURCEA(kGraphicsPageDialog), MAKEINTRESOURCEA(kInputPageDialog), nullptr};

HWND GraphicsItem(int id) { return GetTabPageItem(&gSelector.pages, 0, id); }

bool IsChecked(int id)
{
    // A missing box counts as unticked, which for the windowed box means full screen.
    HWND box = GraphicsItem(id);
    return box != nullptr && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int CurrentQualityLevel()
{
    return GetPlayerQualitySettings().getCurrentLevel();
}

void AddComboText(HWND combo, const QorvaStr& text)
{
    QorvaWideStr wide;
    ConvertUTF8ToWide(text.c_str(), static_cast<int>(text.size()), wide);
    // Callers use row numbers as indices (quality level, monitor, rowMap position), so rows must
    // stay in the order they are added; a combo box with the CBS_SORT style would break that.
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// At most 100 characters, as the list's text buffer holds.
QorvaStr Limited(QorvaStr text)
{
    if (text.size() > 100)
        text.resize(100);
    return text;
}

// The index minimising the sum of absolute size differences, the earlier entry on ties; -1 for none.
int FindClosest(const std::vector<ScreenSelectorResolution>& list, int width, int height, int& outWidth, int& outHeight)
{
    int best = -1;
    long long bestDistance = 0;
    outWidth = outHeight = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // For a wanted 1300 x 700, 1280 x 720 scores 20 + 20 = 40 and 1366 x 768 scores 66 + 68 =
        // 134, so the first wins. The sums are made in long long so that extreme saved values
        // cannot overflow an int.
        long long distance = std::llabs(static_cast<long long>(list[i].width) - width) +
                             std::llabs(static_cast<long long>(list[i].height) - height);
        if (best < 0 || distance < bestDistance)
        {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    if (best >= 0)
    {
        outWidth = list[static_cast<size_t>(best)].width;
        outHeight = list[static_cast<size_t>(best)].height;
    }
    return best;
}

// The entry behind a row of the resolution list, looked up in a fresh list (the list may have
// changed since the rows were made; a row that no longer has an entry gives false).
bool EntryOfRow(int row, ScreenSelectorResolution& entry)
{
    // CB_GETCURSEL gives -1 when nothing is selected, and that is turned away here along with rows
    // past the end.
    if (row < 0 || row >= static_cast<int>(gSelector.rowMap.size()))
        return false;
    std::vector<ScreenSelectorResolution> list;
    GetScreenSelectorServices().getResolutions(list);
    size_t index = static_cast<size_t>(gSelector.rowMap[static_cast<size_t>(row)]);
    if (index >= list.size())
        return false;
    entry = list[index];
    return true;
}

// Scales the banner to the control's height, keeping its proportions, then shrinks and centres the
// control around it. Without a banner or a banner control it does nothing, so the image file is
// optional.
void FitBanner(HWND window)
{
    HWND control = GetDlgItem(window, kBannerControl);
    if (control == nullptr || gSelector.banner == nullptr)
        return;
    RECT client{};
    GetClientRect(control, &client);
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    int controlWidth = client.right, controlHeight = client.bottom;
    BITMAP info{};
    if (GetObjectW(gSelector.banner, sizeof(info), &info) == 0 || info.bmHeight <= 0)
        return;
    if (info.bmHeight != controlHeight)
    {
        // A 600 x 200 bitmap in a control 100 high becomes 100 / 200 * 600 = 300 wide; the 0.5
        // rounds to the nearest pixel.
        int width = static_cast<int>(static_cast<double>(controlHeight) / info.bmHeight * info.bmWidth + 0.5);
        // LR_COPYDELETEORG deletes the original once the copy is made, so the stored handle must
        // be replaced by the new one. If the copy fails, the old bitmap is kept and shown at its
        // own size.
        HANDLE scaled = CopyImage(gSelector.banner, IMAGE_BITMAP, width, controlHeight, LR_COPYDELETEORG);
        if (scaled != nullptr)
            gSelector.banner = scaled;
        GetObjectW(gSelector.banner, sizeof(info), &info);
    }
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(gSelector.banner));
    // With a control 400 wide and a bitmap 300 wide the excess is 100: the control moves right by
    // 50 and becomes 300 wide. A bitmap larger than the control gives 0 and leaves that dimension
    // alone.
    int excessWidth = std::max(0, controlWidth - static_cast<int>(info.bmWidth));
    int excessHeight = std::max(0, controlHeight - static_cast<int>(info.bmHeight));
    if (excessWidth > 0 || excessHeight > 0)
    {
        RECT r{};
        GetWindowRect(control, &r);
        POINT topLeft{r.left, r.top};
        // SetWindowPos places a child in its parent's client coordinates, while GetWindowRect
        // gives screen coordinates.
        ScreenToClient(window, &topLeft);
        SetWindowPos(control, nullptr, topLeft.x + excessWidth / 2, topLeft.y + excessHeight / 2,
                     controlWidth - excessWidth, controlHeight - excessHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

BOOL CollectPageChild(HWND child, LPARAM param)
{
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
    // TRUE keeps the enumeration going; FALSE would stop it after this child.
    return TRUE;
}

// Each text label of a page gets the width its text needs in the dialog's font, and the controls to
// the right of the labels move right by the largest widening, so that no label is cut or covered.
void FitLabelsToTheirTexts(HWND page)
{
    std::vector<HWND> children;
    EnumChildWindows(page, CollectPageChild, reinterpret_cast<LPARAM>(&children));
    struct Placed
    {
        HWND window;
        RECT rect;  // in the page's client coordinates
        bool label;
    };
    std::vector<Placed> placed;
    int labelsRight = 0, widening = 0;
    for (HWND child : children)
    {
        // EnumChildWindows also reports children of children, such as the parts of a combo box.
        // They move with their parent and must not be moved on their own.
        if (GetParent(child) != page)
            continue;
        Placed item{child, {}, false};
        GetWindowRect(child, &item.rect);
        // A RECT is passed as two points, so both corners are converted from screen to page
        // coordinates.
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&item.rect), 2);
        WCHAR text[256];
        const int length = GetWindowTextW(child, text, 256);
        item.label = GetDlgCtrlID(child) == -1 && length > 0 && (GetWindowLongPtrW(child, GWL_STYLE) & SS_BITMAP) != SS_BITMAP;
        if (item.label)
        {
            SIZE size{};
            const LONG width = item.rect.right - item.rect.left;
            if (GetTextExtentPoint32W(nullptr, text, length, &size) && size.cx > width)
            {
                widening = std::max(widening, static_cast<int>(size.cx - width));
                SetWindowPos(child, nullptr, 0, 0, size.cx, item.rect.bottom - item.rect.top,
                             SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
            }
            labelsRight = std::max(labelsRight, static_cast<int>(item.rect.right));
        }
        placed.push_back(item);
    }
    if (widening == 0)
        return;
    for (const Placed& item : placed)
        if (!item.label && item.rect.left >= labelsRight)
            SetWindowPos(item.window, nullptr, item.rect.left + widening, item.rect.top, 0, 0,
                         SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Creates the pages first, since every GraphicsItem lookup below needs them, then fills the
// controls from the saved preferences.
void OnInitDialog(HWND window)
{
    gSelector.dialog = window;
    gSelector.filledOnce = false;
    CreateTabPages(&gSelector.pages, GetDlgItem(window, kSelectorTabControl), kTabTitles, kTabTemplates, 0,
                   ScreenSelectorDialogProc);
    for (int page = 0; page < gSelector.pages.pageCount; ++page)
        FitLabelsToTheirTexts(GetTabPage(&gSelector.pages, page));
    GetScreenSelectorServices().centerWindow(window);
    SetForegroundWindow(window);
    FitBanner(window);

    PlayerSettings* settings = GetPlayerSettingsPtr();
    QorvaStr title = (settings != nullptr ? settings->productName : QorvaStr()) + " Configuration";
    QorvaWideStr wideTitle;
    ConvertUTF8ToWide(title.c_str(), static_cast<int>(title.size()), wideTitle);
    SetWindowTextW(window, wideTitle.c_str());

    int fullScreen = PlayerPrefs::GetInt(kFullscreenKey, settings != nullptr && settings->defaultIsFullScreen ? 1 : 0);
    // This first fill comes before the windowed box is ticked, so the mode is passed in from the
    // preference rather than read from the box.
    FillResolutionList(fullScreen != 0);

    FillQualityList();
    int levels = GetPlayerQualitySettings().getLevelCount();
    if (levels > 0)
    {
        // A saved level can exceed the levels that exist now: 5 with four levels selects 3. The
        // test above matters because std::clamp needs its upper bound not to be below the lower
        // one.
        int level = std::clamp(PlayerPrefs::GetInt(kQualityKey, CurrentQualityLevel()), 0, levels - 1);
        SendMessageW(GraphicsItem(kQualityList), CB_SETCURSEL, static_cast<WPARAM>(level), 0);
    }

    FillMonitorList();
    if (fullScreen == 0)
        SendMessageW(GraphicsItem(kWindowedCheckBox), BM_SETCHECK, BST_CHECKED, 0);

    int stereo = PlayerPrefs::GetInt(kStereoKey, 1);
    ScreenSelectorServices& services = GetScreenSelectorServices();
    HWND stereoBox = GraphicsItem(kStereoCheckBox);
    // The box is offered only when both the graphics side and the VR device support stereo;
    // otherwise it is hidden.
    if (services.graphicsSupportsStereo() && services.vrDeviceRendersStereo())
    {
        if (stereo != 0)
            SendMessageW(stereoBox, BM_SETCHECK, BST_CHECKED, 0);
    }
    else if (stereoBox != nullptr)
        ShowWindow(stereoBox, SW_HIDE);

    GetEngineServices().connectInputWindow(window);
    GetEngineServices().fillInputList(GetTabPageItem(&gSelector.pages, 1, kInputListControl));
}

// Writes the state of the controls to the preferences. A control with no usable selection does not
// store -1: resolution and monitor keep their saved values, and quality falls back to the current
// level.
void OnPlay()
{
    {
        HWND resolutions = GraphicsItem(kResolutionList);
        int row = resolutions != nullptr ? static_cast<int>(SendMessageW(resolutions, CB_GETCURSEL, 0, 0)) : -1;
        ScreenSelectorResolution entry{};
        if (row >= 0 && EntryOfRow(row, entry))
        {
            PlayerPrefs::SetInt(kWidthKey, entry.width);
            PlayerPrefs::SetInt(kHeightKey, entry.height);
        }
    }
    HWND qualityList = GraphicsItem(kQualityList);
    int quality = qualityList != nullptr ? static_cast<int>(SendMessageW(qualityList, CB_GETCURSEL, 0, 0)) : -1;
    int levels = GetPlayerQualitySettings().getLevelCount();
    PlayerPrefs::SetInt(kQualityKey, quality >= 0 && quality < levels ? quality : CurrentQualityLevel());
    // The box says windowed while the preference says full screen, hence the inversion.
    PlayerPrefs::SetInt(kFullscreenKey, IsChecked(kWindowedCheckBox) ? 0 : 1);
    if (GetScreenSelectorServices().graphicsSupportsStereo())
    {
        HWND stereoBox = GraphicsItem(kStereoCheckBox);
        bool stereo = stereoBox != nullptr && IsWindowVisible(stereoBox) && IsChecked(kStereoCheckBox);
        PlayerPrefs::SetInt(kStereoKey, stereo ? 1 : 0);
    }
    HWND monitors = GraphicsItem(kMonitorList);
    int monitor = monitors != nullptr ? static_cast<int>(SendMessageW(monitors, CB_GETCURSEL, 0, 0)) : -1;
    if (monitor >= 0)
        PlayerPrefs::SetInt(kMonitorKey, monitor);
}

void EndSelector(INT_PTR result)
{
    DestroyTabPages(&gSelector.pages);
    // EndDialog only marks the dialog as finished; it closes once the dialog procedure has
    // returned, and the result becomes the return value of DialogBoxParamA.
    EndDialog(gSelector.dialog, result);
}

void OnCommand(int id, int code)
{
    switch (id)
    {
    case kWindowedCheckBox:
        FillResolutionList(!IsChecked(kWindowedCheckBox));
        break;
    case kResolutionList:
        if (code == CBN_SELCHANGE)
        {
            int row = static_cast<int>(SendMessageW(GraphicsItem(kResolutionList), CB_GETCURSEL, 0, 0));
            ScreenSelectorResolution entry{};
            if (EntryOfRow(row, entry))
            {
                // An explicit pick counts for both modes, so the next switch looks for the entry
                // closest to it in the other mode's list.
                gSelector.windowedWidth = gSelector.fullScreenWidth = entry.width;
                gSelector.windowedHeight = gSelector.fullScreenHeight = entry.height;
            }
        }
        break;
    case kMonitorList:
        if (code == CBN_SELCHANGE)
        {
            int row = static_cast<int>(SendMessageW(GraphicsItem(kMonitorList), CB_GETCURSEL, 0, 0));
            if (row >= 0)
            {
                // The screen manager lists the resolutions of the selected monitor.
                PlayerPrefs::SetInt(kMonitorKey, row);
                FillResolutionList(!IsChecked(kWindowedCheckBox));
            }
        }
        break;
    case IDOK:
        // The choices must be saved before EndSelector, which destroys the pages holding the
        // controls.
        OnPlay();
        EndSelector(IDOK);
        break;
    case IDCANCEL:
        EndSelector(IDCANCEL);
        break;
    default:
        break;
    }
}

bool ModifierKeyHeld()
{
    // The high bit of GetKeyState tells that the key is down; the low bit, which flips with each
    // press, is masked out.
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0 || (GetKeyState(VK_CONTROL) & 0x8000) != 0 ||
           (GetKeyState(VK_MENU) & 0x8000) != 0;
}

// Writes only the keys that are absent, so earlier choices survive. Stereo is not seeded here;
// OnInitDialog reads it with a default of 1.
void SeedMissingPreferences(const PlayerSettings& settings)
{
    if (!PlayerPrefs::HasKey(kWidthKey) || !PlayerPrefs::HasKey(kHeightKey))
    {
        int width = settings.defaultScreenWidth, height = settings.defaultScreenHeight;
        if (settings.defaultIsNativeResolution)
        {
            ScreenSelectorResolution desktop = GetScreenSelectorServices().getDesktopResolution();
            width = desktop.width;
            height = desktop.height;
        }
        // Width and height are tested one by one: if only the height is missing, the saved width
        // stays as it is.
        if (!PlayerPrefs::HasKey(kWidthKey))
            PlayerPrefs::SetInt(kWidthKey, width);
        if (!PlayerPrefs::HasKey(kHeightKey))
            PlayerPrefs::SetInt(kHeightKey, height);
    }
    if (!PlayerPrefs::HasKey(kFullscreenKey))
        PlayerPrefs::SetInt(kFullscreenKey, settings.defaultIsFullScreen ? 1 : 0);
    if (!PlayerPrefs::HasKey(kQualityKey))
        PlayerPrefs::SetInt(kQualityKey, CurrentQualityLevel());
    if (!PlayerPrefs::HasKey(kMonitorKey))
        PlayerPrefs::SetInt(kMonitorKey, GetScreenSelectorServices().getPrimaryDisplayIndex());
}
} // namespace

void FillResolutionList(bool fullScreen)
{
    HWND combo = GraphicsItem(kResolutionList);
    // Cleared before the combo box is checked, so a missing box leaves no old rows for EntryOfRow
    // to find.
    gSelector.rowMap.clear();
    if (combo == nullptr)
        return;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    std::vector<ScreenSelectorResolution> list;
    ScreenSelectorServices& services = GetScreenSelectorServices();
    services.getResolutions(list);
    ScreenSelectorResolution desktop = services.getDesktopResolution();
    std::vector<ScreenSelectorResolution> filtered;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const ScreenSelectorResolution& entry = list[i];
        // In windowed mode an entry must be smaller than the desktop both ways: on 1920 x 1080,
        // 1600 x 900 stays and 1920 x 800 goes. Entry 0 is kept whatever its size, so a non-empty
        // list never yields an empty box.
        if (!fullScreen && i != 0 && !(entry.width < desktop.width && entry.height < desktop.height))
            continue;
        AddComboText(combo, Limited(Format("%i x %i%s", entry.width, entry.height, entry.width < entry.height ? " (rotated)" : "")));
        // Must go in step with the added row: if entries 0, 1 and 3 are kept, row 2 maps to index
        // 3.
        gSelector.rowMap.push_back(static_cast<int>(i));
        filtered.push_back(entry);
    }

    PlayerSettings* settings = GetPlayerSettingsPtr();
    bool windowed = IsChecked(kWindowedCheckBox);
    int wantedWidth, wantedHeight;
    if (!gSelector.filledOnce)
    {
        wantedWidth = PlayerPrefs::GetInt(kWidthKey, settings != nullptr ? settings->defaultScreenWidth : 0);
        wantedHeight = PlayerPrefs::GetInt(kHeightKey, settings != nullptr ? settings->defaultScreenHeight : 0);
    }
    else
    {
        wantedWidth = windowed ? gSelector.windowedWidth : gSelector.fullScreenWidth;
        wantedHeight = windowed ? gSelector.windowedHeight : gSelector.fullScreenHeight;
    }
    int width = 0, height = 0;
    // The search runs over the filtered entries, so its result is already a row of the combo box
    // and needs no mapping.
    int row = FindClosest(filtered, wantedWidth, wantedHeight, width, height);
    if (row >= 0)
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    if (!gSelector.filledOnce)
    {
        // The first fill gives both modes the same starting size.
        gSelector.windowedWidth = gSelector.fullScreenWidth = width;
        gSelector.windowedHeight = gSelector.fullScreenHeight = height;
    }
    else if (windowed)
    {
        // Only the current mode's size is updated. If 1920 x 1080 was picked in full screen and
        // the closest windowed entry is 1600 x 900, unticking the box still finds 1920 x 1080
        // again.
        gSelector.windowedWidth = width;
        gSelector.windowedHeight = height;
    }
    else
    {
        gSelector.fullScreenWidth = width;
        gSelector.fullScreenHeight = height;
    }
    gSelector.filledOnce = true;
}

// Adds one row per level in level order, so row and level are the same number. It does not clear
// the box first, so a second call on the same dialog would double the rows.
void FillQualityList()
{
    HWND combo = GraphicsItem(kQualityList);
    if (combo == nullptr)
        return;
    const PlayerQualityFunctions& quality = GetPlayerQualitySettings();
    const int levels = quality.getLevelCount();
    for (int i = 0; i < levels; ++i)
        AddComboText(combo, quality.getLevelName(i));
}

void FillMonitorList()
{
    HWND combo = GraphicsItem(kMonitorList);
    if (combo == nullptr)
        return;
    int count = GetScreenSelectorServices().getDisplayCount();
    for (int i = 0; i < count; ++i)
    {
        const char* suffix = "";
        // Three displays read "Display 1 (Left)", "Display 2" and "Display 3 (Right)"; a single
        // display gets no suffix.
        if (i == 0 && count >= 2)
            suffix = " (Left)";
        else if (i == count - 1 && i != 0)
            suffix = " (Right)";
        AddComboText(combo, Limited(Format("Display %i%s", i + 1, suffix)));
    }
    // A monitor override of 0 or more goes before the saved preference. The clamp below keeps
    // either within the list: 5 with two displays selects row 1.
    int monitor = GetPlayerScreenOverrides().monitor;
    if (monitor < 0)
        monitor = PlayerPrefs::GetInt(kMonitorKey, 0);
    if (count > 0)
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(monitor, 0, count - 1)), 0);
    ClearPlayerMonitorOverride();
    PlayerSettings* settings = GetPlayerSettingsPtr();
    // The disabled box keeps its selection, so OnPlay still reads and saves the row chosen above.
    if (PlayerHasGfxDevice() && PlayerGetRenderer() == kPlayerRendererD3D9 && settings != nullptr && settings->d3d9FullscreenMode == 0)
        EnableWindow(combo, FALSE);
}

INT_PTR ScreenSelectorDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_INITDIALOG:
        OnInitDialog(window);
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
    {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header == nullptr)
            return FALSE;
        if (header->idFrom == kSelectorTabControl)
            return OnTabNotify(header);
        if (header->idFrom == kInputListControl)
        {
            if (header->code == NM_DBLCLK)
            {
                // Only the list view's item notifications such as NM_DBLCLK carry an
                // NMITEMACTIVATE, so the cast must stay behind the checks of control and code.
                const NMITEMACTIVATE* activate = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
                // Double-clicks act only in columns 1 and 2; the last argument tells which of the
                // two was hit.
                if (activate->iSubItem == 1 || activate->iSubItem == 2)
                    GetEngineServices().editInputBinding(GetTabPage(&gSelector.pages, 1), header->hwndFrom, activate->iItem, activate->iSubItem == 2);
            }
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// Returns false only when the user cancels; a dialog that is not wanted, or missing player
// settings, gives true.
bool ShowScreenSelector()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return true;
    // A setting of 1 shows the dialog every time, 2 only with a modifier key held or the
    // command-line switch, and other values not at all. When it is not shown, no preferences are
    // seeded either.
    bool show = settings->displayResolutionDialog == 1 ||
                (settings->displayResolutionDialog == 2 && (ModifierKeyHeld() || HasARGV("show-screen-selector")));
    if (!show)
        return true;

    // Has to come before the dialog, whose controls are filled from these preferences.
    SeedMissingPreferences(*settings);
    GetEngineServices().applySavedInputBindings();

    QorvaStr bannerPath = AppendPathName(GetDataFolderPath(), "ScreenSelector.bmp");
    QorvaWideStr widePath;
    ConvertUTF8ToWidePath(bannerPath.c_str(), widePath);
    // A missing or unreadable file gives a null handle, and the dialog then simply runs without a
    // banner.
    gSelector.banner = LoadImageW(nullptr, widePath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);

    RegisterScreenSelectorResources();
    INT_PTR result = DialogBoxParamA(GetPlayerInstance(), MAKEINTRESOURCEA(kScreenSelectorDialog), nullptr,
                                     ScreenSelectorDialogProc, 0);
    // The control was showing this bitmap, so it is deleted only after the modal dialog has ended.
    if (gSelector.banner != nullptr)
        DeleteObject(gSelector.banner);
    // Drops the handles and row map that ended with the dialog, so nothing refers to destroyed
    // windows or the deleted bitmap.
    gSelector = SelectorState();
    return result != IDCANCEL;
}
