/*
 * Sets the locale variables case by case and checks the language code derived from them, including
 * their precedence and the empty code for an unlisted language.
 */
#include "GameManagers/Misc/SystemLanguageCode.h"
#include "Foundation/Tests/ScopedEnvironmentVariable.h"
#include "WindowsPlayer/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
} // namespace

TEST(LanguageCode, TheLocaleGivesTheTwoLetterCode)
{
    struct Case { const char* lcAll; const char* lcMessages; const char* lang; const char* code; };
    const Case cases[] = {
        {nullptr, nullptr, "hr_HR.UTF-8", "hr"},
        {nullptr, nullptr, "C", "en"},
        {nullptr, "ja_JP", "de_DE", "ja"},      // messages locale over LANG
        {"uk_UA.UTF-8", "ja_JP", "de_DE", "uk"}, // LC_ALL over both
        {nullptr, nullptr, "sw_KE", ""},        // a language outside the table
        {nullptr, nullptr, "no_NO", "no"},
    };
    for (const Case& c : cases)
    {
        // All three are given in every case so that the machine's own locale cannot leak in. They
        // last until the loop body ends, and the language must be read afresh each time.
        ScopedEnvironmentVariable all("LC_ALL", c.lcAll), messages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
        EXPECT_STREQ(GetSystemLanguageCode(systeminfo::GetSystemLanguage()).c_str(), c.code) << c.lang;
    }
}
