// Dead keys and Compose: the sequences a key press by key types, against the Compose file of the
// en_US.UTF-8 locale read here by a parser of its own (every sequence of the file gives the text
// the file writes for it), against well-known letters, and for sequences the file has no result for.
#include "Platform/Windows/X11KeyCompose.h"
#include "Platform/Windows/X11Display.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char* const kLocaleFolder = "/usr/share/X11/locale";

// Sets environment variables (null unsets) for one scope and puts the old values back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values)
        {
            const char* old = std::getenv(name);
            m_Saved.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
            if (value != nullptr)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_Saved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_Saved;
};

// The compose table of a locale as the system gives it, without a user's own Compose file.
struct SystemCompose
{
    fs::path home = fs::temp_directory_path() / ("qorva_compose_home_" + std::to_string(getpid()));
    std::optional<ScopedEnvironment> environment;
    std::optional<X11KeyCompose> compose;
    explicit SystemCompose(const char* locale)
    {
        fs::create_directories(home);
        environment.emplace(std::initializer_list<std::pair<const char*, const char*>>{
            {"HOME", home.c_str()}, {"XCOMPOSEFILE", nullptr}, {"XDG_CONFIG_HOME", nullptr}, {"XLOCALEDIR", nullptr}});
        compose.emplace(locale);
    }
    ~SystemCompose()
    {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
};

std::u32string Utf32(const std::string& utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += c;
        i += 1 + extra;
    }
    return out;
}

// What each press of the keysyms types, in order.
std::vector<std::u32string> Type(X11KeyCompose& compose, const std::vector<KeySym>& keys)
{
    std::vector<std::u32string> typed;
    for (KeySym sym : keys)
    {
        char32_t out[X11KeyCompose::kMaxCharacters + 1];
        const int count = compose.Press(sym, X11KeysymCharacter(sym), out);
        EXPECT_EQ(std::u32string(out).size(), static_cast<size_t>(count));
        typed.push_back(out);
    }
    return typed;
}

KeySym Sym(const char* name)
{
    const KeySym sym = XStringToKeysym(name);
    EXPECT_NE(static_cast<KeySym>(NoSymbol), sym) << name;
    return sym;
}

struct FileSequence
{
    std::vector<KeySym> keys;
    std::u32string text;
    int line;
};

// The sequences of a Compose file: lines "<key> <key> ... : "text" [keysym]". Lines whose text has
// escapes other than \" and \\, or whose keys Xlib does not know, are left out. So are sequences
// the file makes ambiguous (given twice with different texts, or a prefix of another), whose reading
// is the reader's choice.
std::vector<FileSequence> ReadComposeFile(const fs::path& path, int* lines)
{
    std::ifstream file(path);
    const std::regex production(R"(^((?:<[A-Za-z0-9_]+>\s*)+):\s*"((?:[^"\\]|\\["\\])*)\")");
    const std::regex key(R"(<([A-Za-z0-9_]+)>)");
    std::map<std::vector<KeySym>, std::vector<FileSequence>> byKeys;
    std::string text;
    *lines = 0;
    for (int number = 1; std::getline(file, text); ++number)
    {
        std::smatch match;
        if (!std::regex_search(text, match, production))
            continue;
        ++*lines;
        FileSequence sequence{{}, {}, number};
        const std::string keys = match[1];
        bool known = true;
        for (auto k = std::sregex_iterator(keys.begin(), keys.end(), key); k != std::sregex_iterator(); ++k)
        {
            const KeySym sym = XStringToKeysym((*k)[1].str().c_str());
            known = known && sym != NoSymbol && !IsModifierKey(sym);
            sequence.keys.push_back(sym);
        }
        std::string result = match[2];
        for (size_t at = result.find('\\'); at != std::string::npos; at = result.find('\\', at + 1))
            result.erase(at, 1);
        sequence.text = Utf32(result);
        if (known && !sequence.text.empty())
            byKeys[sequence.keys].push_back(sequence);
    }
    std::vector<FileSequence> sequences;
    for (const auto& [keys, given] : byKeys)
    {
        bool ambiguous = false;
        for (const FileSequence& other : given)
            ambiguous = ambiguous || other.text != given.front().text;
        // A longer sequence beginning with these keys sorts right after them.
        auto next = byKeys.upper_bound(keys);
        if (next != byKeys.end() && next->first.size() > keys.size() && std::equal(keys.begin(), keys.end(), next->first.begin()))
            ambiguous = true;
        for (size_t length = 1; length < keys.size(); ++length)
            ambiguous = ambiguous || byKeys.count(std::vector<KeySym>(keys.begin(), keys.begin() + long(length))) != 0;
        if (!ambiguous)
            sequences.push_back(given.front());
    }
    return sequences;
}
}  // namespace

