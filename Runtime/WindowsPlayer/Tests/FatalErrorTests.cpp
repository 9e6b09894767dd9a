#include "PlayerTestSupport.h"

#include "WindowsPlayer/FatalError.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::pair<std::string, std::string>> gBoxes;

void RecordBox(const char* caption, const char* text) { gBoxes.emplace_back(caption, text); }

TEST(FatalError, BoxOrDetailsDialogOrNothing)
{
    struct Case { std::vector<const char*> details; bool suppressed; const char* caption; const char* text; };
    const Case cases[] = {
        {{}, false, "Fatal error", "Failed to load mono"},
        {{"first reason", "second reason"}, false, "Error",
         "Failed to load mono\r\n\r\nDetails:\r\nfirst reason\r\nsecond reason"},
        {{}, true, nullptr, nullptr},
        {{"a reason"}, true, nullptr, nullptr},
    };
    SetMessageBoxHook(RecordBox);
    for (const Case& c : cases)
    {
        ResetPlayerForTest();
        gBoxes.clear();
        SetDialogsSuppressed(c.suppressed);
        StdoutCapture out;
        for (const char* d : c.details)
            AppendFatalErrorDetails("%s", d);
        ShowErrorMessage("Failed to load mono");
        std::string printed = out.Finish();
        // Every detail is also printed, whether or not it is shown.
        for (const char* d : c.details)
            EXPECT_NE(printed.find(std::string(d) + "\n"), std::string::npos) << d;
        if (c.caption == nullptr)
        {
            EXPECT_TRUE(gBoxes.empty());
            continue;
        }
        ASSERT_EQ(gBoxes.size(), 1u);
        EXPECT_EQ(gBoxes[0].first, c.caption);
        EXPECT_EQ(gBoxes[0].second, c.text);
    }
    SetMessageBoxHook(nullptr);
    ResetPlayerForTest();
}

TEST(FatalError, DetailsAreCutAt2047Bytes)
{
    ResetPlayerForTest();
    std::string longText(3000, 'x');
    StdoutCapture out;
    AppendFatalErrorDetails("%s", longText.c_str());
    AppendFatalErrorDetails("next");
    out.Finish();
    EXPECT_EQ(std::string(GetFatalErrorDetails().c_str()), std::string(2047, 'x') + "\r\nnext");
    ResetPlayerForTest();
}

TEST(FatalError, SystemErrorTexts)
{
    struct Case { DWORD code; const char* text; };
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_TLW_WITH_WSCHILD, "Cannot create a top-level child window.\r\n"},
        {123456, "Unknown error [123456]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(FormatSystemErrorMessage(c.code).c_str()), c.text);
}

TEST(FatalError, FailedClassRegistrationIsLoggedAndAnswersZero)
{
    LRESULT (*proc)(HWND, UINT, WPARAM, LPARAM) = DefWindowProcW;
    ASSERT_NE(RegisterPlayerWindowClass(u"Qorva.TestClass", proc, 43), 0);
    StdoutCapture out;
    EXPECT_EQ(RegisterPlayerWindowClass(u"Qorva.TestClass", proc, 43), 0);
    EXPECT_EQ(out.Finish(), "Failed to register window class Qorva.TestClass: Class already exists.\r\n\n");
    UnregisterClassW(u"Qorva.TestClass", GetPlayerInstance());
}
}  // namespace
