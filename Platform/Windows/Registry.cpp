#include "Platform/Windows/Registry.h"

#include "Platform/Windows/CodePages.h"
#include "Platform/Windows/WinKernel.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace
{
typedef std::basic_string<WCHAR, std::char_traits<WCHAR>, stl_allocator<WCHAR, kMemUtility>> WStr;
typedef std::vector<BYTE, stl_allocator<BYTE, kMemUtility>> Bytes;

constexpr size_t kMaxKeyNameUnits = 255;
constexpr size_t kMaxValueNameUnits = 16383;
constexpr int kMaxKeyDepth = 512;
constexpr off_t kMaxHiveFileSize = 64 << 20;
const char kHiveHeader[] = "Windows Registry Editor Version 5.00";

struct RegValue
{
    WStr name;
    DWORD type = REG_NONE;
    Bytes data;
};

struct RegKey
{
    WStr name;
    std::vector<RegValue, stl_allocator<RegValue, kMemUtility>> values;
    std::vector<RegKey, stl_allocator<RegKey, kMemUtility>> subkeys;
};

struct FileSignature
{
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileSignature& o) const
    {
        return valid == o.valid && device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
    }
};

enum HiveIndex
{
    kClassesRoot = 0,
    kCurrentUser = 1,
    kLocalMachine = 2,
    kHiveCount = 3
};
const char* const kHiveNames[kHiveCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

typedef std::vector<WStr, stl_allocator<WStr, kMemUtility>> KeyPath;

// One change of a hive, kept as data so that it can be applied again to the tree read from a file
// another process wrote since.
struct RecordedChange
{
    enum Kind
    {
        kCreateKey,   // creates `path`; the first `baseDepth` components must exist
        kSetValue,    // sets `name` of the key at `path`
        kDeleteValue, // deletes `name` of the key at `path`
        kDeleteKey    // deletes the key at `path` (with its subkeys when `tree`)
    };
    Kind kind = kSetValue;
    KeyPath path;
    size_t baseDepth = 0;
    WStr name;
    DWORD type = REG_NONE;
    Bytes data;
    bool tree = false;
};
typedef std::vector<RecordedChange, stl_allocator<RecordedChange, kMemUtility>> ChangeJournal;

struct Hive
{
    RegKey root;
    QorvaStr filePath;       // HKEY_CURRENT_USER only
    FileSignature signature; // of the file the tree was read from
    bool unreadable = false; // the file exists but could not be read: writes are refused
    bool seeded = false;
    // Changes made since the file was last written, oldest first; written by a flush.
    ChangeJournal pending;
    double pendingSince = 0; // monotonic seconds of the oldest pending change
    bool flushFailureLogged = false;
};

constexpr uint32_t kKeyHandleMagic = 0x59454B52; // "RKEY"

struct KeyHandle
{
    uint32_t magic;
    int hive;
    std::vector<WStr, stl_allocator<WStr, kMemUtility>> path; // components below the hive root
    REGSAM access;
};

std::recursive_mutex gRegistryLock;
Hive* gHives[kHiveCount] = {};
typedef std::vector<KeyHandle*, stl_allocator<KeyHandle*, kMemUtility>> HandleList;
HandleList* gHandles = nullptr;

// --- names ----------------------------------------------------------------------------------------

WCHAR FoldCase(WCHAR c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<WCHAR>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) // Latin-1 letters
        return static_cast<WCHAR>(c - 0x20);
    return c;
}

bool NamesEqual(const WStr& a, const WStr& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

WStr WideFromUtf8(const char* text, size_t length)
{
    WStr out;
    if (length == 0)
        return out;
    int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
    if (units <= 0)
        return out;
    out.resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), out.data(), units);
    return out;
}

QorvaStr Utf8FromWide(const WCHAR* text, size_t length)
{
    QorvaStr out;
    if (length == 0)
        return out;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return out;
    out.resize(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), bytes, nullptr, nullptr);
    return out;
}

WStr WideFromPointer(LPCWSTR text)
{
    WStr out;
    if (text != nullptr)
        out.assign(text);
    return out;
}

// Splits a subkey path at backslashes; empty components are skipped. False for a component that
// is too long.
template<class Path>
bool SplitPath(const WStr& subKey, Path& out)
{
    size_t start = 0;
    while (start <= subKey.size())
    {
        size_t end = subKey.find(u'\\', start);
        if (end == WStr::npos)
            end = subKey.size();
        if (end > start)
        {
            if (end - start > kMaxKeyNameUnits)
                return false;
            out.push_back(subKey.substr(start, end - start));
        }
        start = end + 1;
    }
    return static_cast<int>(out.size()) <= kMaxKeyDepth;
}

// --- the tree -------------------------------------------------------------------------------------

RegKey* FindChild(RegKey& key, const WStr& name)
{
    for (RegKey& k : key.subkeys)
        if (NamesEqual(k.name, name))
            return &k;
    return nullptr;
}

