// The screen selector driven as a user would drive it: a dialog hook picks entries, clicks buttons
// and tabs through the window layer's user actions, and the preferences are read back through the
// preferences API and the registry.
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/PlayerQualitySettings.h"
#include "WindowsPlayer/ScreenSelector.h"
#include "WindowsPlayer/ScreenSelectorServices.h"
#include "WindowsPlayer/Tests/StandInGameManagers.h"
#include "WindowsPlayer/TabPages.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include "Platform/Windows/Registry.h"
#include "Platform/Windows/WinUser.h"
#include "ScreenTestSupport.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The machine the selector is shown in these tests. The service hooks are plain function pointers
// and carry no state, so the values they answer live in globals; SetUp puts them back before each
// test, and a test changes them before it calls ShowScreenSelector.
std::vector<ScreenSelectorResolution> gModes;
ScreenSelectorResolution gDesktop{1920, 1080, 60};
int gDisplays = 1;
bool gStereoCaps = false;
bool gVrStereo = false;

// Replaces the caller's list instead of appending to it, so clearing gModes gives the selector an
// empty list.
void Modes(std::vector<ScreenSelectorResolution>& out) { out = gModes; }
ScreenSelectorResolution Desktop() { return gDesktop; }
int Displays() { return gDisplays; }
int Primary() { return 0; }
bool StereoCaps() { return gStereoCaps; }
bool VrStereo() { return gVrStereo; }

// The quality levels a new project has, as the renderers' manager reports them.
const char* const kLevelNames[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
// The level that seeds the quality preference when none is stored. A stored preference takes
// precedence over it.
int gCurrentLevel = 3;
// Must match the number of entries in kLevelNames, because LevelName indexes that array without a
// range check. It also sets the upper clamp: with 6 levels a stored 99 selects row 5.
int LevelCount() { return 6; }
QorvaStr LevelName(int index) { return kLevelNames[index]; }
int CurrentLevel() { return gCurrentLevel; }
int NoSync() { return 0; }
// Filled by position, so the order has to follow the members of PlayerQualityFunctions. NoSync
// serves two slots that both answer 0.
const PlayerQualityFunctions kQualityLevels = {LevelCount, LevelName, CurrentLevel, NoSync, NoSync, nullptr, nullptr};

// What the scripted user does once the selector is up; it gets the dialog window.
std::function<void(HWND)> gScript;
// Counts selector dialogs only, since RunScript returns before the increment for any other
// template. The tests compare these counters with 0 or 1, so they are reset before each counted
// run.
int gDialogsSeen = 0;
int gInputListsFilled = 0;
int gSavedBindingsApplied = 0;

// Installed as the dialog-created hook. The template check keeps the script from running with the
// window of some other dialog, where the selector's control ids would not be found.
void RunScript(HWND dialog, int templateId)
{
    if (templateId != kScreenSelectorDialog)
        return;
    ++gDialogsSeen;
    if (gScript)
        gScript(dialog);
}

HWND TabControl(HWND dialog) { return GetDlgItem(dialog, kSelectorTabControl); }

// The tab control carries its TabPages pointer in its user data. The result is null when nothing
// was stored there, which is why callers that dereference it assert first.
TabPages* PagesOf(HWND dialog)
{
    return reinterpret_cast<TabPages*>(GetWindowLongPtrW(TabControl(dialog), GWLP_USERDATA));
}

// Pages count from 0. The resolution, quality and monitor lists and the windowed and stereo boxes
// are all looked up on page 0, while the Play and Quit buttons belong to the dialog itself.
HWND PageItem(HWND dialog, int page, int id) { return GetTabPageItem(PagesOf(dialog), page, id); }

// Reads the rows in list order, so a position in the result is also the row index that
// PlatformUserSelectComboItem takes.
std::vector<std::string> ComboTexts(HWND combo)
{
    std::vector<std::string> texts;
    int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        // CB_GETLBTEXT is given no buffer length, so a row has to fit in 127 characters and the
        // terminator.
        WCHAR buffer[128];
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        std::string text;
        // Narrows each UTF-16 unit to one char, which keeps the text intact only for ASCII rows
        // such as "800 x 600".
        for (WCHAR* p = buffer; *p; ++p)
            text += static_cast<char>(*p);
        texts.push_back(text);
    }
    return texts;
}

