// The character a keysym types, against libxkbcommon's keysym table driven directly over every
// keysym, and against the Unicode code points of the letters the Cyrillic, Greek, Polish and German
// layouts type (the keysyms looked up by their X names).
#include "Platform/Windows/X11Display.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <map>

namespace
{
// Where Windows sends no character, or another one, for a key: Delete and Clear type nothing, and
// Shift+Tab types a tab.
const std::map<unsigned long, char32_t> kWindowsCharacters = {
    {XK_Delete, 0},
    {XK_Clear, 0},
    {XK_ISO_Left_Tab, 9},
};

char32_t Reference(unsigned long sym)
{
    const auto special = kWindowsCharacters.find(sym);
    if (special != kWindowsCharacters.end())
        return special->second;
    const uint32_t c = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym));
    return (c >= 0xD800 && c <= 0xDFFF) ? 0 : c;
}
}  // namespace

TEST(X11Keysym, EveryKeysymTypesWhatLibxkbcommonSays)
{
    int mismatches = 0, characters = 0;
    auto check = [&](unsigned long sym) {
        const char32_t expected = Reference(sym);
        const char32_t got = X11KeysymCharacter(sym);
        characters += expected != 0;
        if (got != expected && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "keysym 0x" << sym << ": 0x" << uint32_t(got) << ", libxkbcommon 0x" << uint32_t(expected);
    };
    // The legacy keysym space, then every Unicode keysym (0x01000000 + code point) and a little past.
    for (unsigned long sym = 0; sym <= 0xFFFF; ++sym)
        check(sym);
    for (unsigned long sym = 0x01000000; sym <= 0x01110010; ++sym)
        check(sym);
    EXPECT_EQ(0, mismatches);
    // Both ranges are full of characters (a table that typed nothing would agree only on the holes).
    EXPECT_GT(characters, 1100000);
}

TEST(X11Keysym, TheLettersOfFourLayoutsAreTheirCodePoints)
{
    struct Case
    {
        const char* name;
        char32_t character;
    };
    const Case cases[] = {
        // Russian: п р и в е т, capital Я, ё
        {"Cyrillic_pe", 0x043F}, {"Cyrillic_er", 0x0440}, {"Cyrillic_i", 0x0438}, {"Cyrillic_ve", 0x0432},
        {"Cyrillic_ie", 0x0435}, {"Cyrillic_te", 0x0442}, {"Cyrillic_YA", 0x042F}, {"Cyrillic_io", 0x0451},
        // Greek: κ α λ η μ ε ρ, final ς, capital Ω
        {"Greek_kappa", 0x03BA}, {"Greek_alpha", 0x03B1}, {"Greek_lamda", 0x03BB}, {"Greek_eta", 0x03B7},
        {"Greek_mu", 0x03BC}, {"Greek_epsilon", 0x03B5}, {"Greek_rho", 0x03C1}, {"Greek_finalsmallsigma", 0x03C2},
        {"Greek_OMEGA", 0x03A9},
        // Polish: ł ó ż ą ę ś ź ć ń
        {"lstroke", 0x0142}, {"oacute", 0x00F3}, {"zabovedot", 0x017C}, {"aogonek", 0x0105}, {"eogonek", 0x0119},
        {"sacute", 0x015B}, {"zacute", 0x017A}, {"cacute", 0x0107}, {"nacute", 0x0144},
        // German and what AltGr types there: ß ü @ { € ~
        {"ssharp", 0x00DF}, {"udiaeresis", 0x00FC}, {"at", 0x0040}, {"braceleft", 0x007B}, {"EuroSign", 0x20AC},
        {"asciitilde", 0x007E},
        // The keys that type control characters as Windows sends them, and the keypad.
        {"BackSpace", 8}, {"Tab", 9}, {"ISO_Left_Tab", 9}, {"Return", 13}, {"KP_Enter", 13}, {"Escape", 27},
        {"Delete", 0}, {"KP_Delete", 0}, {"Clear", 0}, {"KP_5", U'5'}, {"KP_Decimal", U'.'}, {"KP_Add", U'+'},
        // Keys that type nothing.
        {"Shift_L", 0}, {"ISO_Level3_Shift", 0}, {"F1", 0}, {"Left", 0}, {"dead_acute", 0},
    };
    for (const Case& c : cases)
    {
        const KeySym sym = XStringToKeysym(c.name);
        ASSERT_NE(static_cast<KeySym>(NoSymbol), sym) << c.name;
        EXPECT_EQ(uint32_t(c.character), uint32_t(X11KeysymCharacter(sym))) << c.name;
    }
    // A Unicode keysym types its code point, also outside the basic plane.
    EXPECT_EQ(uint32_t(0x1F600), uint32_t(X11KeysymCharacter(0x0101F600)));
    EXPECT_EQ(0u, uint32_t(X11KeysymCharacter(0x0100D800))) << "a surrogate half";
}
