// Selection and composition-underline rectangles of a text field, the cursor flash speed from the
// desktop settings' caret blink time, and the clipboard's Unicode text.
#include "IMGUI/GUISettings.h"
#include "IMGUI/GUIStyleTextField.h"
#include "Platform/Windows/Registry.h"
#include "Platform/Windows/WinCaret.h"
#include "Platform/Windows/WinClipboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
std::string Text(const std::vector<Rectf>& rects)
{
    std::string s;
    for (const Rectf& r : rects)
    {
        char buffer[96];
        std::snprintf(buffer, sizeof(buffer), "(%g %g %g %g)", r.x, r.y, r.width, r.height);
        s += buffer;
    }
    return s;
}
}  // namespace

// Content rectangle (10, 20, 100, 60), lines 15 high. Cursor positions are the top-left corners of
// the characters' cells.
TEST(GUITextField, SelectionRectanglesCoverTheSelectedLines)
{
    const Rectf r(10, 20, 100, 60);
    struct Case
    {
        Vector2f a, b;
        const char* expected;
    };
    const Case cases[] = {
        // One line: from a to b, one point past b so a selection of one character is its full width.
        {{30, 20}, {52, 20}, "(30 20 23 15)"},
        // Two lines: the rest of the first, no middle, the start of the second up to b.
        {{30, 20}, {40, 35}, "(30 20 80 15)(10 35 31 15)"},
        // Three lines: the rest of the first, the whole middle line, the start of the last.
        {{30, 20}, {40, 50}, "(30 20 80 15)(10 35 100 15)(10 50 31 15)"},
        // Ending at the very start of a line: that line gets nothing.
        {{30, 20}, {10, 50}, "(30 20 80 15)(10 35 100 15)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Text(CalcGUISelectionRects(r, c.a, c.b, 15.0f))) << c.expected;
}

TEST(GUITextField, TheCompositionUnderlineRunsLineByLine)
{
    const Rectf r(10, 20, 100, 60);
    // Height 15: thickness max(0.45, 1) = 1, at 0.95 h - 1 = 13.25 below each line's top.
    EXPECT_EQ("(30 33.25 23 1)", Text(CalcGUICompositionUnderline(r, Vector2f(30, 20), Vector2f(52, 20), 15.0f)));
    EXPECT_EQ("(30 33.25 81 1)(10 48.25 101 1)(10 63.25 31 1)",
              Text(CalcGUICompositionUnderline(r, Vector2f(30, 20), Vector2f(40, 50), 15.0f)));
    // Height 50: thickness 1.5; lines ceil(50) apart.
    EXPECT_EQ("(30 66 81 1.5)(10 116 31 1.5)", Text(CalcGUICompositionUnderline(r, Vector2f(30, 20), Vector2f(40, 70), 50.0f)));
    // A line height of 0 cannot step: only the last line is drawn.
    EXPECT_EQ(1u, CalcGUICompositionUnderline(r, Vector2f(30, 20), Vector2f(40, 70), 0.0f).size());
}

// The caret blink time comes from the current user's "Control Panel\Desktop" value "CursorBlinkRate";
// the flash speed is 1000 over it, the default 530 ms for a missing, broken or zero value.
TEST(GUITextField, TheFlashSpeedFollowsTheCaretBlinkTime)
{
    char pattern[] = "/tmp/qorva-caret-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = before != nullptr ? before : "";
    setenv("XDG_CONFIG_HOME", pattern, 1);
    EXPECT_EQ(530u, GetCaretBlinkTime()) << "no key";
    HKEY key = nullptr;
    ASSERT_EQ(LSTATUS(ERROR_SUCCESS), RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                                      nullptr));
    struct Case
    {
        const char* value;
        unsigned blink;
        float speed;
    };
    const Case cases[] = {
        {"250", 250u, 4.0f},
        {"1000", 1000u, 1.0f},
        {"-1", 0xFFFFFFFFu, 1000.0f / 4294967295.0f},
        {"0", 0u, 1000.0f / 530.0f},
        {"fast", 530u, 1000.0f / 530.0f},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(LSTATUS(ERROR_SUCCESS), RegSetValueExA(key, "CursorBlinkRate", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.value),
                                                         DWORD(std::strlen(c.value) + 1)));
        EXPECT_EQ(c.blink, GetCaretBlinkTime()) << c.value;
        EXPECT_FLOAT_EQ(c.speed, GetGUICursorFlashSpeed()) << c.value;
    }
    RegCloseKey(key);
    if (before != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    const std::string command = std::string("rm -rf '") + pattern + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
}

// UTF-16 both ways, surrogate pairs and line breaks included; a clipboard holding no text reads empty.
TEST(GUITextField, TheClipboardCarriesUnicodeText)
{
    const std::u16string text = u"Zo\u00eb \U0001F600 line\nnext";
    SetGUIClipboardText(text);
    EXPECT_EQ(text, GetGUIClipboardText());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(u"", GetGUIClipboardText());
    SetGUIClipboardText(u"");
    EXPECT_EQ(u"", GetGUIClipboardText());
}
