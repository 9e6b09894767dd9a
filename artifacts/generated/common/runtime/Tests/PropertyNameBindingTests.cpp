// Shader property names from managed strings: the script's ids and the conversion called directly
// against the ids the engine gives the same UTF-8 text.

#include "RenderingBindingChecks.h"

#include "PropertyNameFromManagedString.h"
#include "Mono/ScriptingAPI.h"
#include "GfxDevice/ShaderPropertyNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string PropertyNameIdLine(const char* label, const std::string& utf8)
{
    return std::string(label) + " " + std::to_string(GetFastPropertyNameIndex(utf8.c_str()));
}

// Short ASCII names take the copy without the runtime; 256 characters and more, or any character
// of code 128 or more, take the runtime's UTF-8 conversion. Each gives the id of its UTF-8 text.
TEST(PropertyNameBindings, ScriptNamesGetTheIdsOfTheirUtf8Text)
{
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("PropertyNamesFromStrings"));
    const std::vector<std::string> expected = {
        "null -1",
        PropertyNameIdLine("empty", ""),
        PropertyNameIdLine("ascii", "_ObjColour"),
        PropertyNameIdLine("ascii255", std::string(255, 'p')),
        PropertyNameIdLine("ascii256", std::string(256, 'p')),
        PropertyNameIdLine("latin", "_Farb\xc3\xa9"),
        PropertyNameIdLine("cjk", "_\xe5\x90\x8d\xe5\x89\x8d"),
        PropertyNameIdLine("again", "_Farb\xc3\xa9"),
    };
    EXPECT_EQ(lines, expected);
}

TEST(PropertyNameBindings, DirectConversionsTableAndNull)
{
    EXPECT_EQ(-1, FastPropertyNameFromManagedString(nullptr).index);
    const std::string cases[] = {"_MainTex", std::string(255, 'q'), std::string(256, 'q'), std::string(300, 'r'),
                                 "_Gr\xc3\xb6\xc3\x9f" "e", std::string(250, 's') + "\xc3\xa9"};
    for (const std::string& text : cases)
    {
        MonoString* managed = scripting_string_new(text.c_str());
        ASSERT_NE(nullptr, managed) << text;
        const Tinctor::FastPropertyName name = FastPropertyNameFromManagedString(managed);
        EXPECT_NE(-1, name.index) << text;
        EXPECT_EQ(GetFastPropertyNameIndex(text.c_str()), name.index) << text.size();
        EXPECT_EQ(text, std::string(name.GetName())) << text.size();
    }
}
}  // namespace
