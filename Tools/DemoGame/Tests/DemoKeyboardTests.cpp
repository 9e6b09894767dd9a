// The keyboards of four countries in the real player: the demo with "-keyboard-probe" in a window
// of a private Xvfb server, the server's layout switched with setxkbmap to Russian, Greek, Polish
// and German, keys pressed with XTest by their positions (the keys a US layout types a..z on).
// Every letter key gives the key code of its letter, to Input.GetKeyDown and to OnGUI's key event
// (German swaps Y and Z, as its keys are labelled); a text typed with and without AltGr arrives
// exactly in Input.inputString and in a focused text field. Then the dead keys of the French,
// German and US international layouts: an accent key followed by a letter types the accented
// letter once, and each key still gives its key event.
#include "TestGameSupport.h"
#include "Platform/Windows/Tests/XvfbServer.h"
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The words after `prefix` on each line of text that has it, in order, up to the first line whose
// word is `stop`.
std::vector<std::string> Words(const std::string& text, const std::string& prefix, const std::string& stop)
{
    std::vector<std::string> words;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
    {
        const size_t start = at + prefix.size();
        const std::string word = text.substr(start, text.find('\n', start) - start);
        if (word == stop)
            break;
        words.push_back(word);
    }
    return words;
}

enum Modifier
{
    kAlone,
    kAltGr,
    kShift,
};

struct Typed
{
    KeySym usSym;  // what the key types on a US layout; NoSymbol: the focus leaves the window and returns
    Modifier modifier = kAlone;
    const char* keyCode = nullptr;  // the key code of its key event, when the row says
};

struct Layout
{
    const char* name;
    const char* variant;
    bool letterKeys;      // every letter key is pressed and its key code checked
    const char* swapped;  // pairs of letters whose keys the layout swaps
    std::vector<Typed> keys;
    const char* text;  // UTF-8
};
}  // namespace

// German: the acute dead key left of Backspace, then e. US international: the apostrophe (acute),
// then a; Shift with the key left of 1 (tilde), then n. The dead keys' key codes are their keys'
// positions.
const std::vector<Typed> kGermanAcuteE = {{XK_equal, kAlone, "Equals"}, {XK_e, kAlone, "E"}};
const std::vector<Typed> kInternationalAcuteATildeN = {
    {XK_apostrophe, kAlone, "Quote"}, {XK_a, kAlone, "A"}, {XK_grave, kShift, "BackQuote"}, {XK_n, kAlone, "N"}};