template<class Path>
RegKey* FindKey(RegKey& root, const Path& path)
{
    RegKey* key = &root;
    for (const WStr& name : path)
        if ((key = FindChild(*key, name)) == nullptr)
            return nullptr;
    return key;
}

// Creates the missing keys of the path; the path takes the stored names' case. Tells whether a key was made.
template<class Path>
RegKey* CreateKeyPath(RegKey& root, Path& path, bool& created)
{
    created = false;
    RegKey* key = &root;
    for (WStr& name : path)
    {
        RegKey* child = FindChild(*key, name);
        if (child == nullptr)
        {
            key->subkeys.emplace_back();
            child = &key->subkeys.back();
            child->name = name;
            created = true;
        }
        name = child->name;
        key = child;
    }
    return key;
}

RegValue* FindValue(RegKey& key, const WStr& name)
{
    for (RegValue& v : key.values)
        if (NamesEqual(v.name, name))
            return &v;
    return nullptr;
}

void SetValue(RegKey& key, const WStr& name, DWORD type, const BYTE* data, size_t size)
{
    RegValue* value = FindValue(key, name);
    if (value == nullptr)
    {
        key.values.emplace_back();
        value = &key.values.back();
        value->name = name;
    }
    value->type = type;
    value->data.assign(data, data + size);
}

// --- the text form --------------------------------------------------------------------------------

void AppendQuoted(QorvaStr& out, const WCHAR* text, size_t length)
{
    out += '"';
    for (size_t i = 0; i < length; i++)
    {
        WCHAR c = text[i];
        bool pairedSurrogate = (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
        if (c == u'\\')
            out += "\\\\";
        else if (c == u'"')
            out += "\\\"";
        else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF && !pairedSurrogate))
            out += Format("\\u%04x", static_cast<unsigned>(c));
        else
        {
            // The run of characters that need no escape goes out in one conversion.
            size_t end = i + 1;
            while (end < length)
            {
                WCHAR d = text[end];
                if (d == u'\\' || d == u'"' || d < 0x20 || d == 0x7F)
                    break;
                if (d >= 0xD800 && d <= 0xDBFF)
                {
                    if (end + 1 < length && text[end + 1] >= 0xDC00 && text[end + 1] <= 0xDFFF)
                    {
                        end += 2;
                        continue;
                    }
                    break;
                }
                if (d >= 0xDC00 && d <= 0xDFFF)
                    break;
                end++;
            }
            if (pairedSurrogate && end < i + 2)
                end = i + 2;
            out += Utf8FromWide(text + i, end - i);
            i = end - 1;
        }
    }
    out += '"';
}

// A REG_SZ value is written as a quoted string when its bytes are exactly one terminated UTF-16 text.
bool IsPlainString(const RegValue& v)
{
    if (v.type != REG_SZ || v.data.size() < 2 || (v.data.size() & 1) != 0)
        return false;
    const size_t units = v.data.size() / 2;
    for (size_t i = 0; i < units; i++)
    {
        WCHAR c = static_cast<WCHAR>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
        if ((c == 0) != (i + 1 == units))
            return false;
    }
    return true;
}

void AppendValue(QorvaStr& out, const RegValue& v)
{
    if (v.name.empty())
        out += '@';
    else
        AppendQuoted(out, v.name.data(), v.name.size());
    out += '=';
    if (v.type == REG_DWORD && v.data.size() == 4)
    {
        uint32_t d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
        out += Format("dword:%08x\n", d);
        return;
    }
    if (IsPlainString(v))
    {
        WStr text;
        for (size_t i = 0; i + 2 < v.data.size(); i += 2)
            text += static_cast<WCHAR>(v.data[i] | (v.data[i + 1] << 8));
        AppendQuoted(out, text.data(), text.size());
        out += '\n';
        return;
    }
    out += v.type == REG_BINARY ? QorvaStr("hex:") : Format("hex(%x):", v.type);
    // Written in bulk: a stored megabyte is three megabytes of text.
    static const char kDigits[] = "0123456789abcdef";
    const size_t start = out.size();
    const size_t count = v.data.size();
    out.resize(start + (count > 0 ? count * 3 - 1 : 0) + 1);
    char* p = &out[start];
    for (size_t i = 0; i < count; i++)
    {
        if (i > 0)
            *p++ = ',';
        *p++ = kDigits[v.data[i] >> 4];
        *p++ = kDigits[v.data[i] & 15];
    }
    *p = '\n';
}

void AppendKey(QorvaStr& out, const QorvaStr& path, const RegKey& key)
{
    out += "\n[" + path + "]\n";
    for (const RegValue& v : key.values)
        AppendValue(out, v);
    for (const RegKey& sub : key.subkeys)
        AppendKey(out, path + "\\" + Utf8FromWide(sub.name.data(), sub.name.size()), sub);
}

struct Parser
{
    const char* fileName;
    int lineNumber = 0;
    int errors = 0;

