/*
 * Translates between key codes and key names in both directions. A table indexed by code is filled
 * once and answers KeyToString; a map built from that same table answers StringToKey, so the two
 * agree for named codes. JoystickButtonToKey goes through the names as well, formatting one and
 * looking it up. Input axes are serialized by these names, so changing one makes stored data that
 * uses it read as key 0.
 */
#include "Input/KeyCodes.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
struct KeyTable
{
    QorvaStr names[kKeyCodeCount];

    KeyTable()
    {
        for (int c = 33; c <= 64; ++c)
            names[c] = QorvaStr(1, static_cast<char>(c));
        names[37].clear();  // '%' has no key
        // Codes 65 to 90, the capital letters, are skipped and stay nameless; a letter key has its
        // lower-case code, so "a" is 97.
        for (int c = 91; c <= 122; ++c)
            names[c] = QorvaStr(1, static_cast<char>(c));
        names[8] = "backspace";
        names[9] = "tab";
        names[12] = "clear";
        names[13] = "return";
        names[19] = "pause";
        names[27] = "escape";
        names[32] = "space";
        names[127] = "delete";
        char buffer[64];
        for (int n = 0; n < 96; ++n)
        {
            std::snprintf(buffer, sizeof(buffer), "world %d", n);
            names[160 + n] = buffer;
        }
        // The brackets keep these names apart from the plain digits: "[5]" is 261, while "5" is
        // 53.
        for (int n = 0; n < 10; ++n)
        {
            std::snprintf(buffer, sizeof(buffer), "[%d]", n);
            names[256 + n] = buffer;
        }
        const char* const keypadAndNavigation[] = {"[.]",  "[/]",  "[*]",    "[-]",  "[+]",    "enter", "equals",
                                                   "up",   "down", "right",  "left", "insert", "home",  "end",
                                                   "page up", "page down"};
        // Fills 266 to 281, so the array's order is the code order: "up", at index 7, becomes 273.
        for (int i = 0; i < 16; ++i)
            names[266 + i] = keypadAndNavigation[i];
        for (int n = 1; n <= 15; ++n)
        {
            std::snprintf(buffer, sizeof(buffer), "f%d", n);
            names[281 + n] = buffer;
        }
        const char* const modifiers[] = {"numlock",    "caps lock",   "scroll lock", "right shift", "left shift",
                                         "right ctrl", "left ctrl",   "right alt",   "left alt",    "right cmd",
                                         "left cmd",   "left super",  "right super", "alt gr",      "compose",
                                         "help",       "print screen", "sys req",    "break",       "menu",
                                         "power",      "euro",        "undo"};
        for (int i = 0; i < 23; ++i)
            names[300 + i] = modifiers[i];
        for (int b = 0; b < 7; ++b)
        {
            std::snprintf(buffer, sizeof(buffer), "mouse %d", b);
            names[kFirstMouseButtonKey + b] = buffer;
        }
        for (int b = 0; b < kJoystickButtonsPerJoystick; ++b)
        {
            std::snprintf(buffer, sizeof(buffer), "joystick button %d", b);
            names[kFirstJoystickButtonKey + b] = buffer;
        }
        // Row 0 was filled above with the names that carry no joystick number, so numbered
        // joysticks start one row later.
        for (int n = 1; n <= kMaxJoystickNumber; ++n)
            for (int b = 0; b < kJoystickButtonsPerJoystick; ++b)
            {
                std::snprintf(buffer, sizeof(buffer), "joystick %d button %d", n, b);
                names[kFirstJoystickButtonKey + kJoystickButtonsPerJoystick * n + b] = buffer;
            }
    }
};

const KeyTable& Table()
{
    static const KeyTable table;
    return table;
}

typedef std::map<QorvaStr, int> KeyNameMap;
std::unique_ptr<KeyNameMap> gKeyNames;

// Walked in code order, so a name given twice (only the empty one) keeps its last code.
void BuildMap(KeyNameMap& map)
{
    for (int code = 0; code < kKeyCodeCount; ++code)
        map[Table().names[code]] = code;
}

const QorvaStr kNoName;
}  // namespace

void InitializeKeyNameMap()
{
    gKeyNames.reset(new KeyNameMap);
    BuildMap(*gKeyNames);
}

// The table survives this, so references from KeyToString stay valid and a later StringToKey can
// build the map anew.
void CleanupKeyNameMap() { gKeyNames.reset(); }

const QorvaStr& KeyToString(int key)
{
    if (key < 0 || key >= kKeyCodeCount)
        return kNoName;
    return Table().names[key];
}

int StringToKey(const QorvaStr& name)
{
    // The map does hold an empty key, left by the nameless codes; without this test an empty name
    // would give the last of them.
    if (name.empty())
        return 0;
    // Lookups before the class initialisation (tools, tests) build the map on first use.
    if (!gKeyNames)
        InitializeKeyNameMap();
    KeyNameMap::const_iterator found = gKeyNames->find(name);
    return found == gKeyNames->end() ? 0 : found->second;
}

int StringToKey(const char* name) { return name == nullptr ? 0 : StringToKey(QorvaStr(name)); }

int JoystickButtonToKey(int joystick, int button)
{
    char buffer[101];
    if (joystick != 0)
        std::snprintf(buffer, sizeof(buffer), "joystick %d button %d", joystick, button);
    else
        std::snprintf(buffer, sizeof(buffer), "joystick button %d", button);
    // A joystick or button outside the table forms a name the map lacks, and the result is 0.
    return StringToKey(buffer);
}