// CB_GETCURSEL answers -1 when no row is selected; the empty-list test relies on that value.
int Selection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

// The sign is tested before the cast, because -1 as a size_t would index far past the end. No
// selection therefore reads as an empty string.
std::string SelectedText(HWND combo)
{
    int selection = Selection(combo);
    return selection < 0 ? std::string() : ComboTexts(combo)[static_cast<size_t>(selection)];
}

struct ScreenSelectorTest : ::testing::Test
{
    std::string folder;

    void SetUp() override
    {
        ResetPlayerForTest();
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qorva-selector-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        CreateStandInGameManagers();
        PlayerSettings& settings = *GetPlayerSettingsPtr();
        // These two names form the registry path Software\Acme\Rocket that the Play test opens,
        // and the product name also appears in the dialog title.
        settings.companyName = "Acme";
        settings.productName = "Rocket";
        // Mode 1 shows the selector without Shift or a command-line option, so tests that do not
        // care about that decision always get a dialog.
        settings.displayResolutionDialog = 1;
        // The size seeded when no preference is stored and native resolution is off. It differs
        // from the 1920 x 1080 desktop, so a test can tell which of the two was used.
        settings.defaultScreenWidth = 1024;
        settings.defaultScreenHeight = 768;
        settings.defaultIsFullScreen = true;
        settings.defaultIsNativeResolution = false;
        gCurrentLevel = 3;
        SetPlayerQualitySettings(&kQualityLevels);
        // The input page's entries, recorded: the page's list is filled, saved rebindings read back.
        gInputListsFilled = gSavedBindingsApplied = 0;
        // Counts a call only when it is handed a real list window, so a count of 1 also shows that
        // the list control existed.
        GetEngineServices().fillInputList = [](HWND list) { gInputListsFilled += list != nullptr ? 1 : 0; };
        GetEngineServices().applySavedInputBindings = [] { ++gSavedBindingsApplied; };
        // One entry equals the desktop, which windowed mode drops unless it comes first, and one
        // is taller than wide, which gets the "(rotated)" suffix.
        gModes = {{800, 600, 60}, {1024, 768, 60}, {1280, 720, 60}, {1920, 1080, 60}, {1080, 1920, 60}};
        gDesktop = {1920, 1080, 60};
        gDisplays = 1;
        gStereoCaps = gVrStereo = false;
        ScreenSelectorServices& services = GetScreenSelectorServices();
        services.getResolutions = Modes;
        services.getDesktopResolution = Desktop;
        services.getDisplayCount = Displays;
        services.getPrimaryDisplayIndex = Primary;
        services.graphicsSupportsStereo = StereoCaps;
        services.vrDeviceRendersStereo = VrStereo;
        gScript = nullptr;
        gDialogsSeen = 0;
        SetDialogCreatedHook(RunScript);
        // Shift alone brings up the selector in mode 2, so a key left down by an earlier test
        // would change the decision.
        PlatformSetKeyState(VK_SHIFT, false);
    }

