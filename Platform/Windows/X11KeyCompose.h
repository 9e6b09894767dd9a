#pragma once
// Dead keys and the Compose key: the keysyms of the key presses go through the locale's compose
// table (libxkbcommon's reading of the X locale files, ~/.XCompose and XCOMPOSEFILE), the way an
// X input method combines them. A key of a sequence types nothing until the sequence completes;
// then the sequence types its text once. A sequence that turns out to have no result types nothing.
// A key outside every sequence types what it types alone.

#include <string>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

class X11KeyCompose
{
public:
    // Most characters a single key press can type; a longer result is cut there.
    static constexpr int kMaxCharacters = 15;

    // The table of the given locale; null or empty takes the process's (ProcessLocale()).
    explicit X11KeyCompose(const char* locale = nullptr);
    ~X11KeyCompose();
    X11KeyCompose(const X11KeyCompose&) = delete;
    X11KeyCompose& operator=(const X11KeyCompose&) = delete;

    // False when the locale has no compose table: every key then types what it types alone.
    bool HasTable() const { return m_State != nullptr; }
    const std::string& Locale() const { return m_Locale; }

    // A key press: its keysym (modifiers applied) and the character it types alone (0 for none).
    // Writes what the press types to out, 0-terminated, and returns the count of characters. A key
    // pressed with Control is a command (copy, paste): it ends a begun sequence and types alone.
    int Press(unsigned long keysym, char32_t alone, char32_t (&out)[kMaxCharacters + 1], bool withControl = false);
    // Forgets a sequence begun (the keyboard focus left the window).
    void Reset();

    // The locale text input follows: LC_ALL, else LC_CTYPE, else LANG (the first one set and not
    // empty), else "C".
    static std::string ProcessLocale();

private:
    std::string m_Locale;
    xkb_context* m_Context = nullptr;
    xkb_compose_table* m_Table = nullptr;
    xkb_compose_state* m_State = nullptr;
};
