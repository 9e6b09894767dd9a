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
    KeySym usSym;  // what the key types on a US layout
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

TEST(DemoKeyboard, SixLayoutsTypeTheirTextAndDeadKeysAndKeepTheirKeysUnderXvfb)
{
    if (std::system("command -v setxkbmap >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setxkbmap is not installed";
    XvfbServer server("1024x768x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string displayName = server.DisplayName();
    auto setLayout = [&](const char* layout, const char* variant) {
        const std::string command = "setxkbmap -display " + displayName + " -layout " + layout + " -variant '" + variant + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    };
    ASSERT_TRUE(setLayout("us", ""));
    Scratch scratch("qorva_keyboard_layouts");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "")) << ReadText(scratch.root / "tool.out");
    const fs::path log = scratch.root / "player.log";
    testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                      {"-screen-width", "640", "-screen-height", "480", "-screen-fullscreen", "0", "-keyboard-probe",
                                       "-logFile", log.string()},
                                      nullptr, displayName.c_str());
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(displayName.c_str());
    ASSERT_NE(nullptr, display);
    ASSERT_NE(0u, xtest::AnswerScreenSelector(display)) << ReadText(log);
    ASSERT_TRUE(xtest::WaitFor([&] { return ReadText(log).find("DemoKeyboardProbe: ready") != std::string::npos; }, 120))
        << ReadText(log) << ReadText(scratch.root / "player.out");
    Window window = 0;
    ASSERT_TRUE(xtest::WaitFor([&] { return (window = xtest::FindTopLevel(display, "Qorva Demo")) != 0; }, 30));
    // The keys by what a US layout types on them.
    std::map<KeySym, KeyCode> usKeys;
    for (KeySym sym = XK_a; sym <= XK_z; ++sym)
        usKeys[sym] = XKeysymToKeycode(display, sym);
    usKeys[XK_7] = XKeysymToKeycode(display, XK_7);
    for (KeySym sym : {XK_minus, XK_equal, XK_bracketleft, XK_apostrophe, XK_grave})
        usKeys[sym] = XKeysymToKeycode(display, sym);
    for (const auto& [sym, code] : usKeys)
        ASSERT_NE(0, code) << sym;
    XCloseDisplay(display);

    const Layout layouts[] = {
        {"ru", "", true, "", {{XK_g}, {XK_h}, {XK_b}, {XK_d}, {XK_t}, {XK_n}}, "привет"},
        {"gr", "", true, "", {{XK_k}, {XK_a}, {XK_l}, {XK_h}, {XK_m}, {XK_e}, {XK_r}, {XK_a}}, "καλημερα"},
        {"pl", "", true, "", {{XK_l, kAltGr}, {XK_o, kAltGr}, {XK_z, kAltGr}, {XK_a}}, "łóża"},
        // AltGr Q, AltGr 7, AltGr E, the key right of 0, then Y's key (which types z).
        {"de", "", true, "yz", {{XK_q, kAltGr}, {XK_7, kAltGr}, {XK_e, kAltGr}, {XK_minus}, {XK_y}}, "@{€ßz"},
        // Dead keys: AZERTY's circumflex right of P, then e; German's acute left of Backspace, then
        // e; the US international apostrophe (acute), then a, and Shift with the key left of 1
        // (tilde), then n. The dead keys' key codes are their keys' positions.
        {"fr", "", false, "", {{XK_bracketleft, kAlone, "LeftBracket"}, {XK_e, kAlone, "E"}}, "ê"},
        {"de", "", false, "", {{XK_equal, kAlone, "Equals"}, {XK_e, kAlone, "E"}}, "é"},
        {"us", "intl", false, "",
         {{XK_apostrophe, kAlone, "Quote"}, {XK_a, kAlone, "A"}, {XK_grave, kShift, "BackQuote"}, {XK_n, kAlone, "N"}}, "áñ"},
    };
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(std::string(layout.name) + " " + layout.variant);
        ASSERT_TRUE(setLayout(layout.name, layout.variant));
        // A connection opened after the change reads the new map (AltGr's key).
        Display* x = XOpenDisplay(displayName.c_str());
        ASSERT_NE(nullptr, x);
        // Keys are held until the game has seen them, however long that takes on a loaded machine:
        // the server repeats none (a layout change keeps the setting; it is set again all the same).
        XAutoRepeatOff(x);
        // The pointer over the window and the focus on it, as a user's click would leave them.
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 320, 240, &rootX, &rootY, &child);
        XTestFakeMotionEvent(x, DefaultScreen(x), rootX, rootY, CurrentTime);
        XSetInputFocus(x, window, RevertToParent, CurrentTime);
        XSync(x, False);
        const size_t sectionStart = ReadText(log).size();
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
            const size_t before = Count(ReadText(log).substr(sectionStart), "DemoKeyboardProbe: key down ");
            press(usKeys.at(XK_a + (letter - 'a')), true);
            const bool seen = xtest::WaitFor([&] { return Count(ReadText(log).substr(sectionStart), "DemoKeyboardProbe: key down ") > before; }, 30);
            press(usKeys.at(XK_a + (letter - 'a')), false);
            ASSERT_TRUE(seen) << "no key down for the key of " << letter << "\n" << ReadText(log).substr(sectionStart);
        }
        // F2 starts the text run; the typed keys, F2 again reports it.
        const KeyCode f2 = XKeysymToKeycode(x, XK_F2);
        const size_t runs = Count(ReadText(log), "DemoKeyboardProbe: text run started");
        press(f2, true);
        press(f2, false);
        ASSERT_TRUE(xtest::WaitFor([&] { return Count(ReadText(log), "DemoKeyboardProbe: text run started") > runs; }, 30)) << ReadText(log);
        // Each key held until the game's GUI has seen it (AltGr or Shift too, as a typist holds
        // them), so that its character arrives while the key and its modifier are down. (The
        // focused field keeps key presses from Input, so the GUI's key events tell.)
        const KeyCode altGr = XKeysymToKeycode(x, XK_ISO_Level3_Shift);
        const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
        auto keyDowns = [&](const std::string& name) { return Count(ReadText(log), "DemoKeyboardProbe: event key down " + name); };
        for (const Typed& typed : layout.keys)
        {
            ASSERT_TRUE(typed.modifier != kAltGr || altGr != 0) << "the layout has no AltGr key";
            ASSERT_TRUE(typed.modifier != kShift || shift != 0) << "the layout has no Shift key";
            const KeyCode modifier = typed.modifier == kAltGr ? altGr : typed.modifier == kShift ? shift : 0;
            // The GUI gives Shift no key event of its own (the server's order of events keeps it
            // held for the key after it).
            if (modifier == shift)
                press(shift, true);
            if (modifier == altGr)
            {
                const size_t before = keyDowns("RightAlt\n");
                press(altGr, true);
                ASSERT_TRUE(xtest::WaitFor([&] { return keyDowns("RightAlt\n") > before; }, 30)) << ReadText(log).substr(sectionStart);
            }
            // A dead key, which types nothing yet, gives its key event all the same.
            const std::string name = typed.keyCode != nullptr ? std::string(typed.keyCode) + "\n" : "";
            const size_t before = keyDowns(name);
            press(usKeys.at(typed.usSym), true);
            EXPECT_TRUE(xtest::WaitFor([&] { return keyDowns(name) > before; }, 30))
                << "no key down " << name << ReadText(log).substr(sectionStart);
            press(usKeys.at(typed.usSym), false);
            if (modifier != 0)
                press(modifier, false);
        }
        const size_t reports = Count(ReadText(log), "DemoKeyboardProbe: typed '");
        press(f2, true);
        press(f2, false);
        ASSERT_TRUE(xtest::WaitFor([&] { return Count(ReadText(log), "DemoKeyboardProbe: typed '") > reports; }, 30)) << ReadText(log);
        const std::string section = ReadText(log).substr(sectionStart);
        EXPECT_EQ(expected, Words(section, "DemoKeyboardProbe: key down ", "F2")) << "Input.GetKeyDown";
        EXPECT_EQ(expected, Words(section, "DemoKeyboardProbe: event key down ", "F2")) << "OnGUI's key events";
        const std::string report = std::string("DemoKeyboardProbe: typed '") + layout.text + "' field '" + layout.text + "'\n";
        EXPECT_NE(std::string::npos, section.find(report)) << report << section;
        XCloseDisplay(x);
    }
    const std::string text = ReadText(log);
    EXPECT_EQ(std::string::npos, text.find("Exception")) << text;
    EXPECT_EQ(std::string::npos, text.find("no compose table")) << text;
}
