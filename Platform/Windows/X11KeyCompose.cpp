#include "Platform/Windows/X11KeyCompose.h"
#include "Platform/Windows/X11Display.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace
{
// Shift, Control, Alt and the other keys that only change what later keys type.
bool IsModifierKeysym(unsigned long keysym)
{
    return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R) ||
           (keysym >= XKB_KEY_ISO_Lock && keysym <= XKB_KEY_ISO_Level5_Lock) || keysym == XKB_KEY_Mode_switch ||
           keysym == XKB_KEY_Num_Lock;
}

// Appends the code points of valid UTF-8 text (libxkbcommon's results are) while room is left;
// a malformed byte ends the text.
int ComposedText(const char* text, char32_t (&out)[X11KeyCompose::kMaxCharacters + 1])
{
    int count = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0 && count < X11KeyCompose::kMaxCharacters)
    {
        const unsigned lead = *p++;
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0)
            break;
        char32_t c = extra == 0 ? lead : lead & (0x3Fu >> extra);
        int i = 0;
        for (; i < extra && (*p & 0xC0) == 0x80; ++i)
            c = (c << 6) | (*p++ & 0x3Fu);
        if (i < extra)
            break;
        // Surrogate halves and values past Unicode are no characters.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            continue;
        out[count++] = c;
    }
    out[count] = 0;
    return count;
}
}  // namespace

X11KeyCompose::X11KeyCompose(const char* locale)
    : m_Locale(locale != nullptr && locale[0] != 0 ? std::string(locale) : ProcessLocale())
{
    m_Context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (m_Context == nullptr)
        return;
    // A locale without a table is said once by the caller, in the player's log; libxkbcommon's
    // own messages would go to the standard error on every attempt.
    xkb_context_set_log_level(m_Context, XKB_LOG_LEVEL_CRITICAL);
    m_Table = xkb_compose_table_new_from_locale(m_Context, m_Locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (m_Table != nullptr)
        m_State = xkb_compose_state_new(m_Table, XKB_COMPOSE_STATE_NO_FLAGS);
}

X11KeyCompose::~X11KeyCompose()
{
    xkb_compose_state_unref(m_State);
    xkb_compose_table_unref(m_Table);
    xkb_context_unref(m_Context);
}

std::string X11KeyCompose::ProcessLocale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value != nullptr && value[0] != 0)
            return value;
    return "C";
}

int X11KeyCompose::Press(unsigned long keysym, char32_t alone, char32_t (&out)[kMaxCharacters + 1], bool withControl)
{
    auto typeAlone = [&] {
        out[0] = alone;
        out[alone != 0 ? 1 : 0] = 0;
        return alone != 0 ? 1 : 0;
    };
    if (m_State == nullptr || keysym == 0)
        return typeAlone();
    if (withControl)
    {
        // Control itself, held for the command, leaves a sequence as it is.
        if (!IsModifierKeysym(keysym))
            xkb_compose_state_reset(m_State);
        return typeAlone();
    }
    // Modifiers (Shift for a dead key's second level, AltGr) neither take part nor break a sequence.
    if (xkb_compose_state_feed(m_State, static_cast<xkb_keysym_t>(keysym)) == XKB_COMPOSE_FEED_IGNORED)
        return typeAlone();
    switch (xkb_compose_state_get_status(m_State))
    {
    case XKB_COMPOSE_NOTHING:
        return typeAlone();
    case XKB_COMPOSE_COMPOSED:
    {
        char text[64];
        const int length = xkb_compose_state_get_utf8(m_State, text, sizeof(text));
        // A result longer than the buffer comes cut (and terminated); a cut character is dropped.
        int count = length > 0 ? ComposedText(text, out) : 0;
        // A result given only as a keysym types that keysym's character.
        if (count == 0)
        {
            out[0] = X11KeysymCharacter(xkb_compose_state_get_one_sym(m_State));
            count = out[0] != 0 ? 1 : 0;
            out[count] = 0;
        }
        // The next press begins a new sequence.
        xkb_compose_state_reset(m_State);
        return count;
    }
    case XKB_COMPOSE_CANCELLED:
        // The keys of a sequence with no result type nothing, as with an X input method.
        xkb_compose_state_reset(m_State);
        out[0] = 0;
        return 0;
    case XKB_COMPOSE_COMPOSING:
    default:
        out[0] = 0;
        return 0;
    }
}

void X11KeyCompose::Reset()
{
    if (m_State != nullptr)
        xkb_compose_state_reset(m_State);
}
