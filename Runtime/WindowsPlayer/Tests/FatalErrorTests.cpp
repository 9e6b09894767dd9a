#include "PlayerTestSupport.h"
#include "ScreenTestSupport.h"

#include "WindowsPlayer/FatalError.h"

#include "Files/FileSystem/FileSystem.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinDialogs.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<std::pair<std::string, std::string>> gBoxes;

void RecordBox(const char* caption, const char* text) { gBoxes.emplace_back(caption, text); }

// What the "Error" dialog showed: its caption, message, details and whether its icon was set.
struct ShownDialog
{
    int templateId = 0;
    std::string caption, message, details;
    bool icon = false;
};
std::vector<ShownDialog> gDialogs;

std::string Utf8Of(const WCHAR* text)
{
    std::string out;
    for (const WCHAR* p = text; *p; ++p)
        out += static_cast<char>(*p);
    return out;
}

// The user reads the dialog and presses OK.
void ReadAndCloseDialog(HWND dialog, int templateId)
{
    ShownDialog shown;
    shown.templateId = templateId;
    WCHAR buffer[512];
    GetWindowTextW(dialog, buffer, 512);
    shown.caption = Utf8Of(buffer);
    GetDlgItemTextW(dialog, kErrorDialogMessage, buffer, 512);
    shown.message = Utf8Of(buffer);
    GetDlgItemTextW(dialog, kErrorDialogDetails, buffer, 512);
    shown.details = Utf8Of(buffer);
    shown.icon = SendDlgItemMessageW(dialog, kErrorDialogIcon, STM_GETICON, 0, 0) != 0;
    gDialogs.push_back(shown);
    PlatformUserClickButton(GetDlgItem(dialog, IDOK));
}

// Without details a message box captioned "Fatal error"; with details dialog 105 with the message,
// the details and the error icon; suppressed, nothing.
TEST(FatalError, BoxOrDetailsDialogOrNothing)
{
    struct Case { std::vector<const char*> details; bool suppressed; const char* boxCaption; const char* boxText; const char* dialogDetails; };
    const Case cases[] = {
        {{}, false, "Fatal error", "Failed to load mono", nullptr},
        {{"first reason", "second reason"}, false, nullptr, nullptr, "first reason\r\nsecond reason"},
        {{}, true, nullptr, nullptr, nullptr},
        {{"a reason"}, true, nullptr, nullptr, nullptr},
    };
    SetMessageBoxHook(RecordBox);
    SetDialogCreatedHook(ReadAndCloseDialog);
    for (const Case& c : cases)
    {
        ResetPlayerForTest();
        gBoxes.clear();
        gDialogs.clear();
        SetDialogsSuppressed(c.suppressed);
        OutputCapture out;
        for (const char* d : c.details)
            AppendFatalErrorDetails("%s", d);
        ShowErrorMessage("Failed to load mono");
        std::string printed = out.Stop();
        // Every detail is also printed, whether or not it is shown.
        for (const char* d : c.details)
            EXPECT_NE(printed.find(std::string(d) + "\n"), std::string::npos) << d;
        EXPECT_EQ(gBoxes.size(), c.boxCaption != nullptr ? 1u : 0u);
        if (c.boxCaption != nullptr && !gBoxes.empty())
        {
            EXPECT_EQ(gBoxes[0].first, c.boxCaption);
            EXPECT_EQ(gBoxes[0].second, c.boxText);
        }
        ASSERT_EQ(gDialogs.size(), c.dialogDetails != nullptr ? 1u : 0u);
        if (c.dialogDetails != nullptr)
        {
            EXPECT_EQ(gDialogs[0].templateId, kErrorDialog);
            EXPECT_EQ(gDialogs[0].caption, "Error");
            EXPECT_EQ(gDialogs[0].message, "Failed to load mono");
            EXPECT_EQ(gDialogs[0].details, c.dialogDetails);
            EXPECT_TRUE(gDialogs[0].icon);
        }
    }
    SetDialogCreatedHook(nullptr);
    SetMessageBoxHook(nullptr);
    ResetPlayerForTest();
}