TEST(X11KeyCompose, EverySequenceOfTheComposeFileTypesItsText)
{
    const fs::path path = fs::path(kLocaleFolder) / "en_US.UTF-8" / "Compose";
    ASSERT_TRUE(fs::exists(path)) << path << " (Debian's libx11-data)";
    int lines = 0;
    const std::vector<FileSequence> sequences = ReadComposeFile(path, &lines);
    // The file has thousands of sequences; nearly all of them are read here.
    ASSERT_GT(lines, 5000);
    ASSERT_GT(sequences.size(), size_t(lines) * 9 / 10);
    SystemCompose system("en_US.UTF-8");
    X11KeyCompose& compose = *system.compose;
    ASSERT_TRUE(compose.HasTable());
    int mismatches = 0, multiple = 0;
    for (const FileSequence& sequence : sequences)
    {
        std::vector<std::u32string> expected(sequence.keys.size());
        expected.back() = sequence.text;
        multiple += sequence.text.size() > 1;
        // One after the other on the same keyboard: a completed sequence leaves nothing begun.
        if (Type(compose, sequence.keys) != expected && ++mismatches <= 10)
            ADD_FAILURE() << "line " << sequence.line;
    }
    EXPECT_EQ(0, mismatches) << "of " << sequences.size();
    // Results of more than one character (a letter and a combining accent) come whole.
    EXPECT_GT(multiple, 100);
}

TEST(X11KeyCompose, DeadKeysAndComposeTypeTheirLettersOnce)
{
    SystemCompose system("en_US.UTF-8");
    X11KeyCompose& compose = *system.compose;
    ASSERT_TRUE(compose.HasTable());
    struct Case
    {
        std::vector<const char*> keys;
        std::vector<std::u32string> typed;
    };
    const Case cases[] = {
        {{"dead_circumflex", "e"}, {U"", U"ê"}},
        {{"dead_acute", "e"}, {U"", U"é"}},
        {{"dead_diaeresis", "u"}, {U"", U"ü"}},
        {{"dead_tilde", "n"}, {U"", U"ñ"}},
        {{"dead_grave", "a"}, {U"", U"à"}},
        {{"Multi_key", "o", "e"}, {U"", U"", U"œ"}},
        {{"Multi_key", "equal", "e"}, {U"", U"", U"€"}},
        // Shift held for the capital neither types nor ends the sequence.
        {{"dead_acute", "Shift_L", "E"}, {U"", U"", U"É"}},
        // A dead key twice types its accent.
        {{"dead_acute", "dead_acute"}, {U"", U"´"}},
        {{"dead_grave", "dead_grave"}, {U"", U"`"}},
        // A letter the file gives with a combining accent: both characters.
        {{"dead_acute", "j"}, {U"", U"j\u0301"}},
        // A key with no combination ends the sequence and types nothing; the next key is itself.
        {{"dead_circumflex", "q", "q"}, {U"", U"", U"q"}},
        {{"Multi_key", "o", "F1", "e"}, {U"", U"", U"", U"e"}},
        // Keys outside every sequence type as they do alone.
        {{"a", "BackSpace", "Return", "1"}, {U"a", U"\b", U"\r", U"1"}},
        // After a completed sequence the dead key begins the next.
        {{"dead_tilde", "n", "dead_tilde", "a"}, {U"", U"ñ", U"", U"ã"}},
    };
    for (const Case& c : cases)
    {
        std::vector<KeySym> keys;
        std::string names;
        for (const char* name : c.keys)
        {
            keys.push_back(Sym(name));
            names += std::string(name) + " ";
        }
        EXPECT_EQ(c.typed, Type(compose, keys)) << names;
        compose.Reset();
    }
}

TEST(X11KeyCompose, SequencesWithoutAResultInTheFileTypeNothing)
{
    // The cancelled cases above are sequences the file has no result for: checked in the file.
    int lines = 0;
    const std::vector<FileSequence> sequences = ReadComposeFile(fs::path(kLocaleFolder) / "en_US.UTF-8" / "Compose", &lines);
    for (const FileSequence& s : sequences)
    {
        EXPECT_FALSE(s.keys.size() >= 2 && s.keys[0] == XK_dead_circumflex && s.keys[1] == XK_q) << s.line;
        EXPECT_FALSE(s.keys.size() >= 3 && s.keys[0] == XK_Multi_key && s.keys[1] == XK_o && s.keys[2] == XK_F1) << s.line;
    }
}

