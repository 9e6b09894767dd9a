#include "Platform/Windows/RegistryHiveText.h"

#include "Platform/Windows/CodePages.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <cstring>

namespace registry
{
const char kHiveHeader[] = "Windows Registry Editor Version 5.00";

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
bool SplitPath(const WStr& subKey, KeyPath& out)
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

RegKey* FindKey(RegKey& root, const KeyPath& path)
{
    RegKey* key = &root;
    for (const WStr& name : path)
        if ((key = FindChild(*key, name)) == nullptr)
            return nullptr;
    return key;
}

// Creates the missing keys of the path; the path takes the stored names' case. Tells whether a key was made.
RegKey* CreateKeyPath(RegKey& root, KeyPath& path, bool& created)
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


// Applies one change to a tree; tells its status and whether the tree changed.
ChangeResult ApplyChange(RegKey& root, const RecordedChange& c, bool* createdOut)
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


// --- the text form --------------------------------------------------------------------------------

static void AppendQuoted(QorvaStr& out, const WCHAR* text, size_t length)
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
static bool IsPlainString(DWORD type, const Bytes& data)
{
    if (type != REG_SZ || data.size() < 2 || (data.size() & 1) != 0)
        return false;
    const size_t units = data.size() / 2;
    for (size_t i = 0; i < units; i++)
    {
        WCHAR c = static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
        if ((c == 0) != (i + 1 == units))
            return false;
    }
    return true;
}

static void AppendValue(QorvaStr& out, const RegValue& v)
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
    if (IsPlainString(v.type, v.data))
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



QorvaStr StoreText(const char* hiveName, const RegKey& root)
{
    QorvaStr out = QorvaStr(kHiveHeader) + "\n";
    AppendKey(out, hiveName, root);
    return out;
}

// --- the text's size ------------------------------------------------------------------------------
// Each function gives the length of what its writer above appends, without appending it.

static bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
static bool IsLowSurrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

static int64_t QuotedSize(const WCHAR* text, size_t length)
{
    int64_t size = 2;
    for (size_t i = 0; i < length; i++)
    {
        const WCHAR c = text[i];
        if (c == u'\\' || c == u'"')
            size += 2;
        else if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(text[i + 1]))
        {
            size += 4;
            i++;
        }
        else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF))
            size += 6;
        else
            size += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    return size;
}

static int64_t ValueTextSize(const WStr& name, DWORD type, const Bytes& data)
{
    int64_t size = (name.empty() ? 1 : QuotedSize(name.data(), name.size())) + 1;
    if (type == REG_DWORD && data.size() == 4)
        return size + 15; // dword:%08x and the line's end
    if (IsPlainString(type, data))
    {
        WStr text;
        text.reserve(data.size() / 2);
        for (size_t i = 0; i + 2 < data.size(); i += 2)
            text += static_cast<WCHAR>(data[i] | (data[i + 1] << 8));
        return size + QuotedSize(text.data(), text.size()) + 1;
    }
    if (type == REG_BINARY)
        size += 4; // hex:
    else
    {
        int digits = 1;
        for (DWORD t = type >> 4; t != 0; t >>= 4)
            digits++;
        size += 6 + digits; // hex(%x):
    }
    const int64_t count = static_cast<int64_t>(data.size());
    return size + (count > 0 ? count * 3 - 1 : 0) + 1;
}

// A key's section and its subkeys', `pathSize` being the length of its section name.
static int64_t KeyTextSize(int64_t pathSize, const RegKey& key)
{
    int64_t size = pathSize + 4; // "\n[" path "]\n"
    for (const RegValue& v : key.values)
        size += ValueTextSize(v.name, v.type, v.data);
    for (const RegKey& sub : key.subkeys)
        size += KeyTextSize(pathSize + 1 + static_cast<int64_t>(Utf8FromWide(sub.name.data(), sub.name.size()).size()), sub);
    return size;
}

int64_t StoreTextSize(const char* hiveName, const RegKey& root)
{
    return static_cast<int64_t>(std::strlen(kHiveHeader)) + 1 + KeyTextSize(static_cast<int64_t>(std::strlen(hiveName)), root);
}

int64_t ChangeTextDelta(const char* hiveName, RegKey& root, const RecordedChange& c)
{
    int64_t pathSize = static_cast<int64_t>(std::strlen(hiveName));
    switch (c.kind)
    {
    case RecordedChange::kCreateKey:
    {
        if (c.baseDepth > 0 && FindKey(root, KeyPath(c.path.begin(), c.path.begin() + static_cast<long>(c.baseDepth))) == nullptr)
            return 0;
        int64_t delta = 0;
        RegKey* key = &root;
        for (const WStr& name : c.path)
        {
            RegKey* child = key != nullptr ? FindChild(*key, name) : nullptr;
            pathSize += 1 + static_cast<int64_t>(Utf8FromWide(child != nullptr ? child->name.data() : name.data(),
                                                              child != nullptr ? child->name.size() : name.size()).size());
            if (child == nullptr)
                delta += pathSize + 4;
            key = child;
        }
        return delta;
    }
    case RecordedChange::kSetValue:
    {
        RegKey* key = FindKey(root, c.path);
        if (key == nullptr)
            return 0;
        const RegValue* old = FindValue(*key, c.name);
        const int64_t added = ValueTextSize(old != nullptr ? old->name : c.name, c.type, c.data);
        return added - (old != nullptr ? ValueTextSize(old->name, old->type, old->data) : 0);
    }
    case RecordedChange::kDeleteValue:
    {
        RegKey* key = FindKey(root, c.path);
        const RegValue* old = key != nullptr ? FindValue(*key, c.name) : nullptr;
        return old != nullptr ? -ValueTextSize(old->name, old->type, old->data) : 0;
    }
    case RecordedChange::kDeleteKey:
    {
        RegKey* key = &root;
        for (const WStr& name : c.path)
        {
            if ((key = FindChild(*key, name)) == nullptr)
                return 0;
            pathSize += 1 + static_cast<int64_t>(Utf8FromWide(key->name.data(), key->name.size()).size());
        }
        if (!c.tree && !key->subkeys.empty())
            return 0;
        return -KeyTextSize(pathSize, *key);
    }
    }
    return 0;
}

ChangeResult ApplyCountedChange(const char* hiveName, RegKey& root, const RecordedChange& c, int64_t& textSize, bool* createdOut)
{
    const int64_t delta = ChangeTextDelta(hiveName, root, c);
    ChangeResult result = ApplyChange(root, c, createdOut);
    if (result.changed)
        textSize += delta;
    return result;
}

void Parser::Error(const char* what)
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
bool Parser::ParseQuoted(const char*& p, const char* end, WStr& out)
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

bool Parser::ParseHexBytes(const char* p, const char* end, Bytes& out)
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

void Parser::ParseValue(const char* p, const char* end, RegKey& key)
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
void Parser::Parse(const QorvaStr& text, const char* hiveName, RegKey& root)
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


} // namespace registry