// Under a display the same dialog is a real X window: mapped, named "Error", its controls holding
// the message and the details; OK ends it.
TEST(FatalErrorChild, DetailsDialogOnTheDisplay)
{
    SCREEN_CHILD_ONLY();
    ResetPlayerForTest();
    static std::string windowName;
    static int mapState = -1;
    windowName.clear();
    gDialogs.clear();
    SetDialogCreatedHook([](HWND dialog, int templateId) {
        ::Display* x = static_cast<::Display*>(X11NativeDisplay());
        const unsigned long xwindow = PlatformGetX11Window(dialog);
        if (x != nullptr && xwindow != 0)
        {
            XSync(x, False);
            char* name = nullptr;
            if (XFetchName(x, xwindow, &name) && name != nullptr)
            {
                windowName = name;
                XFree(name);
            }
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(x, xwindow, &attributes))
                mapState = attributes.map_state;
        }
        ReadAndCloseDialog(dialog, templateId);
    });
    AppendFatalErrorDetails("%s", "There should be 'Game_Data'\r\nfolder next to the executable");
    ShowErrorMessage("Data folder not found");
    SetDialogCreatedHook(nullptr);
    ASSERT_EQ(gDialogs.size(), 1u);
    EXPECT_EQ(gDialogs[0].templateId, kErrorDialog);
    EXPECT_EQ(gDialogs[0].caption, "Error");
    EXPECT_EQ(gDialogs[0].message, "Data folder not found");
    EXPECT_EQ(gDialogs[0].details, "There should be 'Game_Data'\r\nfolder next to the executable");
    EXPECT_TRUE(gDialogs[0].icon);
    EXPECT_EQ(windowName, "Error");
    EXPECT_EQ(mapState, IsViewable);
    ResetPlayerForTest();
}

TEST(FatalError, DetailsDialogUnderXvfb)
{
    XvfbServer server;
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string output = RunScreenChild("FatalErrorChild.DetailsDialogOnTheDisplay", "DISPLAY=" + server.DisplayName());
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

// With nobody to answer it (no display, no scripted user) the dialog's texts go to standard error.
TEST(FatalError, HeadlessDetailsDialogWritesItsTextsToStandardError)
{
    ResetPlayerForTest();
    AppendFatalErrorDetails("%s", "There should be 'Game_Data'\r\nfolder next to the executable");
    std::fflush(stderr);
    FILE* file = std::tmpfile();
    const int saved = dup(2);
    dup2(fileno(file), 2);
    ShowErrorMessage("Data folder not found");
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(file);
    std::string text;
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    EXPECT_EQ(text, "Error: Data folder not found\r\n\r\nDetails:\r\nThere should be 'Game_Data'\r\nfolder next to the "
                    "executable\n");
    ResetPlayerForTest();
}

TEST(FatalError, DetailsAreCutAt2047Bytes)
{
    ResetPlayerForTest();
    std::string longText(3000, 'x');
    OutputCapture out;
    AppendFatalErrorDetails("%s", longText.c_str());
    AppendFatalErrorDetails("next");
    out.Stop();
    EXPECT_EQ(std::string(GetFatalErrorDetails().c_str()), std::string(2047, 'x') + "\r\nnext");
    ResetPlayerForTest();
}

TEST(FatalError, FailedClassRegistrationIsLoggedAndAnswersZero)
{
    LRESULT (*proc)(HWND, UINT, WPARAM, LPARAM) = DefWindowProcW;
    ASSERT_NE(RegisterPlayerWindowClass(u"Qorva.TestClass", proc, 43), 0);
    OutputCapture out;
    EXPECT_EQ(RegisterPlayerWindowClass(u"Qorva.TestClass", proc, 43), 0);
    EXPECT_EQ(out.Stop(), "Failed to register window class Qorva.TestClass: Class already exists.\r\n\n");
    UnregisterClassW(u"Qorva.TestClass", GetPlayerInstance());
}
}  // namespace

namespace
{
// A 64-bit x86 program's header, a text file and a missing file.
TEST(FatalError, MachineTypeOfAProgramFile)
{
    ResetPlayerForTest();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    const std::string folder = testing::TempDir() + "qorva_pe_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::string program(0x90, '\0');
    program[0] = 'M';
    program[1] = 'Z';
    program[60] = static_cast<char>(0x80);
    program.replace(0x80, 6, std::string("PE\0\0\x64\x86", 6));
    std::ofstream(folder + "/x64.dll", std::ios::binary) << program;
    std::ofstream(folder + "/notes.txt") << "These are not the bytes of a program, though there are more than sixty-four of them.";
    struct Case { const char* name; uint16_t machine; bool logged; };
    const Case cases[] = {{"x64.dll", 0x8664, false}, {"notes.txt", 0, true}, {"missing.dll", 0, false}};
    for (const Case& c : cases)
    {
        const std::string path = folder + "/" + c.name;
        LogCapture log;
        EXPECT_EQ(GetPEMachineType(path.c_str()), c.machine) << c.name;
        EXPECT_EQ(log.Contains("Can't find PE header for " + path), c.logged) << c.name;
    }
    ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
    ResetPlayerForTest();
}
}  // namespace