    void TearDown() override
    {
        // The hook and the service tables point at this file's functions and globals, so they are
        // taken out before the player is reset and the folder removed.
        SetDialogCreatedHook(nullptr);
        ResetScreenSelectorServices();
        ResetEngineServices();
        SetPlayerQualitySettings(nullptr);
        ResetPlayerForTest();
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
};

TEST_F(ScreenSelectorTest, PlayWritesResolutionWindowModeQualityAndMonitor)
{
    // Two displays, so that the monitor list has a row 1 to pick.
    gDisplays = 2;
    gScript = [](HWND dialog) {
        HWND resolutions = PageItem(dialog, 0, kResolutionList);
        // A failed ASSERT inside the script returns from the lambda only; the test body goes on
        // after ShowScreenSelector.
        ASSERT_NE(resolutions, nullptr);
        // Full screen (the default): every mode is listed, the stored 1024 x 768 is preselected.
        EXPECT_EQ(ComboTexts(resolutions),
                  (std::vector<std::string>{"800 x 600", "1024 x 768", "1280 x 720", "1920 x 1080", "1080 x 1920 (rotated)"}));
        EXPECT_EQ(SelectedText(resolutions), "1024 x 768");
        // Row 2 is 1280 x 720. Neither dimension equals the desktop's, so the size stays in the
        // list when the next step switches to windowed mode.
        EXPECT_TRUE(PlatformUserSelectComboItem(resolutions, 2));
        EXPECT_TRUE(PlatformUserClickButton(PageItem(dialog, 0, kWindowedCheckBox)));
        EXPECT_TRUE(PlatformUserSelectComboItem(PageItem(dialog, 0, kQualityList), 5));
        EXPECT_TRUE(PlatformUserSelectComboItem(PageItem(dialog, 0, kMonitorList), 1));
        EXPECT_TRUE(PlatformUserClickButton(GetDlgItem(dialog, IDOK)));
    };
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(gDialogsSeen, 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1), 1280);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", -1), 720);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("QorvaGraphicsQuality", -1), 5);
    EXPECT_EQ(PlayerPrefs::GetInt("QorvaSelectMonitor", -1), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Stereo 3D")) << "no stereo support, no stereo preference";

    // The same value straight from the registry: a 4-byte REG_DWORD under the hashed value name.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Rocket", 0, KEY_READ, &key), 0);
    // The size goes in as the buffer's capacity and comes back as the bytes written. It has to be
    // 4 on entry to match the int32_t.
    DWORD type = 0, size = 4;
    int32_t width = 0;
    ASSERT_EQ(RegQueryValueExA(key, PlayerPrefsValueName("Screenmanager Resolution Width").c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(&width), &size), 0);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(width, 1280);
}

TEST_F(ScreenSelectorTest, QuitAndTheCloseBoxWriteNothingButAMonitorChange)
{
    struct Case { const char* name; bool closeBox; };
    for (Case c : {Case{"Quit", false}, Case{"close box", true}})
    {
        // Without this the second case would find the keys left by the first, and neither the
        // seeding nor the monitor write would be tested again.
        PlayerPrefs::DeleteAll();
        gDisplays = 3;
        gScript = [c](HWND dialog) {
            PlatformUserSelectComboItem(PageItem(dialog, 0, kResolutionList), 0);
            PlatformUserSelectComboItem(PageItem(dialog, 0, kMonitorList), 2);
            if (c.closeBox)
                SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            else
                PlatformUserClickButton(GetDlgItem(dialog, IDCANCEL));
        };
        EXPECT_FALSE(ShowScreenSelector()) << c.name;
        // The monitor is stored although the dialog was cancelled, so that write does not wait for
        // Play.
        EXPECT_EQ(PlayerPrefs::GetInt("QorvaSelectMonitor", -1), 2) << c.name;
        // Only the seeding of missing keys wrote the size: the picked 800 x 600 was not stored.
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1), 1024) << c.name;
    }
}

TEST_F(ScreenSelectorTest, DecidingToShow)
{
    // Mode 1 shows the selector unconditionally and mode 2 only with Shift or the option. Modes 0
    // and 7 do not show it, even though the 0 rows try the option and Shift.
    struct Case { int mode; bool shift; bool option; bool shown; };
    const Case cases[] = {
        {1, false, false, true}, {2, false, false, false}, {2, true, false, true},
        {2, false, true, true},  {0, false, true, false},  {0, true, false, false}, {7, false, false, false},
    };
    for (const Case& c : cases)
    {
        PlayerPrefs::DeleteAll();
        GetPlayerSettingsPtr()->displayResolutionDialog = c.mode;
        PlatformSetKeyState(VK_SHIFT, c.shift);
        ArgvScope argv(c.option ? std::vector<std::string>{"", "player", "-show-screen-selector"}
                                : std::vector<std::string>{"", "player"});
        gDialogsSeen = gInputListsFilled = gSavedBindingsApplied = 0;
        gScript = [](HWND dialog) { PlatformUserClickButton(GetDlgItem(dialog, IDOK)); };
        // True in the hidden cases too: a selector that is not shown lets the player start, and
        // the checks below then find no size stored.
        EXPECT_TRUE(ShowScreenSelector());
        EXPECT_EQ(gDialogsSeen, c.shown ? 1 : 0) << "mode " << c.mode;
        EXPECT_EQ(PlayerPrefs::HasKey("Screenmanager Resolution Width"), c.shown) << "mode " << c.mode;
        // Saved rebindings are read back, and the input page filled, only when the selector shows.
        EXPECT_EQ(gSavedBindingsApplied, c.shown ? 1 : 0) << "mode " << c.mode;
        EXPECT_EQ(gInputListsFilled, c.shown ? 1 : 0) << "mode " << c.mode;
    }
    PlatformSetKeyState(VK_SHIFT, false);
}

