#include "GameManagers/Misc/SystemLanguageCode.h"
#include "WindowsPlayer/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Sets or clears one environment variable for the life of the scope.
class EnvScope
{
public:
    EnvScope(const char* name, const char* value) : m_Name(name)
    {
        const char* old = getenv(name);
        m_Had = old != nullptr;
        if (m_Had)
            m_Old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvScope()
    {
        if (m_Had)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name, m_Old;
    bool m_Had = false;
};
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
        EnvScope all("LC_ALL", c.lcAll), messages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
        EXPECT_STREQ(GetSystemLanguageCode(systeminfo::GetSystemLanguage()).c_str(), c.code) << c.lang;
    }
}