    void Error(const char* what)
    {
        if (errors++ < 10)
            ErrorString(Format("Registry file '%s' line %d: %s; the line is skipped", fileName, lineNumber, what));
    }

    static int HexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A quoted text starting at p; p is left after the closing quote.
    bool ParseQuoted(const char*& p, const char* end, WStr& out)
    {
        if (p >= end || *p != '"')
            return false;
        p++;
        const char* runStart = p;
        auto flush = [&](const char* runEnd) {
            if (runEnd > runStart)
                out += WideFromUtf8(runStart, static_cast<size_t>(runEnd - runStart));
        };
        while (p < end)
        {
            if (*p == '"')
            {
                flush(p);
                p++;
                return true;
            }
            if (*p == '\\')
            {
                flush(p);
                if (p + 1 >= end)
                    return false;
                char e = p[1];
                if (e == '\\' || e == '"')
                {
                    out += static_cast<WCHAR>(e);
                    p += 2;
                }
                else if (e == 'u' && end - p >= 6)
                {
                    int unit = 0;
                    for (int k = 2; k < 6; k++)
                    {
                        int d = HexDigit(p[k]);
                        if (d < 0)
                            return false;
                        unit = unit * 16 + d;
                    }
                    out += static_cast<WCHAR>(unit);
                    p += 6;
                }
                else
                    return false;
                runStart = p;
                continue;
            }
            p++;
        }
        return false;
    }

    bool ParseHexBytes(const char* p, const char* end, Bytes& out)
    {
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        while (p < end)
        {
            if (end - p < 2 || HexDigit(p[0]) < 0 || HexDigit(p[1]) < 0)
                return false;
            out.push_back(static_cast<BYTE>(HexDigit(p[0]) * 16 + HexDigit(p[1])));
            if (out.size() > kRegistryMaxValueSize)
                return false;
            p += 2;
            while (p < end && (*p == ' ' || *p == '\t'))
                p++;
            if (p < end && *p != ',')
                return false;
            if (p < end)
                p++;
            while (p < end && (*p == ' ' || *p == '\t'))
                p++;
        }
        return true;
    }

    void ParseValue(const char* p, const char* end, RegKey& key)
    {
        WStr name;
        if (*p == '@')
            p++;
        else if (!ParseQuoted(p, end, name) || name.size() > kMaxValueNameUnits)
            return Error("bad value name");
        if (p >= end || *p != '=')
            return Error("'=' expected after the value name");
        p++;
        const size_t rest = static_cast<size_t>(end - p);
        if (rest >= 1 && *p == '"')
        {
            WStr text;
            if (!ParseQuoted(p, end, text) || p != end || text.size() * 2 + 2 > kRegistryMaxValueSize)
                return Error("bad string value");
            Bytes data;
            for (WCHAR c : text)
            {
                data.push_back(static_cast<BYTE>(c & 0xFF));
                data.push_back(static_cast<BYTE>(c >> 8));
            }
            data.push_back(0);
            data.push_back(0);
            SetValue(key, name, REG_SZ, data.data(), data.size());
        }
        else if (rest >= 6 && std::strncmp(p, "dword:", 6) == 0)
        {
            p += 6;
            if (end - p != 8)
                return Error("a dword takes 8 hexadecimal digits");
            uint32_t d = 0;
            for (int k = 0; k < 8; k++)
            {
                int digit = HexDigit(p[k]);
                if (digit < 0)
                    return Error("bad dword digit");
                d = d * 16 + static_cast<uint32_t>(digit);
            }
            BYTE bytes[4] = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16), static_cast<BYTE>(d >> 24)};
            SetValue(key, name, REG_DWORD, bytes, 4);
        }
        else if (rest >= 3 && std::strncmp(p, "hex", 3) == 0)
        {
            p += 3;
            DWORD type = REG_BINARY;
            if (p < end && *p == '(')
            {
                p++;
                type = 0;
                int digits = 0;
                while (p < end && HexDigit(*p) >= 0 && digits < 8)
                {
                    type = type * 16 + static_cast<DWORD>(HexDigit(*p++));
                    digits++;
                }
                if (digits == 0 || p >= end || *p != ')')
                    return Error("bad value type");
                p++;
            }
            if (p >= end || *p != ':')
                return Error("':' expected after the value type");
            Bytes data;
            if (!ParseHexBytes(p + 1, end, data))
                return Error("bad or oversized hexadecimal data");
            SetValue(key, name, type, data.data(), data.size());
        }
        else
            Error("unknown value form");
    }

    // Reads the whole text into root. Sections outside the hive's own root are skipped.
    void Parse(const QorvaStr& text, const char* hiveName, RegKey& root)
    {
        RegKey* current = nullptr;
        size_t pos = 0;
        bool sawHeader = false;
        QorvaStr line;
        while (pos < text.size())
        {
            size_t eol = text.find('\n', pos);
            if (eol == QorvaStr::npos)
                eol = text.size();
            line.assign(text, pos, eol - pos);
            pos = eol + 1;
            lineNumber++;
            // Continuation lines of long hexadecimal data end with a backslash.
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            while (!line.empty() && line.back() == '\\' && line.find("=hex") != QorvaStr::npos && pos < text.size())
            {
                line.pop_back();
                eol = text.find('\n', pos);
                if (eol == QorvaStr::npos)
                    eol = text.size();
                size_t start = text.find_first_not_of(" \t", pos);
                if (start != QorvaStr::npos && start < eol)
                    line.append(text, start, eol - start);
                pos = eol + 1;
                lineNumber++;
                while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                    line.pop_back();
            }
            const char* p = line.c_str();
            const char* end = p + line.size();
            while (p < end && (*p == ' ' || *p == '\t'))
                p++;
            if (p == end || *p == ';')
                continue;
            if (!sawHeader)
            {
                sawHeader = true;
                if (QorvaStr(p, end) == kHiveHeader)
                    continue;
                Error("the header line is missing");
            }
            if (*p == '[')
            {
                current = nullptr;
                if (end[-1] != ']')
                {
                    Error("bad key line");
                    continue;
                }
                WStr path = WideFromUtf8(p + 1, static_cast<size_t>(end - p - 2));
                std::vector<WStr, stl_allocator<WStr, kMemUtility>> components;
                if (!SplitPath(path, components) || components.empty() ||
                    !NamesEqual(components[0], WideFromUtf8(hiveName, std::strlen(hiveName))))
                {
                    Error("key outside the hive or with too long a name");
                    continue;
                }
                components.erase(components.begin());
                bool created;
                current = CreateKeyPath(root, components, created);
                continue;
            }
            if (*p == '"' || *p == '@')
            {
                if (current == nullptr)
                    Error("value outside a key");
                else
                    ParseValue(p, end, *current);
                continue;
            }
            Error("unrecognised line");
        }
    }
};