TEST_F(ScreenSelectorTest, FirstStartSeedsTheDesktopSizeForNativeResolution)
{
    GetPlayerSettingsPtr()->defaultIsNativeResolution = true;
    // Differs from the 3 set by SetUp, so the selected row shows that the level was asked for at
    // this point.
    gCurrentLevel = 2;
    gScript = [](HWND dialog) {
        EXPECT_EQ(SelectedText(PageItem(dialog, 0, kResolutionList)), "1920 x 1080");
        EXPECT_EQ(Selection(PageItem(dialog, 0, kQualityList)), 2);
        PlatformUserClickButton(GetDlgItem(dialog, IDCANCEL));
    };
    // The dialog is cancelled, so the values checked below come from seeding the missing keys and
    // not from Play.
    EXPECT_FALSE(ShowScreenSelector());
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1), 1920);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", -1), 1080);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("QorvaGraphicsQuality", -1), 2);
    EXPECT_EQ(PlayerPrefs::GetInt("QorvaSelectMonitor", -1), 0);
}

TEST_F(ScreenSelectorTest, EachModeKeepsItsOwnRememberedSize)
{
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 1920);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 1080);
    // 1920 x 1080 stands first and survives the windowed filter. 1920 x 1000 matches the desktop's
    // width and 1600 x 1080 its height, so those two go and four of the six remain.
    gModes = {{1920, 1080, 60}, {800, 600, 60}, {1024, 768, 60}, {1920, 1000, 60}, {1600, 1080, 60}, {1280, 720, 60}};
    gScript = [](HWND dialog) {
        HWND resolutions = PageItem(dialog, 0, kResolutionList);
        HWND windowed = PageItem(dialog, 0, kWindowedCheckBox);
        EXPECT_EQ(SelectedText(resolutions), "1920 x 1080");
        PlatformUserClickButton(windowed);
        // Windowed: sizes equal to the desktop in either dimension are dropped, except the first entry.
        EXPECT_EQ(ComboTexts(resolutions), (std::vector<std::string>{"1920 x 1080", "800 x 600", "1024 x 768", "1280 x 720"}));
        EXPECT_EQ(SelectedText(resolutions), "1920 x 1080");
        // Row 3 of the filtered list is 1280 x 720, while index 3 of gModes is 1920 x 1000: rows
        // follow the list on show, not the mode array.
        PlatformUserSelectComboItem(resolutions, 3);
        PlatformUserClickButton(windowed);
        EXPECT_EQ(ComboTexts(resolutions).size(), 6u);
        // This pick replaces the windowed choice of 1280 x 720 as well, which the next switch to
        // windowed mode confirms.
        PlatformUserSelectComboItem(resolutions, 0);
        PlatformUserClickButton(windowed);
        EXPECT_EQ(SelectedText(resolutions), "1920 x 1080") << "picking in full screen set both sizes";
        PlatformUserClickButton(GetDlgItem(dialog, IDOK));
    };
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", -1), 1080);
}

