/*
 * Checks the text for three error codes: the two known ones end in "\r\n", while an unknown one
 * yields its number in brackets without a line end.
 */
#include "Platform/Windows/SystemErrorMessage.h"

#include "Platform/Windows/WinKernel.h"

#include <gtest/gtest.h>

#include <string>

TEST(SystemErrorMessage, SystemErrorTexts)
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