// --- hives ----------------------------------------------------------------------------------------

QorvaStr UserHiveFolder()
{
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return QorvaStr(config) + "/qorva";
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return QorvaStr(home) + "/.config/qorva";
    return QorvaStr();
}

void MakeFolders(const QorvaStr& folder)
{
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1))
    {
        QorvaStr part = folder.substr(0, slash);
        mkdir(part.c_str(), 0700);
        if (slash == QorvaStr::npos)
            break;
    }
}

FileSignature SignatureOf(const struct stat& st)
{
    FileSignature s;
    s.valid = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

// Reads the machine's processor facts into the machine hive, as Windows keeps them.
void SeedMachineHive(RegKey& root)
{
    QorvaStr name;
    double mhz = 0;
    if (FILE* f = std::fopen("/proc/cpuinfo", "r"))
    {
        char line[512];
        while (std::fgets(line, sizeof(line), f))
        {
            const char* colon = std::strchr(line, ':');
            if (colon == nullptr)
                continue;
            QorvaStr field(line, static_cast<size_t>(colon - line));
            while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
                field.pop_back();
            QorvaStr value(colon + 1);
            while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
                value.pop_back();
            if (name.empty() && field == "model name")
                name = value;
            else if (mhz == 0 && field == "cpu MHz")
                mhz = std::atof(value.c_str());
        }
        std::fclose(f);
    }
    if (name.empty())
    {
        struct utsname u;
        if (uname(&u) == 0)
            name = u.machine;
    }
    std::vector<WStr, stl_allocator<WStr, kMemUtility>> path;
    SplitPath(WideFromPointer(u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"), path);
    bool created;
    RegKey* cpu = CreateKeyPath(root, path, created);
    WStr wide = WideFromUtf8(name.c_str(), name.size());
    wide.push_back(0);
    SetValue(*cpu, WideFromPointer(u"ProcessorNameString"), REG_SZ, reinterpret_cast<const BYTE*>(wide.data()), wide.size() * 2);
    uint32_t m = static_cast<uint32_t>(std::lround(mhz));
    BYTE bytes[4] = {static_cast<BYTE>(m), static_cast<BYTE>(m >> 8), static_cast<BYTE>(m >> 16), static_cast<BYTE>(m >> 24)};
    SetValue(*cpu, WideFromPointer(u"~MHz"), REG_DWORD, bytes, 4);
}

Hive& GetHive(int index)
{
    if (gHives[index] == nullptr)
    {
        gHives[index] = QORVA_NEW(Hive, kMemUtility)();
        if (index == kLocalMachine)
            SeedMachineHive(gHives[index]->root);
    }
    return *gHives[index];
}

struct ChangeResult
{
    LSTATUS status;
    bool changed;
};

// Applies one change to a tree; tells its status and whether the tree changed.
ChangeResult ApplyChange(RegKey& root, const RecordedChange& c, bool* createdOut = nullptr)
{
    switch (c.kind)
    {
    case RecordedChange::kCreateKey:
    {
        KeyPath probe(c.path.begin(), c.path.begin() + static_cast<long>(c.baseDepth));
        if (c.baseDepth > 0 && FindKey(root, probe) == nullptr)
            return ChangeResult{ERROR_KEY_DELETED, false};
        KeyPath path = c.path;
        bool created = false;
        CreateKeyPath(root, path, created);
        if (createdOut != nullptr)
            *createdOut = created;
        return ChangeResult{ERROR_SUCCESS, created};
    }
    case RecordedChange::kSetValue:
    {
        RegKey* k = FindKey(root, c.path);
        if (k == nullptr)
            return ChangeResult{ERROR_KEY_DELETED, false};
        SetValue(*k, c.name, c.type, c.data.data(), c.data.size());
        return ChangeResult{ERROR_SUCCESS, true};
    }
    case RecordedChange::kDeleteValue:
    {
        RegKey* k = FindKey(root, c.path);
        if (k == nullptr)
            return ChangeResult{ERROR_KEY_DELETED, false};
        for (auto it = k->values.begin(); it != k->values.end(); ++it)
            if (NamesEqual(it->name, c.name))
            {
                k->values.erase(it);
                return ChangeResult{ERROR_SUCCESS, true};
            }
        return ChangeResult{ERROR_FILE_NOT_FOUND, false};
    }
    case RecordedChange::kDeleteKey:
    {
        KeyPath parentPath(c.path.begin(), c.path.end() - 1);
        RegKey* parent = FindKey(root, parentPath);
        if (parent == nullptr)
            return ChangeResult{ERROR_FILE_NOT_FOUND, false};
        for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it)
            if (NamesEqual(it->name, c.path.back()))
            {
                if (!c.tree && !it->subkeys.empty())
                    return ChangeResult{ERROR_ACCESS_DENIED, false};
                parent->subkeys.erase(it);
                return ChangeResult{ERROR_SUCCESS, true};
            }
        return ChangeResult{ERROR_FILE_NOT_FOUND, false};
    }
    }
    return ChangeResult{ERROR_INVALID_PARAMETER, false};
}

// The tree was read anew: this process's changes not yet written go on top of it again.
void ReapplyPending(Hive& hive)
{
    for (const RecordedChange& c : hive.pending)
        ApplyChange(hive.root, c);
}

// Reads the hive's file when it is not the one the tree came from (another process replaced it).
void LoadUserHiveFile(Hive& hive)
{
    const QorvaStr& path = hive.filePath;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (hive.signature.valid || hive.unreadable)
        {
            hive.root = RegKey();
            hive.signature = FileSignature();
            ReapplyPending(hive);
        }
        hive.unreadable = false;
        return;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
    {
        close(fd);
        return;
    }
    FileSignature signature = SignatureOf(st);
    if (signature == hive.signature)
    {
        close(fd);
        return;
    }
    hive.root = RegKey();
    hive.signature = signature;
    hive.unreadable = false;
    if (st.st_size > kMaxHiveFileSize)
    {
        ErrorString(Format("Registry file '%s' is larger than %d MB; it is left untouched", path.c_str(), static_cast<int>(kMaxHiveFileSize >> 20)));
        hive.unreadable = true;
        hive.pending.clear();
        close(fd);
        return;
    }
    QorvaStr text;
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < text.size())
    {
        ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != text.size())
    {
        ErrorString(Format("Registry file '%s' could not be read; it is left untouched", path.c_str()));
        hive.unreadable = true;
        hive.pending.clear();
        return;
    }
    Parser parser{path.c_str()};
    parser.Parse(text, kHiveNames[kCurrentUser], hive.root);
    ReapplyPending(hive);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the hive to a temporary file, syncs it and renames it over the hive file.
bool SaveUserHive(Hive& hive)
{
    QorvaStr text = QorvaStr(kHiveHeader) + "\n";
    AppendKey(text, kHiveNames[kCurrentUser], hive.root);
    QorvaStr temporary = hive.filePath + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), hive.filePath.c_str()) != 0)
    {
        int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    QorvaStr folder = hive.filePath.substr(0, hive.filePath.rfind('/'));
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        fsync(dirFd);
        close(dirFd);
    }
    struct stat st;
    if (stat(hive.filePath.c_str(), &st) == 0)
        hive.signature = SignatureOf(st);
    return true;
}

double MonotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double gFlushInterval = kRegistryFlushIntervalSeconds;

// Writes the pending changes of the user hive to its file: under the file's exclusive lock, the
// file as other processes left it is read, this process's changes go on top and the whole hive is
// written at once. A failed write keeps the changes pending (the next flush tries again) and is
// logged once until a write succeeds.
LSTATUS FlushUserHive(Hive& hive)
{
    if (hive.pending.empty() || hive.filePath.empty())
        return ERROR_SUCCESS;
    const QorvaStr folder = hive.filePath.substr(0, hive.filePath.rfind('/'));
    MakeFolders(folder);
    const QorvaStr lockPath = hive.filePath + ".lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
    {
        if (!hive.flushFailureLogged)
            ErrorString(Format("Registry file '%s' could not be written: %s", hive.filePath.c_str(), std::strerror(errno)));
        hive.flushFailureLogged = true;
        return ERROR_CANTWRITE;
    }
    while (flock(lockFd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
        {
            close(lockFd);
            return ERROR_CANTWRITE;
        }
    }
    LoadUserHiveFile(hive);
    LSTATUS status = ERROR_SUCCESS;
    if (hive.unreadable)
        status = ERROR_BADDB;
    else if (!SaveUserHive(hive))
    {
        if (!hive.flushFailureLogged)
            ErrorString(Format("Registry file '%s' could not be written: %s", hive.filePath.c_str(), std::strerror(errno)));
        hive.flushFailureLogged = true;
        status = ERROR_CANTWRITE;
    }
    else
    {
        hive.pending.clear();
        hive.flushFailureLogged = false;
    }
    close(lockFd);
    return status;
}

void FlushAtExit()
{
    // A thread stuck while holding the registry (a hung main thread at a forced exit) must not keep
    // the process from ending: the flush gives up after a bounded wait.
    bool locked = false;
    for (int waited = 0; !(locked = gRegistryLock.try_lock()) && waited < 2000; waited += 10)
        usleep(10 * 1000);
    if (!locked)
        return;
    if (gHives[kCurrentUser] != nullptr)
        FlushUserHive(*gHives[kCurrentUser]);
    gRegistryLock.unlock();
}

// Brings the user hive up to date with its file (another process may have replaced it). A new
// folder (the configuration folder changed) first writes what is pending into the old one.
void RefreshUserHive(Hive& hive)
{
    QorvaStr folder = UserHiveFolder();
    QorvaStr path = folder.empty() ? QorvaStr() : folder + "/HKEY_CURRENT_USER.reg";
    if (path != hive.filePath)
    {
        FlushUserHive(hive);
        hive.filePath = path;
        hive.root = RegKey();
        hive.signature = FileSignature();
        hive.unreadable = false;
        hive.pending.clear();
        hive.flushFailureLogged = false;
    }
    if (path.empty())
        return;
    LoadUserHiveFile(hive);
}

// Brings the hive up to date for reading.
Hive& ReadHive(int index)
{
    Hive& hive = GetHive(index);
    if (index == kCurrentUser)
        RefreshUserHive(hive);
    return hive;
}

// Applies a change to a hive. The user hive's changes are kept in memory and written by a flush
// (RegFlushKey, the interval flush, the flush at exit); writing the whole store per change cost
// what the store holds, not what the change holds.
LSTATUS ChangeHive(int index, const RecordedChange& change, bool* created = nullptr)
{
    Hive& hive = GetHive(index);
    if (index != kCurrentUser)
        return ApplyChange(hive.root, change, created).status;
    RefreshUserHive(hive);
    if (hive.filePath.empty())
        return ApplyChange(hive.root, change, created).status;
    if (hive.unreadable)
        return ERROR_BADDB;
    ChangeResult result = ApplyChange(hive.root, change, created);
    if (result.changed)
    {
        if (hive.pending.empty())
            hive.pendingSince = MonotonicSeconds();
        hive.pending.push_back(change);
        static bool flushAtExitRegistered = false;
        if (!flushAtExitRegistered)
        {
            flushAtExitRegistered = true;
            atexit(FlushAtExit);
        }
    }
    return result.status;
}

// --- handles --------------------------------------------------------------------------------------

int PredefinedHive(HKEY key)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(key);
    if (v >= 0x80000000u && v <= 0x80000002u)
        return static_cast<int>(v - 0x80000000u);
    return -1;
}