TEST_F(ScreenSelectorTest, WindowedModeSelectsTheClosestSmallerSizeAndFullScreenTheDesktopAgain)
{
    // Here 1920 x 1080 is not the first mode, so windowed mode drops it and has to choose another
    // size. Toggling back and forth shows that this automatic choice does not overwrite the
    // remembered full-screen size.
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 1920);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 1080);
    gScript = [](HWND dialog) {
        HWND resolutions = PageItem(dialog, 0, kResolutionList);
        HWND windowed = PageItem(dialog, 0, kWindowedCheckBox);
        EXPECT_EQ(SelectedText(resolutions), "1920 x 1080");
        PlatformUserClickButton(windowed);
        EXPECT_EQ(SelectedText(resolutions), "1280 x 720");
        PlatformUserClickButton(windowed);
        EXPECT_EQ(SelectedText(resolutions), "1920 x 1080");
        PlatformUserClickButton(windowed);
        EXPECT_EQ(SelectedText(resolutions), "1280 x 720");
        PlatformUserClickButton(GetDlgItem(dialog, IDOK));
    };
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1), 1280);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 0);
}

TEST_F(ScreenSelectorTest, MonitorRowsAndTheirSuffixes)
{
    struct Case { int displays; std::vector<std::string> rows; };
    const Case cases[] = {
        {1, {"Display 1"}},
        {2, {"Display 1 (Left)", "Display 2 (Right)"}},
        {3, {"Display 1 (Left)", "Display 2", "Display 3 (Right)"}},
    };
    for (const Case& c : cases)
    {
        gDisplays = c.displays;
        std::vector<std::string> rows;
        // The script holds a reference to this iteration's rows. That works because it runs inside
        // ShowScreenSelector, before rows goes out of scope.
        gScript = [&rows](HWND dialog) {
            rows = ComboTexts(PageItem(dialog, 0, kMonitorList));
            PlatformUserClickButton(GetDlgItem(dialog, IDCANCEL));
        };
        ShowScreenSelector();
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(ScreenSelectorTest, StoredQualityAndMonitorAreClampedAndTheMonitorOptionWins)
{
    // An option of -1 means that none is passed. With two displays, a stored monitor of 5 becomes
    // 1 and -4 becomes 0. Option 1 beats the stored 0, but option 9 names no display, so the
    // stored 1 stays.
    struct Case { int storedQuality; int storedMonitor; int option; int quality; int monitor; };
    const Case cases[] = {
        {99, 5, -1, 5, 1}, {-3, -4, -1, 0, 0}, {4, 0, 1, 4, 1}, {2, 1, 9, 2, 1},
    };
    for (const Case& c : cases)
    {
        gDisplays = 2;
        PlayerPrefs::SetInt("QorvaGraphicsQuality", c.storedQuality);
        PlayerPrefs::SetInt("QorvaSelectMonitor", c.storedMonitor);
        // The command line counts monitors from 1 and the selector's rows from 0, so option 1 is
        // passed as "-monitor 2".
        ArgvScope argv(c.option >= 0 ? std::vector<std::string>{"", "player", "-monitor", std::to_string(c.option + 1)}
                                     : std::vector<std::string>{"", "player"});
        ParsePlayerCommandLine();
        // -2 is neither a row nor the -1 of an empty selection, so a script that did not run
        // cannot pass for a result.
        int quality = -2, monitor = -2;
        gScript = [&](HWND dialog) {
            quality = Selection(PageItem(dialog, 0, kQualityList));
            monitor = Selection(PageItem(dialog, 0, kMonitorList));
            PlatformUserClickButton(GetDlgItem(dialog, IDCANCEL));
        };
        ShowScreenSelector();
        EXPECT_EQ(quality, c.quality) << c.storedQuality;
        EXPECT_EQ(monitor, c.monitor) << c.storedMonitor << " option " << c.option;
        EXPECT_EQ(GetPlayerScreenOverrides().monitor, -1) << "the option is used once";
    }
}

TEST_F(ScreenSelectorTest, StereoBoxFollowsTheDeviceAndIsStoredOnlyWithSupport)
{
    // A written value of -1 means the selector leaves the preference alone. The box needs both
    // caps and vr to be visible, but caps alone decides whether Play stores the value.
    struct Case { bool caps; bool vr; bool stored; bool boxVisible; int written; };
    const Case cases[] = {
        {false, false, true, false, -1},
        {false, false, false, false, -1},
        {true, false, true, false, 0},  // a hidden box counts as unchecked
        {true, true, true, true, 1},
        {true, true, false, true, 0},
    };
    for (const Case& c : cases)
    {
        PlayerPrefs::DeleteAll();
        gStereoCaps = c.caps;
        gVrStereo = c.vr;
        PlayerPrefs::SetInt("Screenmanager Stereo 3D", c.stored ? 1 : 0);
        bool visible = false;
        gScript = [&](HWND dialog) {
            visible = IsWindowVisible(PageItem(dialog, 0, kStereoCheckBox)) != FALSE;
            PlatformUserClickButton(GetDlgItem(dialog, IDOK));
        };
        ShowScreenSelector();
        EXPECT_EQ(visible, c.boxVisible);
        int expected = c.written >= 0 ? c.written : (c.stored ? 1 : 0);  // not written: the stored value stays
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Stereo 3D", -1), expected) << c.caps << c.vr << c.stored;
    }
}

// The labels of the selector's pages, each checked to show its whole text (as wide as textWidth
// measures it), to reach into no control right of it, and every control to stay inside its page.
void CheckPageLabels(HWND dialog, int (*textWidth)(const std::string&), std::vector<std::string>& labels)
{
    TabPages* pages = PagesOf(dialog);
    ASSERT_NE(pages, nullptr);
    for (int index = 0; index < pages->pageCount; ++index)
    {
        HWND page = GetTabPage(pages, index);
        RECT pageRect{};
        GetClientRect(page, &pageRect);
        // A direct child of the page, with its rectangle in the page's client coordinates so that
        // it compares directly with pageRect and with other items.
        struct Item
        {
            RECT rect;
            std::string text;
            bool label;
        };
        std::vector<HWND> children;
        // The callback has to be a captureless lambda to convert to a function pointer, so the
        // vector travels through the LPARAM. Returning TRUE keeps the enumeration going.
        EnumChildWindows(
            page,
            [](HWND child, LPARAM param) -> BOOL {
                reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&children));
        std::vector<Item> items;
        for (HWND child : children)
        {
            // EnumChildWindows also visits the children of child windows, such as the inner parts
            // of a combo box. Only direct children of the page take part in its layout.
            if (GetParent(child) != page)
                continue;
            Item item{};
            GetWindowRect(child, &item.rect);
            // A null source window means screen coordinates. The RECT is passed as two points,
            // left-top and right-bottom.
            MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&item.rect), 2);
            WCHAR text[256];
            const int length = GetWindowTextW(child, text, 256);
            for (int i = 0; i < length; ++i)
                item.text += static_cast<char>(text[i]);
            // Static text carries the id -1. A child without text is not treated as a label, as
            // there is nothing that could be cut.
            item.label = GetDlgCtrlID(child) == -1 && length > 0;
            items.push_back(item);
        }
        for (const Item& label : items)
        {
            if (!label.label)
                continue;
            labels.push_back(label.text);
            EXPECT_GE(label.rect.right - label.rect.left, textWidth(label.text))
                << '"' << label.text << "\" is cut";
            // Only the horizontal positions are compared, so a label has to end before every
            // control that starts further right, whichever row that control is in.
            for (const Item& other : items)
                if (!other.label && other.rect.left > label.rect.left)
                {
                    EXPECT_LE(label.rect.right, other.rect.left) << '"' << label.text << "\" covers a control";
                }
        }
        for (const Item& item : items)
            EXPECT_LE(item.rect.right, pageRect.right) << "page " << index << " \"" << item.text << '"';
    }
}

