#include "Platform/Windows/Registry.h"

#include "Platform/Windows/CodePages.h"
#include "Platform/Windows/WinKernel.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/ThreadStart.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>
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
    long long changedNs = 0; // a change of mode shows here only
    bool operator==(const FileSignature& o) const
    {
        return valid == o.valid && device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
               changedNs == o.changedNs;
    }
    bool operator!=(const FileSignature& o) const { return !(*this == o); }
    // The same file content: what a fold marker names (a rename changes the change time only).
    bool SameContent(const FileSignature& o) const
    {
        return valid && o.valid && device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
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
    FileSignature signature; // of the store file the tree was read from (invalid: there was none)
    // The store exists but could not be read: it is never written over; the tree holds what the
    // journal holds until the store can be read again.
    bool unreadable = false;
    bool unreadableLogged = false;
    bool loaded = false; // the files were read once
    // The journal beside the store: its file and how many of its bytes the tree holds.
    dev_t journalDevice = 0;
    ino_t journalInode = 0;
    off_t journalConsumed = 0;
    // Changes that could not be appended to the journal yet, oldest first; appended before the next one.
    ChangeJournal unjournaled;
    bool appendFailureLogged = false;
    double dirtySince = 0; // monotonic seconds since the journal has held records not folded into the store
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
    bool quiet = false; // a second reading of a file already read (and reported) elsewhere

    void Error(const char* what)
    {
        if (errors++ < 10 && !quiet)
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
    s.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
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

double MonotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double gFlushInterval = kRegistryFlushIntervalSeconds;
std::atomic<int> gReadFaultError{0};
std::atomic<bool> gReadFaultShort{false};

// --- the journal ----------------------------------------------------------------------------------
//
// Every change of the user hive is appended to "HKEY_CURRENT_USER.reg.journal" before the call that
// made it returns (one write, no sync): the change survives a crash or a kill of the process, and
// another process sees it at once. The journal starts with kJournalMagic; each record is a header
// (kRecordMagic, the payload's length, its checksum) and the payload. Reading stops at the first
// record that is short or does not match its checksum (a writer that ended mid-append), and the
// next appender cuts such a tail off.
//
// A fold writes the store whole with the journal's records in it (temporary file, sync, rename)
// and then starts a new journal holding only the records that came after. Before renaming it
// appends a marker naming the new store and the journal bytes it holds, so a reader that finds
// that store replays only what follows them, whenever the fold stopped.
//
// Locks: "HKEY_CURRENT_USER.reg.journal.lock" (exclusive for appending and for the fold's two
// short steps, shared for reading; never held across a sync) and "HKEY_CURRENT_USER.reg.lock"
// (one fold at a time, held for the whole fold).

const char kJournalMagic[8] = {'Q', 'R', 'E', 'G', 'J', 'R', 'N', '1'};
constexpr off_t kJournalHeaderSize = 8;
constexpr uint32_t kRecordMagic = 0x4A524751u;
constexpr size_t kRecordHeaderSize = 12;
constexpr uint32_t kMaxRecordPayload = 4u << 20;
constexpr BYTE kFoldMarkerKind = 0xF0;

QorvaStr JournalPath(const QorvaStr& store) { return store + ".journal"; }
QorvaStr JournalLockPath(const QorvaStr& store) { return store + ".journal.lock"; }
QorvaStr FoldLockPath(const QorvaStr& store) { return store + ".lock"; }
QorvaStr FolderOf(const QorvaStr& path) { return path.substr(0, path.rfind('/')); }

uint32_t Checksum(const BYTE* data, size_t size)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; i++)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

void PutU32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void PutU64(Bytes& out, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void PutWide(Bytes& out, const WStr& s)
{
    PutU32(out, static_cast<uint32_t>(s.size()));
    for (WCHAR c : s)
    {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
}

uint32_t GetU32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

struct PayloadReader
{
    const BYTE* p;
    const BYTE* end;
    bool ok = true;

    bool Need(size_t n)
    {
        if (!ok || static_cast<size_t>(end - p) < n)
            ok = false;
        return ok;
    }
    uint32_t U32()
    {
        if (!Need(4))
            return 0;
        uint32_t v = GetU32(p);
        p += 4;
        return v;
    }
    uint64_t U64()
    {
        uint64_t lo = U32();
        return lo | (static_cast<uint64_t>(U32()) << 32);
    }
    BYTE Byte()
    {
        if (!Need(1))
            return 0;
        return *p++;
    }
    void Wide(WStr& out, size_t maxUnits)
    {
        uint32_t units = U32();
        if (units > maxUnits || !Need(static_cast<size_t>(units) * 2))
        {
            ok = false;
            return;
        }
        out.resize(units);
        for (uint32_t i = 0; i < units; i++)
            out[i] = static_cast<WCHAR>(p[2 * i] | (p[2 * i + 1] << 8));
        p += static_cast<size_t>(units) * 2;
    }
};

void AppendRecord(Bytes& out, const Bytes& payload)
{
    PutU32(out, kRecordMagic);
    PutU32(out, static_cast<uint32_t>(payload.size()));
    PutU32(out, Checksum(payload.data(), payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

void AppendChangeRecord(Bytes& out, const RecordedChange& c)
{
    Bytes payload;
    payload.push_back(static_cast<BYTE>(c.kind));
    payload.push_back(c.tree ? 1 : 0);
    PutU32(payload, static_cast<uint32_t>(c.baseDepth));
    PutU32(payload, static_cast<uint32_t>(c.path.size()));
    for (const WStr& component : c.path)
        PutWide(payload, component);
    PutWide(payload, c.name);
    PutU32(payload, c.type);
    PutU32(payload, static_cast<uint32_t>(c.data.size()));
    payload.insert(payload.end(), c.data.begin(), c.data.end());
    AppendRecord(out, payload);
}

// The store a fold wrote and the journal bytes (from the start) it holds.
struct FoldMarker
{
    FileSignature store;
    off_t covers = 0;
};

void AppendMarkerRecord(Bytes& out, const FileSignature& store, off_t covers)
{
    Bytes payload;
    payload.push_back(kFoldMarkerKind);
    PutU64(payload, static_cast<uint64_t>(store.device));
    PutU64(payload, static_cast<uint64_t>(store.inode));
    PutU64(payload, static_cast<uint64_t>(store.size));
    PutU64(payload, static_cast<uint64_t>(store.modifiedNs));
    PutU64(payload, static_cast<uint64_t>(covers));
    AppendRecord(out, payload);
}

bool DecodeChange(PayloadReader& r, RecordedChange& c)
{
    BYTE kind = r.Byte();
    if (kind > RecordedChange::kDeleteKey)
        return false;
    c.kind = static_cast<RecordedChange::Kind>(kind);
    c.tree = r.Byte() != 0;
    c.baseDepth = r.U32();
    uint32_t depth = r.U32();
    if (!r.ok || depth > static_cast<uint32_t>(kMaxKeyDepth) || c.baseDepth > depth)
        return false;
    c.path.resize(depth);
    for (WStr& component : c.path)
        r.Wide(component, kMaxKeyNameUnits);
    r.Wide(c.name, kMaxValueNameUnits);
    c.type = r.U32();
    uint32_t size = r.U32();
    if (!r.ok || size > kRegistryMaxValueSize || !r.Need(size))
        return false;
    c.data.assign(r.p, r.p + size);
    r.p += size;
    if (c.kind == RecordedChange::kDeleteKey && c.path.empty())
        return false;
    return r.ok && r.p == r.end;
}

bool DecodeMarker(PayloadReader& r, FoldMarker& m)
{
    r.Byte();
    m.store.valid = true;
    m.store.device = static_cast<dev_t>(r.U64());
    m.store.inode = static_cast<ino_t>(r.U64());
    m.store.size = static_cast<off_t>(r.U64());
    m.store.modifiedNs = static_cast<long long>(r.U64());
    m.covers = static_cast<off_t>(r.U64());
    return r.ok && r.p == r.end;
}

// Walks the whole records of `data` (journal bytes starting at the journal offset `base`) from
// index `from`: onChange(change) for changes, onMarker(marker, start, end) for fold markers, with
// journal offsets. Answers the index after the last whole record.
template<class OnChange, class OnMarker>
size_t ScanJournal(const Bytes& data, size_t from, off_t base, OnChange onChange, OnMarker onMarker)
{
    size_t pos = from;
    while (data.size() - pos >= kRecordHeaderSize)
    {
        const BYTE* header = data.data() + pos;
        const uint32_t length = GetU32(header + 4);
        if (GetU32(header) != kRecordMagic || length == 0 || length > kMaxRecordPayload ||
            data.size() - pos - kRecordHeaderSize < length)
            break;
        const BYTE* payload = header + kRecordHeaderSize;
        if (Checksum(payload, length) != GetU32(header + 8))
            break;
        PayloadReader r{payload, payload + length};
        const size_t end = pos + kRecordHeaderSize + length;
        if (payload[0] == kFoldMarkerKind)
        {
            FoldMarker m;
            if (!DecodeMarker(r, m))
                break;
            onMarker(m, base + static_cast<off_t>(pos), base + static_cast<off_t>(end));
        }
        else
        {
            RecordedChange c;
            if (!DecodeChange(r, c))
                break;
            onChange(c);
        }
        pos = end;
    }
    return pos;
}

void IgnoreChange(const RecordedChange&) {}
void IgnoreMarker(const FoldMarker&, off_t, off_t) {}

// Opens (creating) the lock file and takes the lock; gives up after `seconds` (a process stopped
// while holding it must not stop this one). The descriptor, or -1.
int LockFile(const QorvaStr& path, int operation, double seconds)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ENOENT)
    {
        MakeFolders(path.substr(0, path.rfind('/')));
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return -1;
    const double deadline = MonotonicSeconds() + seconds;
    while (flock(fd, operation | LOCK_NB) != 0)
    {
        if ((errno != EWOULDBLOCK && errno != EINTR) || MonotonicSeconds() >= deadline)
        {
            int error = errno == EWOULDBLOCK ? ETIMEDOUT : errno;
            close(fd);
            errno = error;
            return -1;
        }
        usleep(100);
    }
    return fd;
}

void Unlock(int fd)
{
    if (fd >= 0)
        close(fd); // closing the only descriptor of the lock file lets go of the lock
}

bool ReadAll(int fd, BYTE* data, size_t size, off_t offset)
{
    size_t got = 0;
    while (got < size)
    {
        ssize_t n = pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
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

enum ReadOutcome
{
    kReadMissing,
    kReadDone,
    kReadFailed
};

// Reads the store whole. kReadFailed, with the reason, for a store that exists and cannot be read
// whole (no access, an input error, no descriptor left, too large, read short): such a store is never
// taken for a missing one. The signature is the file's when it could be looked at.
ReadOutcome ReadStore(const QorvaStr& path, QorvaStr& text, FileSignature& signature, QorvaStr& reason)
{
    signature = FileSignature();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int fault = gReadFaultError.load();
    if (fd >= 0 && fault != 0)
    {
        close(fd);
        fd = -1;
        errno = fault;
    }
    struct stat st;
    if (fd < 0)
    {
        const int error = errno;
        if (error == ENOENT)
            return kReadMissing;
        if (stat(path.c_str(), &st) == 0)
            signature = SignatureOf(st);
        reason = std::strerror(error);
        return kReadFailed;
    }
    if (fstat(fd, &st) != 0)
    {
        reason = std::strerror(errno);
        close(fd);
        return kReadFailed;
    }
    signature = SignatureOf(st);
    if (st.st_size > kMaxHiveFileSize)
    {
        reason = Format("it is larger than %d MB", static_cast<int>(kMaxHiveFileSize >> 20));
        close(fd);
        return kReadFailed;
    }
    text.resize(static_cast<size_t>(st.st_size));
    const size_t wanted = gReadFaultShort.load() && !text.empty() ? text.size() - 1 : text.size();
    const bool whole = ReadAll(fd, reinterpret_cast<BYTE*>(text.data()), wanted, 0) && wanted == text.size();
    close(fd);
    if (!whole)
    {
        reason = "it was read short";
        return kReadFailed;
    }
    return kReadDone;
}

// Reads the journal from `offset` to its end, with its identity. False when it is missing or unreadable.
bool ReadJournalFrom(const QorvaStr& path, off_t offset, Bytes& out, struct stat& st)
{
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fstat(fd, &st) == 0;
    if (ok && st.st_size > offset)
    {
        out.resize(static_cast<size_t>(st.st_size - offset));
        ok = ReadAll(fd, out.data(), out.size(), offset);
    }
    close(fd);
    return ok;
}

bool HasJournalMagic(const Bytes& data)
{
    return data.size() >= static_cast<size_t>(kJournalHeaderSize) && std::memcmp(data.data(), kJournalMagic, kJournalHeaderSize) == 0;
}

// Where replay starts in a whole journal over the store with this signature: after what the last
// marker naming that store holds, else at the first record.
size_t ReplayStart(const Bytes& journal, const FileSignature& store)
{
    size_t start = kJournalHeaderSize;
    ScanJournal(journal, kJournalHeaderSize, 0, IgnoreChange, [&](const FoldMarker& m, off_t, off_t) {
        if (m.store.SameContent(store) && m.covers >= kJournalHeaderSize && static_cast<size_t>(m.covers) <= journal.size())
            start = static_cast<size_t>(m.covers);
    });
    return start;
}

void FlushAtExit();

void RegisterExitFlush()
{
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        atexit(FlushAtExit);
    }
}

void LogUnreadable(Hive& hive, const QorvaStr& reason)
{
    if (hive.unreadableLogged)
        return;
    hive.unreadableLogged = true;
    ErrorString(Format("Registry file '%s' could not be read (%s); it is left untouched, and this run's changes are "
                       "kept in '%s' until it can be read",
                       hive.filePath.c_str(), reason.c_str(), JournalPath(hive.filePath).c_str()));
}

// Reads the user hive anew: the store, then what its journal holds beyond it, then this process's
// changes that are not in the journal yet.
void LoadUserHive(Hive& hive)
{
    int lockFd = LockFile(JournalLockPath(hive.filePath), LOCK_SH, 1.0); // read unlocked if it can't be had
    hive.root = RegKey();
    hive.unreadable = false;
    hive.journalDevice = 0;
    hive.journalInode = 0;
    hive.journalConsumed = 0;
    hive.loaded = true;
    QorvaStr text, reason;
    ReadOutcome outcome = ReadStore(hive.filePath, text, hive.signature, reason);
    if (outcome == kReadFailed)
    {
        hive.unreadable = true;
        LogUnreadable(hive, reason);
    }
    else
    {
        hive.unreadableLogged = false;
        if (outcome == kReadDone)
        {
            Parser parser{hive.filePath.c_str()};
            parser.Parse(text, kHiveNames[kCurrentUser], hive.root);
        }
    }
    Bytes journal;
    struct stat st;
    if (ReadJournalFrom(JournalPath(hive.filePath), 0, journal, st))
    {
        hive.journalDevice = st.st_dev;
        hive.journalInode = st.st_ino;
        if (HasJournalMagic(journal))
        {
            const size_t start = hive.unreadable ? kJournalHeaderSize : ReplayStart(journal, hive.signature);
            hive.journalConsumed = static_cast<off_t>(ScanJournal(journal, start, 0, [&](const RecordedChange& c) { ApplyChange(hive.root, c); }, IgnoreMarker));
        }
    }
    Unlock(lockFd);
    for (const RecordedChange& c : hive.unjournaled)
        ApplyChange(hive.root, c);
    // Records an earlier run left (a killed one) are folded at this one's exit at the latest.
    if (hive.journalConsumed > kJournalHeaderSize)
        RegisterExitFlush();
}

// Applies what other processes appended to the journal since the tree last read it. False when the
// journal is not the one the tree read (another process's fold replaced it): the caller reads anew.
// With the exclusive lock held, a torn last record (a writer that ended mid-append) is cut off.
bool CatchUpJournal(Hive& hive, bool holdsExclusiveLock)
{
    const QorvaStr path = JournalPath(hive.filePath);
    // Most calls find the journal as the tree last read it: one look at it is enough then.
    struct stat look;
    if (stat(path.c_str(), &look) == 0)
    {
        if (look.st_ino == hive.journalInode && look.st_dev == hive.journalDevice && look.st_size == hive.journalConsumed)
            return true;
    }
    else if (errno == ENOENT && hive.journalInode == 0)
        return true;
    int fd = open(path.c_str(), (holdsExclusiveLock ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno != ENOENT)
            return true; // nothing more can be read now
        const bool hadRecords = hive.journalConsumed > kJournalHeaderSize;
        hive.journalDevice = 0;
        hive.journalInode = 0;
        hive.journalConsumed = 0;
        return !hadRecords;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
    {
        close(fd);
        return true;
    }
    if (hive.journalInode != st.st_ino || hive.journalDevice != st.st_dev)
    {
        if (hive.journalConsumed > kJournalHeaderSize)
        {
            close(fd);
            return false;
        }
        hive.journalConsumed = 0;
    }
    hive.journalDevice = st.st_dev;
    hive.journalInode = st.st_ino;
    if (st.st_size < hive.journalConsumed)
    {
        close(fd);
        return false;
    }
    if (st.st_size == hive.journalConsumed)
    {
        close(fd);
        return true;
    }
    Bytes bytes(static_cast<size_t>(st.st_size - hive.journalConsumed));
    if (!ReadAll(fd, bytes.data(), bytes.size(), hive.journalConsumed))
    {
        close(fd);
        return true;
    }
    size_t from = 0;
    if (hive.journalConsumed == 0)
    {
        if (!HasJournalMagic(bytes))
        {
            // Not a journal (or a header cut short): it holds nothing, and the next append starts it anew.
            if (holdsExclusiveLock && ftruncate(fd, 0) != 0)
            {
            }
            close(fd);
            return true;
        }
        from = kJournalHeaderSize;
    }
    bool applied = false;
    const size_t end = ScanJournal(bytes, from, hive.journalConsumed, [&](const RecordedChange& c) {
        ApplyChange(hive.root, c);
        applied = true;
    }, IgnoreMarker);
    if (end < bytes.size() && holdsExclusiveLock && ftruncate(fd, hive.journalConsumed + static_cast<off_t>(end)) != 0)
    {
    }
    close(fd);
    hive.journalConsumed += static_cast<off_t>(end);
    // This process's unwritten changes come after what the others wrote.
    if (applied)
        for (const RecordedChange& c : hive.unjournaled)
            ApplyChange(hive.root, c);
    return true;
}

enum AppendOutcome
{
    kAppended,
    kAppendFailed,
    kAppendReadAnew
};

// Appends the unjournaled changes to the journal in one write; the tree already holds them.
AppendOutcome AppendToJournal(Hive& hive, int& error)
{
    int lockFd = LockFile(JournalLockPath(hive.filePath), LOCK_EX, 2.0);
    if (lockFd < 0)
    {
        error = errno;
        return kAppendFailed;
    }
    if (!CatchUpJournal(hive, true))
    {
        Unlock(lockFd);
        return kAppendReadAnew;
    }
    const QorvaStr path = JournalPath(hive.filePath);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
    {
        error = errno;
        if (fd >= 0)
            close(fd);
        Unlock(lockFd);
        return kAppendFailed;
    }
    if ((hive.journalInode != st.st_ino || hive.journalDevice != st.st_dev) && hive.journalConsumed > kJournalHeaderSize)
    {
        close(fd);
        Unlock(lockFd);
        return kAppendReadAnew;
    }
    Bytes out;
    off_t size = st.st_size;
    if (size < kJournalHeaderSize)
    {
        if (size > 0 && ftruncate(fd, 0) != 0)
        {
        }
        size = 0;
        out.assign(kJournalMagic, kJournalMagic + kJournalHeaderSize);
    }
    for (const RecordedChange& c : hive.unjournaled)
        AppendChangeRecord(out, c);
    bool ok = WriteAll(fd, reinterpret_cast<const char*>(out.data()), out.size());
    if (!ok)
    {
        error = errno != 0 ? errno : ENOSPC;
        if (ftruncate(fd, size) != 0) // no torn record is left behind
        {
        }
    }
    else
    {
        hive.journalDevice = st.st_dev;
        hive.journalInode = st.st_ino;
        hive.journalConsumed = size + static_cast<off_t>(out.size());
    }
    close(fd);
    Unlock(lockFd);
    return ok ? kAppended : kAppendFailed;
}


// Gets the changes the journal does not hold yet into it. A failure keeps them in memory (the next
// change and the next frame try again) and is logged once until an append succeeds.
void JournalPending(Hive& hive)
{
    if (hive.unjournaled.empty() || hive.filePath.empty())
        return;
    RegisterExitFlush();
    int error = 0;
    AppendOutcome outcome = AppendToJournal(hive, error);
    if (outcome == kAppendReadAnew)
    {
        LoadUserHive(hive);
        outcome = AppendToJournal(hive, error);
        if (outcome == kAppendReadAnew)
        {
            outcome = kAppendFailed;
            error = EAGAIN;
        }
    }
    if (outcome == kAppended)
    {
        hive.unjournaled.clear();
        hive.appendFailureLogged = false;
        if (hive.dirtySince == 0)
            hive.dirtySince = MonotonicSeconds();
        return;
    }
    if (!hive.appendFailureLogged)
        ErrorString(Format("Registry file '%s': changes could not be written to '%s' (%s); they are kept in memory and "
                           "written with the next change",
                           hive.filePath.c_str(), JournalPath(hive.filePath).c_str(), std::strerror(error)));
    hive.appendFailureLogged = true;
}

// Brings the user hive up to date with its files (other processes append and fold). A new folder
// (the configuration folder changed) starts a new hive; the old one's changes are in its journal.
void RefreshUserHive(Hive& hive)
{
    QorvaStr folder = UserHiveFolder();
    QorvaStr path = folder.empty() ? QorvaStr() : folder + "/HKEY_CURRENT_USER.reg";
    if (path != hive.filePath)
    {
        JournalPending(hive);
        hive.filePath = path;
        hive.root = RegKey();
        hive.signature = FileSignature();
        hive.unreadable = false;
        hive.unreadableLogged = false;
        hive.loaded = false;
        hive.journalDevice = 0;
        hive.journalInode = 0;
        hive.journalConsumed = 0;
        hive.unjournaled.clear();
        hive.appendFailureLogged = false;
        hive.dirtySince = 0;
    }
    if (path.empty())
        return;
    struct stat st;
    FileSignature now;
    bool lookFailed = false;
    if (stat(path.c_str(), &st) == 0)
        now = SignatureOf(st);
    else
        lookFailed = errno != ENOENT;
    if (!hive.loaded || now != hive.signature || (lookFailed && !hive.unreadable))
    {
        LoadUserHive(hive);
        return;
    }
    if (!CatchUpJournal(hive, false))
        LoadUserHive(hive);
}

// Brings the hive up to date for reading.
Hive& ReadHive(int index)
{
    Hive& hive = GetHive(index);
    if (index == kCurrentUser)
        RefreshUserHive(hive);
    return hive;
}

// Applies a change to a hive. A change of the user hive is in its journal when this returns.
LSTATUS ChangeHive(int index, const RecordedChange& change, bool* created = nullptr)
{
    Hive& hive = GetHive(index);
    if (index != kCurrentUser)
        return ApplyChange(hive.root, change, created).status;
    RefreshUserHive(hive);
    ChangeResult result = ApplyChange(hive.root, change, created);
    if (result.changed && !hive.filePath.empty())
    {
        hive.unjournaled.push_back(change);
        JournalPending(hive);
    }
    return result.status;
}

// --- the fold -------------------------------------------------------------------------------------

// Takes the registry lock, waiting at most `seconds` (a thread stuck while holding it must not stop
// the fold, which then leaves the in-memory hive to read the files anew).
bool TryLockRegistry(double seconds)
{
    const double deadline = MonotonicSeconds() + seconds;
    while (!gRegistryLock.try_lock())
    {
        if (MonotonicSeconds() >= deadline)
            return false;
        usleep(100);
    }
    return true;
}

void SyncFolder(const QorvaStr& folder)
{
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        fsync(dirFd);
        close(dirFd);
    }
}

// Folds the journal into the store of `path`: reads both, writes the store whole (temporary file,
// sync, rename) and starts the journal anew with what came after. Runs on any thread, without
// holding the registry lock. ERROR_BADDB when the store exists and cannot be read (it is left as
// it is), ERROR_CANTWRITE (with the reason) when it cannot be written.
LSTATUS FoldUserHive(const QorvaStr& path, QorvaStr& failure)
{
    const QorvaStr folder = FolderOf(path);
    MakeFolders(folder);
    int foldFd = LockFile(FoldLockPath(path), LOCK_EX, 10.0);
    if (foldFd < 0)
    {
        failure = std::strerror(errno);
        return ERROR_CANTWRITE;
    }
    // Only a fold changes the store or replaces the journal, so both stay as read until this one does.
    QorvaStr text, reason;
    FileSignature base;
    ReadOutcome outcome = ReadStore(path, text, base, reason);
    if (outcome == kReadFailed)
    {
        Unlock(foldFd);
        failure = reason;
        return ERROR_BADDB;
    }
    RegKey root;
    if (outcome == kReadDone)
    {
        Parser parser{path.c_str()};
        parser.quiet = true;
        parser.Parse(text, kHiveNames[kCurrentUser], root);
    }
    const QorvaStr journalPath = JournalPath(path);
    Bytes journal;
    struct stat journalStat;
    {
        int lockFd = LockFile(JournalLockPath(path), LOCK_SH, 2.0);
        if (lockFd < 0)
        {
            failure = std::strerror(errno);
            Unlock(foldFd);
            return ERROR_CANTWRITE;
        }
        const bool read = ReadJournalFrom(journalPath, 0, journal, journalStat);
        Unlock(lockFd);
        if (!read || !HasJournalMagic(journal))
        {
            Unlock(foldFd);
            return ERROR_SUCCESS; // nothing to fold
        }
    }
    const size_t start = ReplayStart(journal, base);
    int records = 0;
    const size_t covered = ScanJournal(journal, start, 0, [&](const RecordedChange& c) {
        ApplyChange(root, c);
        records++;
    }, IgnoreMarker);
    if (covered <= static_cast<size_t>(kJournalHeaderSize))
    {
        Unlock(foldFd);
        return ERROR_SUCCESS;
    }

    FileSignature written = base;
    const QorvaStr temporary = path + ".tmp";
    if (records > 0)
    {
        QorvaStr out = QorvaStr(kHiveHeader) + "\n";
        AppendKey(out, kHiveNames[kCurrentUser], root);
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool ok = fd >= 0 && WriteAll(fd, out.data(), out.size()) && fsync(fd) == 0;
        struct stat st;
        ok = ok && fstat(fd, &st) == 0;
        if (ok)
            written = SignatureOf(st);
        if (fd >= 0)
            ok = close(fd) == 0 && ok;
        if (!ok)
        {
            failure = std::strerror(errno);
            unlink(temporary.c_str());
            Unlock(foldFd);
            return ERROR_CANTWRITE;
        }
    }

    // Step one: the marker, then the new store. The in-memory hive keeps its tree when it was read
    // from the store this fold started with (it then holds everything the new store holds).
    {
        // The registry lock first, as every other thread takes the two.
        const bool locked = TryLockRegistry(0.5);
        int lockFd = LockFile(JournalLockPath(path), LOCK_EX, 5.0);
        if (lockFd < 0)
        {
            failure = std::strerror(errno);
            if (locked)
                gRegistryLock.unlock();
            unlink(temporary.c_str());
            Unlock(foldFd);
            return ERROR_CANTWRITE;
        }
        Hive* hive = locked ? gHives[kCurrentUser] : nullptr;
        const bool adopt = hive != nullptr && hive->filePath == path && hive->loaded && !hive->unreadable &&
                           (hive->signature.SameContent(base) || (!hive->signature.valid && !base.valid));
        if (records > 0)
        {
            Bytes marker;
            AppendMarkerRecord(marker, written, static_cast<off_t>(covered));
            int fd = open(journalPath.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
            // A torn record at the end (a writer that ended mid-append) would hide the marker: cut it off.
            Bytes tail;
            struct stat tailStat;
            if (fd >= 0 && ReadJournalFrom(journalPath, static_cast<off_t>(covered), tail, tailStat))
            {
                const size_t whole = ScanJournal(tail, 0, 0, IgnoreChange, IgnoreMarker);
                if (whole < tail.size() && ftruncate(fd, static_cast<off_t>(covered + whole)) != 0)
                {
                }
            }
            bool ok = fd >= 0 && WriteAll(fd, reinterpret_cast<const char*>(marker.data()), marker.size());
            if (fd >= 0)
                close(fd);
            ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
            if (!ok)
            {
                failure = std::strerror(errno);
                unlink(temporary.c_str());
                if (locked)
                    gRegistryLock.unlock();
                Unlock(lockFd);
                Unlock(foldFd);
                return ERROR_CANTWRITE;
            }
        }
        if (adopt)
        {
            struct stat st;
            if (CatchUpJournal(*hive, true) && stat(path.c_str(), &st) == 0)
                hive->signature = SignatureOf(st);
        }
        if (locked)
            gRegistryLock.unlock();
        Unlock(lockFd);
    }
    // The store is durable before the journal loses what it holds.
    SyncFolder(folder);

    // Step two: the journal starts anew with the records that came after the folded ones.
    {
        const bool locked = TryLockRegistry(0.5);
        int lockFd = LockFile(JournalLockPath(path), LOCK_EX, 5.0);
        if (lockFd < 0)
        {
            if (locked)
                gRegistryLock.unlock();
            Unlock(foldFd);
            return ERROR_SUCCESS; // the marker keeps the journal right until the next fold
        }
        Bytes now;
        struct stat st;
        // Only what came after the folded records is read: appenders only append, and only a fold
        // (this one, holding the fold lock) replaces the journal.
        if (ReadJournalFrom(journalPath, static_cast<off_t>(covered), now, st) && st.st_ino == journalStat.st_ino &&
            st.st_dev == journalStat.st_dev && st.st_size >= static_cast<off_t>(covered))
        {
            Bytes fresh(kJournalMagic, kJournalMagic + kJournalHeaderSize);
            ScanJournal(now, 0, static_cast<off_t>(covered), [&](const RecordedChange& c) { AppendChangeRecord(fresh, c); }, IgnoreMarker);
            const QorvaStr journalTemporary = journalPath + ".tmp";
            int fd = open(journalTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            bool ok = fd >= 0 && WriteAll(fd, reinterpret_cast<const char*>(fresh.data()), fresh.size());
            struct stat freshStat;
            ok = ok && fstat(fd, &freshStat) == 0;
            if (fd >= 0)
                ok = close(fd) == 0 && ok;
            Hive* hive = locked ? gHives[kCurrentUser] : nullptr;
            const bool follow = hive != nullptr && hive->filePath == path && hive->loaded && hive->journalInode == st.st_ino &&
                                hive->journalDevice == st.st_dev && CatchUpJournal(*hive, true) &&
                                hive->journalConsumed == st.st_size;
            if (ok && rename(journalTemporary.c_str(), journalPath.c_str()) == 0)
            {
                if (follow)
                {
                    hive->journalDevice = freshStat.st_dev;
                    hive->journalInode = freshStat.st_ino;
                    hive->journalConsumed = static_cast<off_t>(fresh.size());
                }
            }
            else
                unlink(journalTemporary.c_str());
        }
        if (locked)
            gRegistryLock.unlock();
        Unlock(lockFd);
    }
    Unlock(foldFd);
    return ERROR_SUCCESS;
}

// --- the background fold --------------------------------------------------------------------------

// The thread that folds the journal while the game runs, so that the whole store's write and sync
// never happen in a frame. A failed fold waits longer before the next (doubling, up to a minute).
struct FoldWorker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::thread* thread = nullptr;
    bool requested = false;
    bool stop = false;
    bool busy = false;
    bool exited = false;
    QorvaStr path;
    double interval = kRegistryFlushIntervalSeconds;
    double retryAt = 0;
    double backoff = 0;
    bool failureLogged = false;
};
FoldWorker* gWorker = nullptr;
constexpr double kMaxFoldBackoffSeconds = 60.0;

void LogFoldFailure(const QorvaStr& path, const QorvaStr& reason, bool& logged)
{
    if (!logged)
        ErrorString(Format("Registry file '%s' could not be written: %s", path.c_str(), reason.c_str()));
    logged = true;
}

void RunFoldWorker(FoldWorker* w)
{
    // The process's termination signals are the main thread's to take.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE})
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::unique_lock<std::mutex> lock(w->mutex);
    for (;;)
    {
        w->wake.wait(lock, [w] { return w->requested || w->stop; });
        if (w->stop)
            break;
        w->requested = false;
        w->busy = true;
        const QorvaStr path = w->path;
        lock.unlock();
        QorvaStr failure;
        const LSTATUS status = FoldUserHive(path, failure);
        lock.lock();
        w->busy = false;
        if (status == ERROR_SUCCESS)
        {
            w->backoff = 0;
            w->retryAt = 0;
            w->failureLogged = false;
        }
        else
        {
            w->backoff = w->backoff == 0 ? std::max(w->interval, 0.25) : std::min(w->backoff * 2, kMaxFoldBackoffSeconds);
            w->retryAt = MonotonicSeconds() + w->backoff;
            if (status == ERROR_CANTWRITE)
                LogFoldFailure(path, failure, w->failureLogged);
        }
        w->done.notify_all();
    }
    w->exited = true;
    w->done.notify_all();
}

void RegistryPrepareFork() { gRegistryLock.lock(); }
void RegistryAfterForkInParent() { gRegistryLock.unlock(); }
void RegistryAfterForkInChild()
{
    // The lock was taken by the parent's thread, whose id this process does not have: a fresh one.
    new (&gRegistryLock) std::recursive_mutex();
    gWorker = nullptr; // the parent's thread does not run here; a new one starts when needed
}

// Asks the worker for a fold unless one is running or the last failure's wait is not over.
void RequestFold(const QorvaStr& path, double now)
{
    if (gWorker == nullptr)
    {
        static bool forkHandlersInstalled = false;
        if (!forkHandlersInstalled)
        {
            forkHandlersInstalled = true;
            pthread_atfork(RegistryPrepareFork, RegistryAfterForkInParent, RegistryAfterForkInChild);
        }
        gWorker = new FoldWorker();
    }
    FoldWorker* w = gWorker;
    std::lock_guard<std::mutex> lock(w->mutex);
    if (w->stop || w->busy || w->requested || now < w->retryAt)
        return;
    if (w->thread == nullptr)
        w->thread = new std::thread(StartEngineThread("QorvaRegistry", [w] { RunFoldWorker(w); }));
    w->requested = true;
    w->path = path;
    w->interval = gFlushInterval;
    w->wake.notify_one();
}

// Ends the worker, waiting at most `seconds` for a fold it is in; answers whether it ended.
bool StopFoldWorker(double seconds)
{
    FoldWorker* w = gWorker;
    if (w == nullptr)
        return true;
    std::unique_lock<std::mutex> lock(w->mutex);
    if (w->thread == nullptr)
        return true;
    w->stop = true;
    w->wake.notify_all();
    const bool ended = w->done.wait_for(lock, std::chrono::duration<double>(seconds), [w] { return w->exited; });
    std::thread* thread = w->thread;
    w->thread = nullptr;
    lock.unlock();
    if (ended)
    {
        thread->join();
        delete thread;
    }
    else
        thread->detach(); // left to the process's end; the fold below waits for its file lock
    return ended;
}

// Journals what is left and folds the user hive on the calling thread; the registry lock must not
// be held. ERROR_CANTWRITE also when changes could not be journaled.
LSTATUS FoldNow(double registryWaitSeconds)
{
    if (!TryLockRegistry(registryWaitSeconds))
        return ERROR_CANTWRITE;
    Hive* hive = gHives[kCurrentUser];
    // The store of the configuration folder as it is now (the hive follows it at its next use).
    const QorvaStr path = PlatformRegistryUserHivePath();
    bool unjournaled = false;
    if (hive != nullptr)
    {
        JournalPending(*hive);
        unjournaled = hive->filePath == path && !hive->unjournaled.empty();
    }
    gRegistryLock.unlock();
    if (path.empty())
        return ERROR_SUCCESS;
    QorvaStr failure;
    LSTATUS status = FoldUserHive(path, failure);
    static bool failureLogged = false;
    if (status == ERROR_CANTWRITE)
        LogFoldFailure(path, failure, failureLogged);
    else if (status == ERROR_SUCCESS)
        failureLogged = false;
    if (status == ERROR_SUCCESS && unjournaled)
        status = ERROR_CANTWRITE;
    return status;
}

void FlushAtExit()
{
    // A thread stuck while holding the registry (a hung main thread at a forced exit) must not keep
    // the process from ending: every wait here is bounded.
    StopFoldWorker(5.0);
    FoldNow(2.0);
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
    {
        std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
        int hive;
        KeyPath path;
        REGSAM access;
        if (!ResolveBase(key, hive, path, access))
            return ERROR_INVALID_HANDLE;
        if (hive != kCurrentUser)
            return ERROR_SUCCESS;
    }
    // The whole store's write happens outside the registry lock: other threads keep using the
    // registry meanwhile. A caller that holds the lock itself still gets its fold.
    return FoldNow(10.0);
}

void PlatformRegistryFlushIfDue()
{
    std::unique_lock<std::recursive_mutex> guard(gRegistryLock, std::try_to_lock);
    if (!guard.owns_lock())
        return; // another thread is at the registry now; the next frame asks again
    Hive* hive = gHives[kCurrentUser];
    if (hive == nullptr || hive->filePath.empty())
        return;
    if (!hive->unjournaled.empty())
        JournalPending(*hive);
    if (hive->journalConsumed <= kJournalHeaderSize)
    {
        hive->dirtySince = 0;
        return;
    }
    const double now = MonotonicSeconds();
    if (hive->dirtySince == 0)
        hive->dirtySince = now;
    if (now - hive->dirtySince < gFlushInterval)
        return;
    RequestFold(hive->filePath, now);
    hive->dirtySince = now;
}

void PlatformRegistryFlushUnlessBusy()
{
    {
        std::unique_lock<std::recursive_mutex> guard(gRegistryLock, std::try_to_lock);
        if (!guard.owns_lock() || gHives[kCurrentUser] == nullptr)
            return;
    }
    FoldNow(0.0);
}

void PlatformRegistrySetFlushInterval(double seconds)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    gFlushInterval = seconds;
}

bool PlatformRegistryWaitForBackgroundFlush(double seconds)
{
    FoldWorker* w = gWorker;
    if (w == nullptr)
        return true;
    std::unique_lock<std::mutex> lock(w->mutex);
    return w->done.wait_for(lock, std::chrono::duration<double>(seconds), [w] { return !w->busy && !w->requested; });
}

void PlatformRegistrySetReadFaultForTests(int openError, bool readShort)
{
    gReadFaultError.store(openError);
    gReadFaultShort.store(readShort);
}

QorvaStr PlatformRegistryUserHivePath()
{
    QorvaStr folder = UserHiveFolder();
    return folder.empty() ? folder : folder + "/HKEY_CURRENT_USER.reg";
}