// The demo with the keyboard probe in a window of a private Xvfb server; rows of keys typed into
// it by their US positions after a layout change.
class DemoKeyboard : public ::testing::Test
{
protected:
    // Starts the game; skips without Xvfb or setxkbmap. The environment entries are the player's
    // alone (set, or unset for none, around its start). A Compose file of the user's own is never
    // read (the player's home is its own).
    void StartGame(const char* scratchName, std::vector<std::pair<const char*, std::optional<std::string>>> environment = {})
    {
        environment.push_back({"XCOMPOSEFILE", std::nullopt});
        if (std::system("command -v setxkbmap >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "setxkbmap is not installed";
        m_Server.emplace("1024x768x24");
        if (!m_Server->Ready())
            GTEST_SKIP() << "Xvfb is not installed";
        m_DisplayName = m_Server->DisplayName();
        ASSERT_TRUE(SetLayout("us", ""));
        m_Scratch.emplace(scratchName);
        const fs::path game = m_Scratch->root / "game";
        ASSERT_EQ(0, testgame::MakeTestGame(*m_Scratch, game, "")) << ReadText(m_Scratch->root / "tool.out");
        m_Log = m_Scratch->root / "player.log";
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        for (const auto& [name, value] : environment)
        {
            const char* old = std::getenv(name);
            saved.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        m_Player.emplace(m_Scratch->root, game / "Demo",
                         std::vector<std::string>{"-screen-width", "640", "-screen-height", "480", "-screen-fullscreen", "0",
                                                  "-keyboard-probe", "-logFile", m_Log.string()},
                         nullptr, m_DisplayName.c_str());
        for (const auto& [name, value] : saved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        XSetErrorHandler(xtest::IgnoreXErrors);
        Display* display = XOpenDisplay(m_DisplayName.c_str());
        ASSERT_NE(nullptr, display);
        ASSERT_NE(0u, xtest::AnswerScreenSelector(display)) << ReadText(m_Log);
        ASSERT_TRUE(xtest::WaitFor([&] { return ReadText(m_Log).find("DemoKeyboardProbe: ready") != std::string::npos; }, 120))
            << ReadText(m_Log) << ReadText(m_Scratch->root / "player.out");
        ASSERT_TRUE(xtest::WaitFor([&] { return (m_Window = xtest::FindTopLevel(display, "Qorva Demo")) != 0; }, 30));
        // The keys by what a US layout types on them.
        for (KeySym sym = XK_a; sym <= XK_z; ++sym)
            m_UsKeys[sym] = XKeysymToKeycode(display, sym);
        for (KeySym sym : {XK_7, XK_minus, XK_equal, XK_bracketleft, XK_apostrophe, XK_grave})
            m_UsKeys[sym] = XKeysymToKeycode(display, sym);
        XCloseDisplay(display);
        for (const auto& [sym, code] : m_UsKeys)
            ASSERT_NE(0, code) << sym;
    }

    bool SetLayout(const char* layout, const char* variant)
    {
        const std::string command =
            "setxkbmap -display " + m_DisplayName + " -layout " + layout + " -variant '" + variant + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // Switches to the row's layout, presses every letter key when the row says so, then types the
    // row's keys into the focused text field; checks the key codes and the typed text.
    void TypeRow(const Layout& layout)
    {
        ASSERT_TRUE(SetLayout(layout.name, layout.variant));
        // A connection opened after the change reads the new map (AltGr's key).
        Display* x = XOpenDisplay(m_DisplayName.c_str());
        ASSERT_NE(nullptr, x);
        TypeRowOn(x, layout);
        XCloseDisplay(x);
    }

    template<size_t N>
    void TypeRows(const Layout (&layouts)[N])
    {
        for (const Layout& layout : layouts)
        {
            SCOPED_TRACE(std::string(layout.name) + " " + layout.variant);
            TypeRow(layout);
            if (HasFatalFailure())
                return;
        }
    }

    std::string Log() const { return ReadText(m_Log); }

    std::string m_DisplayName;

private:
    void TypeRowOn(Display* x, const Layout& layout)
    {
        // Keys are held until the game has seen them, however long that takes on a loaded machine:
        // the server repeats none (a layout change keeps the setting; it is set again all the same).
        XAutoRepeatOff(x);
        // The pointer over the window and the focus on it, as a user's click would leave them.
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(x, m_Window, DefaultRootWindow(x), 320, 240, &rootX, &rootY, &child);
        XTestFakeMotionEvent(x, DefaultScreen(x), rootX, rootY, CurrentTime);
        XSetInputFocus(x, m_Window, RevertToParent, CurrentTime);
        XSync(x, False);
        const size_t sectionStart = Log().size();
        auto press = [&](KeyCode code, bool down) {
            XTestFakeKeyEvent(x, code, down ? True : False, CurrentTime);
            XSync(x, False);
        };
        // Every letter key, one at a time: each gives one key-down line.
        std::vector<std::string> expected;
        for (char letter = 'a'; letter <= 'z' && layout.letterKeys; ++letter)
        {
            char shown = letter;
            for (const char* pair = layout.swapped; pair[0] != 0; pair += 2)
                shown = letter == pair[0] ? pair[1] : letter == pair[1] ? pair[0] : shown;
            expected.push_back(std::string(1, char(shown - 'a' + 'A')));
            const size_t before = Count(Log().substr(sectionStart), "DemoKeyboardProbe: key down ");
            press(m_UsKeys.at(XK_a + (letter - 'a')), true);
            const bool seen = xtest::WaitFor([&] { return Count(Log().substr(sectionStart), "DemoKeyboardProbe: key down ") > before; }, 30);
            press(m_UsKeys.at(XK_a + (letter - 'a')), false);
            ASSERT_TRUE(seen) << "no key down for the key of " << letter << "\n" << Log().substr(sectionStart);
        }
        // F2 starts the text run; the typed keys, F2 again reports it.
        const KeyCode f2 = XKeysymToKeycode(x, XK_F2);
        const size_t runs = Count(Log(), "DemoKeyboardProbe: text run started");
        press(f2, true);
        press(f2, false);
        ASSERT_TRUE(xtest::WaitFor([&] { return Count(Log(), "DemoKeyboardProbe: text run started") > runs; }, 30)) << Log();
        // Each key held until the game's GUI has seen it (AltGr too, as a typist holds it), so that
        // its character arrives while the key and AltGr are down. (The focused field keeps key
        // presses from Input, so the GUI's key events tell.)
        const KeyCode altGr = XKeysymToKeycode(x, XK_ISO_Level3_Shift);
        const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
        auto keyDowns = [&](const std::string& name) { return Count(Log(), "DemoKeyboardProbe: event key down " + name); };
        for (const Typed& typed : layout.keys)
        {
            if (typed.usSym == NoSymbol)
            {
                // The player reads the focus change before the keys after it.
                XSetInputFocus(x, None, RevertToNone, CurrentTime);
                XSync(x, False);
                XSetInputFocus(x, m_Window, RevertToParent, CurrentTime);
                XSync(x, False);
                continue;
            }
            ASSERT_TRUE(typed.modifier != kAltGr || altGr != 0) << "the layout has no AltGr key";
            ASSERT_TRUE(typed.modifier != kShift || shift != 0) << "the layout has no Shift key";
            const KeyCode modifier = typed.modifier == kAltGr ? altGr : typed.modifier == kShift ? shift : 0;
            if (typed.modifier == kAltGr)
            {
                const size_t before = keyDowns("RightAlt\n");
                press(altGr, true);
                ASSERT_TRUE(xtest::WaitFor([&] { return keyDowns("RightAlt\n") > before; }, 30)) << Log().substr(sectionStart);
            }
            // The GUI gives Shift no key event of its own; the server's order of events has it held
            // for the key after it.
            if (typed.modifier == kShift)
                press(shift, true);
            // A dead key, which types nothing yet, gives its key event all the same.
            const std::string name = typed.keyCode != nullptr ? std::string(typed.keyCode) + "\n" : "";
            const size_t before = keyDowns(name);
            press(m_UsKeys.at(typed.usSym), true);
            EXPECT_TRUE(xtest::WaitFor([&] { return keyDowns(name) > before; }, 30)) << "no key down " << name << Log().substr(sectionStart);
            press(m_UsKeys.at(typed.usSym), false);
            if (modifier != 0)
                press(modifier, false);
        }
        const size_t reports = Count(Log(), "DemoKeyboardProbe: typed '");
        press(f2, true);
        press(f2, false);
        ASSERT_TRUE(xtest::WaitFor([&] { return Count(Log(), "DemoKeyboardProbe: typed '") > reports; }, 30)) << Log();
        const std::string section = Log().substr(sectionStart);
        EXPECT_EQ(expected, Words(section, "DemoKeyboardProbe: key down ", "F2")) << "Input.GetKeyDown";
        EXPECT_EQ(expected, Words(section, "DemoKeyboardProbe: event key down ", "F2")) << "OnGUI's key events";
        const std::string report = std::string("DemoKeyboardProbe: typed '") + layout.text + "' field '" + layout.text + "'\n";
        EXPECT_NE(std::string::npos, section.find(report)) << report << section;
    }

    // Destroyed in reverse: the player ends before its folder goes, and both before the server.
    std::optional<XvfbServer> m_Server;
    std::optional<Scratch> m_Scratch;
    fs::path m_Log;
    std::optional<testgame::BackgroundPlayer> m_Player;
    Window m_Window = 0;
    std::map<KeySym, KeyCode> m_UsKeys;
};

TEST_F(DemoKeyboard, SixLayoutsTypeTheirTextAndDeadKeysAndKeepTheirKeysUnderXvfb)
{
    StartGame("qorva_keyboard_layouts");
    if (IsSkipped() || HasFatalFailure())
        return;
    const Layout layouts[] = {
        {"ru", "", true, "", {{XK_g}, {XK_h}, {XK_b}, {XK_d}, {XK_t}, {XK_n}}, "привет"},
        {"gr", "", true, "", {{XK_k}, {XK_a}, {XK_l}, {XK_h}, {XK_m}, {XK_e}, {XK_r}, {XK_a}}, "καλημερα"},
        {"pl", "", true, "", {{XK_l, kAltGr}, {XK_o, kAltGr}, {XK_z, kAltGr}, {XK_a}}, "łóża"},
        // AltGr Q, AltGr 7, AltGr E, the key right of 0, then Y's key (which types z).
        {"de", "", true, "yz", {{XK_q, kAltGr}, {XK_7, kAltGr}, {XK_e, kAltGr}, {XK_minus}, {XK_y}}, "@{€ßz"},
        // Dead keys: AZERTY's circumflex right of P (its key code its position's), then e; German's
        // acute; US international acute and tilde.
        {"fr", "", false, "", {{XK_bracketleft, kAlone, "LeftBracket"}, {XK_e, kAlone, "E"}}, "ê"},
        {"de", "", false, "", kGermanAcuteE, "é"},
        {"us", "intl", false, "", kInternationalAcuteATildeN, "áñ"},
        // A dead key then a key it has no combination with (b): nothing, then the next key is itself.
        {"fr", "", false, "", {{XK_bracketleft, kAlone, "LeftBracket"}, {XK_b, kAlone, "B"}, {XK_e, kAlone, "E"}}, "e"},
        // A dead key, then the focus leaves the window and comes back: the sequence is forgotten.
        {"fr", "", false, "", {{XK_bracketleft, kAlone, "LeftBracket"}, {NoSymbol}, {XK_e, kAlone, "E"}}, "e"},
    };
    TypeRows(layouts);
    const std::string text = Log();
    EXPECT_EQ(std::string::npos, text.find("Exception")) << text;
    EXPECT_EQ(std::string::npos, text.find("no compose table")) << text;
}

TEST_F(DemoKeyboard, WithoutLocaleFilesDeadKeysTypeNothingAndTheLogSaysSoOnce)
{
    // The player's locale files are a folder that does not exist.
    StartGame("qorva_keyboard_no_compose", {{"XLOCALEDIR", testing::TempDir() + "/qorva_no_locale_files"}});
    if (IsSkipped() || HasFatalFailure())
        return;
    const Layout layouts[] = {
        {"de", "", false, "", kGermanAcuteE, "e"},
        {"us", "intl", false, "", kInternationalAcuteATildeN, "an"},
    };
    TypeRows(layouts);
    const std::string text = Log();
    EXPECT_EQ(1u, Count(text, "Keyboard: no compose table for locale ")) << text;
    EXPECT_NE(std::string::npos, text.find("; dead keys type nothing\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("Exception")) << text;
}