// Without a display the dialogs draw with the X "fixed" font, a cell of 6 x 13 pixels per character
// (the cell the dialog units are made of), so a label needs 6 pixels per character.
int FixedFontCellWidth(const std::string& text) { return 6 * static_cast<int>(text.size()); }

// Under an X server: the server's own measure of the font the dialogs draw with, the default font
// of a new graphics context.
int ServerTextWidth(const std::string& text)
{
    // A null name makes Xlib use the DISPLAY variable, which the parent test sets for the child
    // process.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return -1;
    // A value mask of 0 leaves the context's defaults in place, including the font being measured.
    GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
    int width = -1;
    // XQueryFont accepts a graphics context's id in place of a font id. No font was loaded here,
    // so only the returned description has to be freed.
    if (XFontStruct* font = XQueryFont(display, XGContextFromGC(gc)))
    {
        width = XTextWidth(font, text.data(), static_cast<int>(text.size()));
        XFreeFontInfo(nullptr, font, 1);  // one record: its per-character table and properties go with it
    }
    XFreeGC(display, gc);
    XCloseDisplay(display);
    return width;
}

// Compared as a whole and in enumeration order, page by page, so a label that is added, renamed or
// moved in the dialog has to change here too.
const std::vector<std::string> kPageLabels = {"Screen resolution", "Graphics quality", "Select monitor",
                                              "Double-click an entry to change it"};
}  // namespace