KeyHandle* AsHandle(HKEY key)
{
    if (gHandles == nullptr)
        return nullptr;
    KeyHandle* h = reinterpret_cast<KeyHandle*>(key);
    if (std::find(gHandles->begin(), gHandles->end(), h) == gHandles->end())
        return nullptr;
    return h;
}

// The hive and path a key handle (predefined or opened) stands for.
bool ResolveBase(HKEY key, int& hive, std::vector<WStr, stl_allocator<WStr, kMemUtility>>& path, REGSAM& access)
{
    int predefined = PredefinedHive(key);
    if (predefined >= 0)
    {
        hive = predefined;
        path.clear();
        access = KEY_ALL_ACCESS;
        return true;
    }
    KeyHandle* h = AsHandle(key);
    if (h == nullptr)
        return false;
    hive = h->hive;
    path = h->path;
    access = h->access;
    return true;
}

HKEY MakeHandle(int hive, const std::vector<WStr, stl_allocator<WStr, kMemUtility>>& path, REGSAM access)
{
    KeyHandle* h = QORVA_NEW(KeyHandle, kMemUtility)();
    h->magic = kKeyHandleMagic;
    h->hive = hive;
    h->path = path;
    h->access = access;
    if (gHandles == nullptr)
        gHandles = QORVA_NEW(HandleList, kMemUtility)();
    gHandles->push_back(h);
    return reinterpret_cast<HKEY>(h);
}


