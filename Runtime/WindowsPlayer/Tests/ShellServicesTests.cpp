/*
 * Checks three shell services through their observable results: message formatting, the integrity
 * level of the process, and clipboard text. The clipboard cases call both the UTF-8 helpers and
 * the Win32-style functions beneath them, so blocks the helpers would not write can be read back
 * through them.
 */
#include "WindowsPlayer/Clipboard.h"
#include "WindowsPlayer/ErrorTexts.h"
#include "WindowsPlayer/ProcessIntegrity.h"

#include "Platform/Windows/NamedMutex.h"
#include "Platform/Windows/WinClipboard.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinSecurity.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ErrorTexts, MessagesWithInserts)
{
    EXPECT_EQ(FormatMessageFromString(u"%1!#x!: %2!s! (%3!d!)", 0x2au, u"text", 7u), u"0x2a: text (7)");
    EXPECT_EQ(FormatMessageFromString(u"100%% %1", u"done"), u"100% done");
    // %n becomes a carriage return and line feed, and %0 ends the message, so "ignored" is
    // dropped.
    EXPECT_EQ(FormatMessageFromString(u"a%nb%0ignored"), u"a\r\nb");
    EXPECT_EQ(FormatMessageFromString(u"%2 %1", u"world", u"hello"), u"hello world");
    EXPECT_EQ(FormatMessageFromString(u"%1!5d!|", 42u), u"   42|");
    EXPECT_EQ(FormatMessageFromString(u"%2!s!", u"gap"), u"") << "a numbering gap is refused";
    EXPECT_EQ(FormatOperationError(5), "Operation has failed with error 0x5: Access is denied.\r\n");
    // A code without a known text still gives the prefix, with nothing after the colon.
    EXPECT_EQ(FormatOperationError(0x1234567), "Operation has failed with error 0x1234567: ");
}

TEST(ProcessIntegrity, LinuxProcessesAreNeverLowIntegrity)
{
    DWORD level = 0;
    ASSERT_EQ(GetProcessIntegrityLevel(level), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(level, geteuid() == 0 ? static_cast<DWORD>(SECURITY_MANDATORY_HIGH_RID) : static_cast<DWORD>(SECURITY_MANDATORY_MEDIUM_RID));
    EXPECT_FALSE(IsLowIntegrityProcess());
    // The override outlasts the call, so it is set back to false before the test goes on.
    SetLowIntegrityProcessForTests(true);
    EXPECT_TRUE(IsLowIntegrityProcess());
    SetLowIntegrityProcessForTests(false);
    EXPECT_FALSE(IsLowIntegrityProcess());

    // The token's size is asked for first; a short buffer is refused with the size needed.
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD needed = 0;
    char small[4];
    EXPECT_FALSE(GetTokenInformation(token, TokenIntegrityLevel, small, sizeof(small), &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_GT(needed, sizeof(small));
    EXPECT_TRUE(CloseHandle(token));
    EXPECT_FALSE(OpenProcessToken(nullptr, TOKEN_QUERY, &token));
}

TEST(ClipboardText, RoundTripsUnicodeAndReadsNothingFromABitmap)
{
    // Covers a two-byte letter, a character that needs a surrogate pair in UTF-16, and a lone line
    // feed that must not come back as a CR LF pair.
    SetClipboardText("Zo\xC3\xAB \xF0\x9F\x98\x80 line\nnext");
    EXPECT_EQ(GetClipboardText(), "Zo\xC3\xAB \xF0\x9F\x98\x80 line\nnext");
    SetClipboardText("");
    EXPECT_EQ(GetClipboardText(), "");

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "one opener at a time";
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, GlobalAlloc(GMEM_MOVEABLE, 16));
    CloseClipboard();
    EXPECT_EQ(GetClipboardText(), "");

    // Text without a terminator ends at the end of its block.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Four bytes hold exactly the two 16-bit units, leaving no room for a zero. A reader looking
    // only for a terminator would run past the block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    WCHAR* units = static_cast<WCHAR*>(GlobalLock(block));
    units[0] = u'o';
    units[1] = u'k';
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    EXPECT_EQ(GetClipboardText(), "ok");
}