TEST_F(ScreenSelectorTest, EveryLabelShowsItsWholeTextAndCoversNoControl)
{
    std::vector<std::string> labels;
    gScript = [&labels](HWND dialog) {
        CheckPageLabels(dialog, FixedFontCellWidth, labels);
        PlatformUserClickButton(GetDlgItem(dialog, IDOK));
    };
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(labels, kPageLabels);
}

// The same on a private X server of 1280 x 720, measured by the server.
TEST(ScreenSelectorUnderXvfb, EveryLabelFitsTheServersMeasureOfItsText)
{
    XvfbServer server("1280x720x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    // The pattern selects the suite by name, so renaming ScreenSelectorChild means changing this
    // string as well.
    const std::string output = RunScreenChild("ScreenSelectorChild.*", "DISPLAY=" + server.DisplayName());
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

// Inherits the whole setup under a suite name of its own, so that the parent's pattern picks this
// suite and none of the ScreenSelectorTest cases.
struct ScreenSelectorChild : ScreenSelectorTest
{
};

TEST_F(ScreenSelectorChild, EveryLabelFitsTheServersMeasureOfItsText)
{
    SCREEN_CHILD_ONLY();
    // ServerTextWidth returns -1 on failure, and any label is at least that wide. This check keeps
    // a missing display from passing as a fit.
    ASSERT_GT(ServerTextWidth("Screen resolution"), 0);
    std::vector<std::string> labels;
    gScript = [&labels](HWND dialog) {
        CheckPageLabels(dialog, ServerTextWidth, labels);
        PlatformUserClickButton(GetDlgItem(dialog, IDOK));
    };
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(labels, kPageLabels);
}

namespace
{
TEST_F(ScreenSelectorTest, TitleTabsAndAnEmptyResolutionList)
{
    // With no modes the list has no row to select, so Play has no size to write and the stored
    // width of 640 has to survive.
    gModes.clear();
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 640);
    gScript = [](HWND dialog) {
        WCHAR title[128];
        GetWindowTextW(dialog, title, 128);
        EXPECT_EQ(std::u16string(title), u"Rocket Configuration");
        TabPages* pages = PagesOf(dialog);
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->pageCount, 2);
        EXPECT_TRUE(IsWindowVisible(GetTabPage(pages, 0)));
        EXPECT_FALSE(IsWindowVisible(GetTabPage(pages, 1)));
        EXPECT_TRUE(PlatformUserSelectTab(TabControl(dialog), 1));
        EXPECT_FALSE(IsWindowVisible(GetTabPage(pages, 0)));
        EXPECT_TRUE(IsWindowVisible(GetTabPage(pages, 1)));
        EXPECT_EQ(Selection(PageItem(dialog, 0, kResolutionList)), -1);
        PlatformUserClickButton(GetDlgItem(dialog, IDOK));
    };
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1), 640) << "no row selected, no size written";
}

TEST_F(ScreenSelectorTest, WithoutADisplayOrAScriptedUserTheDialogCountsAsPlay)
{
    // With the hook gone nobody presses a button, and without DISPLAY nobody could, so
    // ShowScreenSelector has to return by itself.
    SetDialogCreatedHook(nullptr);
    unsetenv("DISPLAY");
    EXPECT_TRUE(ShowScreenSelector());
}
} // namespace