LSTATUS OpenKey(HKEY key, const WStr& subKey, REGSAM access, HKEY* result)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    KeyPath path;
    REGSAM baseAccess;
    if (!ResolveBase(key, hive, path, baseAccess))
        return ERROR_INVALID_HANDLE;
    if (!SplitPath(subKey, path))
        return ERROR_BADKEY;
    RegKey* found = FindKey(ReadHive(hive).root, path);
    if (found == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // The handle keeps the stored case of each name.
    RegKey* k = &GetHive(hive).root;
    for (WStr& name : path)
    {
        k = FindChild(*k, name);
        name = k->name;
    }
    *result = MakeHandle(hive, path, access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY));
    return ERROR_SUCCESS;
}

LSTATUS CreateKey(HKEY key, const WStr& subKey, REGSAM access, HKEY* result, DWORD* disposition)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    KeyPath path;
    REGSAM baseAccess;
    if (!ResolveBase(key, hive, path, baseAccess))
        return ERROR_INVALID_HANDLE;
    const size_t baseDepth = path.size();
    if (!SplitPath(subKey, path))
        return ERROR_BADKEY;
    for (size_t i = baseDepth; i < path.size(); i++)
        for (WCHAR c : path[i])
            if (c < 0x20)
                return ERROR_BADKEY;
    RecordedChange change;
    change.kind = RecordedChange::kCreateKey;
    change.path = path;
    change.baseDepth = baseDepth;
    bool created = false;
    LSTATUS status = ChangeHive(hive, change, &created);
    if (status != ERROR_SUCCESS)
        return status;
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = MakeHandle(hive, path, access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY));
    return ERROR_SUCCESS;
}

// Copies data out with the registry's size rules.
LSTATUS CopyOut(DWORD valueType, const BYTE* bytes, size_t size, DWORD* type, BYTE* data, DWORD* dataSize)
{
    if (type != nullptr)
        *type = valueType;
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (dataSize == nullptr)
        return ERROR_SUCCESS;
    if (data == nullptr)
    {
        *dataSize = static_cast<DWORD>(size);
        return ERROR_SUCCESS;
    }
    if (*dataSize < size)
    {
        *dataSize = static_cast<DWORD>(size);
        return ERROR_MORE_DATA;
    }
    if (size > 0)
        std::memcpy(data, bytes, size);
    *dataSize = static_cast<DWORD>(size);
    return ERROR_SUCCESS;
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

LSTATUS QueryValue(HKEY key, const WStr& name, bool narrow, DWORD* type, BYTE* data, DWORD* size)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    KeyPath path;
    REGSAM access;
    if (!ResolveBase(key, hive, path, access))
        return ERROR_INVALID_HANDLE;
    if ((access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    RegKey* k = FindKey(ReadHive(hive).root, path);
    if (k == nullptr)
        return ERROR_KEY_DELETED;
    RegValue* v = FindValue(*k, name);
    if (v == nullptr)
        return ERROR_FILE_NOT_FOUND;
    if (narrow && IsStringType(v->type))
    {
        WStr units;
        for (size_t i = 0; i + 1 < v->data.size(); i += 2)
            units += static_cast<WCHAR>(v->data[i] | (v->data[i + 1] << 8));
        QorvaStr bytes = Utf8FromWide(units.data(), units.size());
        return CopyOut(v->type, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), type, data, size);
    }
    return CopyOut(v->type, v->data.data(), v->data.size(), type, data, size);
}

// Changes the values of an open key that grants KEY_SET_VALUE, under the registry lock.
LSTATUS ChangeValuesOf(HKEY key, RecordedChange& change)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    REGSAM access;
    if (!ResolveBase(key, hive, change.path, access))
        return ERROR_INVALID_HANDLE;
    if ((access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    return ChangeHive(hive, change);
}

LSTATUS SetValueOf(HKEY key, const WStr& name, DWORD type, const BYTE* data, DWORD size)
{
    if (data == nullptr && size != 0)
        return ERROR_INVALID_PARAMETER;
    if (size > kRegistryMaxValueSize || name.size() > kMaxValueNameUnits)
        return ERROR_INVALID_PARAMETER;
    RecordedChange change;
    change.kind = RecordedChange::kSetValue;
    change.name = name;
    change.type = type;
    if (size > 0)
        change.data.assign(data, data + size);
    return ChangeValuesOf(key, change);
}

LSTATUS DeleteValueOf(HKEY key, const WStr& name)
{
    RecordedChange change;
    change.kind = RecordedChange::kDeleteValue;
    change.name = name;
    return ChangeValuesOf(key, change);
}

LSTATUS DeleteKeyOf(HKEY key, LPCWSTR subKey, bool tree)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    KeyPath path;
    REGSAM access;
    if (!ResolveBase(key, hive, path, access))
        return ERROR_INVALID_HANDLE;
    const size_t baseDepth = path.size();
    if (!SplitPath(WideFromPointer(subKey), path))
        return ERROR_BADKEY;
    if (path.size() == baseDepth && !tree)
        return ERROR_ACCESS_DENIED; // a key does not delete itself through RegDeleteKey
    if (path.empty())
        return ERROR_ACCESS_DENIED; // the hive roots stay
    RecordedChange change;
    change.kind = RecordedChange::kDeleteKey;
    change.path = path;
    change.tree = tree;
    return ChangeHive(hive, change);
}

WStr NarrowName(LPCSTR name)
{
    return name != nullptr ? WideFromUtf8(name, std::strlen(name)) : WStr();
}
} // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, HKEY* result)
{
    return OpenKey(key, WideFromPointer(subKey), access, result);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, HKEY* result)
{
    return OpenKey(key, NarrowName(subKey), access, result);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*, HKEY* result,
                        DWORD* disposition)
{
    return CreateKey(key, WideFromPointer(subKey), access, result, disposition);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, char*, DWORD, REGSAM access, void*, HKEY* result,
                        DWORD* disposition)
{
    return CreateKey(key, NarrowName(subKey), access, result, disposition);
}

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, HKEY* result)
{
    return CreateKey(key, WideFromPointer(subKey), KEY_ALL_ACCESS, result, nullptr);
}