TEST(X11KeyCompose, AKeyWithControlIsACommandAndEndsTheSequence)
{
    SystemCompose system("en_US.UTF-8");
    X11KeyCompose& compose = *system.compose;
    char32_t out[X11KeyCompose::kMaxCharacters + 1];
    // The file has a result for dead_acute c (ć); Control+C is the copy command all the same, with
    // its control character, and the sequence is over.
    EXPECT_EQ(0, compose.Press(XK_dead_acute, 0, out));
    EXPECT_EQ(1, compose.Press(XK_c, 3, out, true));
    EXPECT_EQ(U"\x03", std::u32string(out));
    EXPECT_EQ((std::vector<std::u32string>{U"e"}), Type(compose, {XK_e}));
    // Control itself, pressed while another Control is held, leaves the sequence.
    EXPECT_EQ(0, compose.Press(XK_dead_acute, 0, out));
    EXPECT_EQ(0, compose.Press(XK_Control_R, 0, out, true));
    EXPECT_EQ((std::vector<std::u32string>{U"\u0107"}), Type(compose, {XK_c}));
}

TEST(X11KeyCompose, AFocusLossForgetsTheDeadKey)
{
    SystemCompose system("en_US.UTF-8");
    X11KeyCompose& compose = *system.compose;
    EXPECT_EQ((std::vector<std::u32string>{U""}), Type(compose, {XK_dead_acute}));
    compose.Reset();
    EXPECT_EQ((std::vector<std::u32string>{U"e"}), Type(compose, {XK_e}));
    // Reset with nothing begun changes nothing.
    compose.Reset();
    EXPECT_EQ((std::vector<std::u32string>{U"", U"é"}), Type(compose, {XK_dead_acute, XK_e}));
}

TEST(X11KeyCompose, ALocaleWithoutATableTypesEveryKeyAlone)
{
    // A locale the locale files do not list, and locale files that are missing altogether.
    SystemCompose unknown("xx_XX.UTF-8");
    EXPECT_FALSE(unknown.compose->HasTable());
    EXPECT_EQ("xx_XX.UTF-8", unknown.compose->Locale());
    EXPECT_EQ((std::vector<std::u32string>{U"", U"e", U"\u00E9", U"1"}),
              Type(*unknown.compose, {XK_dead_acute, XK_e, XK_eacute, XK_1}));
    const fs::path empty = unknown.home / "no-locale-files";
    fs::create_directories(empty);
    ScopedEnvironment noFiles({{"XLOCALEDIR", empty.c_str()}});
    X11KeyCompose missing("en_US.UTF-8");
    EXPECT_FALSE(missing.HasTable());
    EXPECT_EQ((std::vector<std::u32string>{U"", U"n"}), Type(missing, {XK_dead_tilde, XK_n}));
}

TEST(X11KeyCompose, TheProcessLocaleIsTheOneTextFollows)
{
    struct Case
    {
        const char* all;
        const char* ctype;
        const char* lang;
        const char* locale;
    };
    const Case cases[] = {
        {"fr_FR.UTF-8", "de_DE.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8"},
        {nullptr, "de_DE.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8"},
        {"", "", "es_ES.UTF-8", "es_ES.UTF-8"},  // empty counts as unset
        {nullptr, nullptr, nullptr, "C"},
        {"", "", "", "C"},
    };
    for (const Case& c : cases)
    {
        ScopedEnvironment environment({{"LC_ALL", c.all}, {"LC_CTYPE", c.ctype}, {"LANG", c.lang}});
        EXPECT_EQ(c.locale, X11KeyCompose::ProcessLocale());
    }
    // "C" is the en_US.UTF-8 table's (libxkbcommon maps it), and so is a locale the files alias to it.
    for (const char* locale : {"C", "C.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "pt_PT.UTF-8"})
    {
        SystemCompose system(locale);
        ASSERT_TRUE(system.compose->HasTable()) << locale;
        EXPECT_EQ((std::vector<std::u32string>{U"", U"ê"}), Type(*system.compose, {XK_dead_circumflex, XK_e})) << locale;
    }
}