LSTATUS RegCloseKey(HKEY key)
{
    if (PredefinedHive(key) >= 0)
        return ERROR_SUCCESS;
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    KeyHandle* h = AsHandle(key);
    if (h == nullptr)
        return ERROR_INVALID_HANDLE;
    gHandles->erase(std::find(gHandles->begin(), gHandles->end(), h));
    h->magic = 0;
    QORVA_DELETE(h, kMemUtility);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    return QueryValue(key, WideFromPointer(valueName), false, type, data, size);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    return QueryValue(key, NarrowName(valueName), true, type, data, size);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return SetValueOf(key, WideFromPointer(valueName), type, data, size);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (IsStringType(type) && data != nullptr && size > 0)
    {
        WStr units = WideFromUtf8(reinterpret_cast<const char*>(data), size);
        return SetValueOf(key, NarrowName(valueName), type, reinterpret_cast<const BYTE*>(units.data()),
                          static_cast<DWORD>(units.size() * sizeof(WCHAR)));
    }
    return SetValueOf(key, NarrowName(valueName), type, data, size);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    return DeleteValueOf(key, WideFromPointer(valueName));
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    return DeleteValueOf(key, NarrowName(valueName));
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    return DeleteKeyOf(key, subKey, false);
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    return DeleteKeyOf(key, subKey, true);
}

DWORD SHDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    return static_cast<DWORD>(DeleteKeyOf(key, subKey, true));
}

bool PlatformRegistryExportText(HKEY root, const char* subKeyUtf8, QorvaStr& out)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    KeyPath path;
    REGSAM access;
    if (!ResolveBase(root, hive, path, access))
        return false;
    if (!SplitPath(NarrowName(subKeyUtf8), path))
        return false;
    RegKey* k = &ReadHive(hive).root;
    QorvaStr name = kHiveNames[hive];
    for (const WStr& component : path)
    {
        if ((k = FindChild(*k, component)) == nullptr)
            return false;
        name += "\\" + Utf8FromWide(k->name.data(), k->name.size());
    }
    out = QorvaStr(kHiveHeader) + "\n";
    AppendKey(out, name, *k);
    return true;
}

LSTATUS RegFlushKey(HKEY key)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    KeyPath path;
    REGSAM access;
    if (!ResolveBase(key, hive, path, access))
        return ERROR_INVALID_HANDLE;
    if (hive != kCurrentUser || gHives[kCurrentUser] == nullptr)
        return ERROR_SUCCESS;
    return FlushUserHive(*gHives[kCurrentUser]);
}

void PlatformRegistryFlushIfDue()
{
    std::unique_lock<std::recursive_mutex> guard(gRegistryLock, std::try_to_lock);
    if (!guard.owns_lock())
        return; // another thread is at the registry now; the next frame asks again
    Hive* hive = gHives[kCurrentUser];
    if (hive != nullptr && !hive->pending.empty() && MonotonicSeconds() - hive->pendingSince >= gFlushInterval)
        FlushUserHive(*hive);
}

void PlatformRegistryFlushUnlessBusy()
{
    std::unique_lock<std::recursive_mutex> guard(gRegistryLock, std::try_to_lock);
    if (guard.owns_lock() && gHives[kCurrentUser] != nullptr)
        FlushUserHive(*gHives[kCurrentUser]);
}

void PlatformRegistrySetFlushInterval(double seconds)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    gFlushInterval = seconds;
}

QorvaStr PlatformRegistryUserHivePath()
{
    QorvaStr folder = UserHiveFolder();
    return folder.empty() ? folder : folder + "/HKEY_CURRENT_USER.reg";
}
