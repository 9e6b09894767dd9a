#pragma once
// The registry's tree of keys and values, the changes made to it, and the hive's text form (a .reg
// export): the writer, the reader, and the exact size of the text the writer makes for a tree, kept
// up to date change by change so that a store the reader would refuse is never made.

#include "Platform/Windows/Registry.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace registry
{
typedef std::basic_string<WCHAR, std::char_traits<WCHAR>, stl_allocator<WCHAR, kMemUtility>> WStr;
typedef std::vector<BYTE, stl_allocator<BYTE, kMemUtility>> Bytes;
typedef std::vector<WStr, stl_allocator<WStr, kMemUtility>> KeyPath;

constexpr size_t kMaxKeyNameUnits = 255;
constexpr size_t kMaxValueNameUnits = 16383;
constexpr int kMaxKeyDepth = 512;
// The reader refuses a store file larger than this.
constexpr int64_t kMaxHiveFileSize = 64 << 20;
// A change that would make the store's text larger than this is refused; the margin below the
// reader's limit covers what another process on the same store adds meanwhile.
constexpr int64_t kMaxStoreTextSize = kMaxHiveFileSize - (4 << 20);
static_assert(kMaxStoreTextSize > 3 * int64_t(kRegistryMaxValueSize), "a store holds its largest value");
extern const char kHiveHeader[];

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

struct ChangeResult
{
    LSTATUS status;
    bool changed;
};

// --- names ---
WCHAR FoldCase(WCHAR c);
bool NamesEqual(const WStr& a, const WStr& b);
WStr WideFromUtf8(const char* text, size_t length);
QorvaStr Utf8FromWide(const WCHAR* text, size_t length);
WStr WideFromPointer(LPCWSTR text);
// Splits a subkey path at backslashes; empty components are skipped. False for a component that
// is too long or a path that is too deep.
bool SplitPath(const WStr& subKey, KeyPath& out);

// --- the tree ---
RegKey* FindChild(RegKey& key, const WStr& name);
RegKey* FindKey(RegKey& root, const KeyPath& path);
// Creates the missing keys of the path; the path takes the stored names' case. Tells whether a key was made.
RegKey* CreateKeyPath(RegKey& root, KeyPath& path, bool& created);
RegValue* FindValue(RegKey& key, const WStr& name);
void SetValue(RegKey& key, const WStr& name, DWORD type, const BYTE* data, size_t size);
// Applies one change to a tree; tells its status and whether the tree changed.
ChangeResult ApplyChange(RegKey& root, const RecordedChange& c, bool* createdOut = nullptr);

// --- the text form ---
// The key and everything below it as sections named from `path` (the hive's name first).
void AppendKey(QorvaStr& out, const QorvaStr& path, const RegKey& key);
// The whole store file of a hive whose root is `root`.
QorvaStr StoreText(const char* hiveName, const RegKey& root);
// The size in bytes of StoreText, without making it.
int64_t StoreTextSize(const char* hiveName, const RegKey& root);
// How many bytes the change would add to StoreText of `root` (negative: it removes some); 0 for a
// change that would not apply. Costs what the change holds (a key's deletion: what the key holds).
int64_t ChangeTextDelta(const char* hiveName, RegKey& root, const RecordedChange& c);
// ApplyChange that keeps `textSize` (StoreTextSize of the tree) up to date.
ChangeResult ApplyCountedChange(const char* hiveName, RegKey& root, const RecordedChange& c, int64_t& textSize,
                                bool* createdOut = nullptr);

// Reads a store's text into a tree; bad lines are skipped and reported (the first ten).
struct Parser
{
    const char* fileName;
    int lineNumber = 0;
    int errors = 0;
    bool quiet = false; // a second reading of a file already read (and reported) elsewhere

    void Parse(const QorvaStr& text, const char* hiveName, RegKey& root);

private:
    void Error(const char* what);
    bool ParseQuoted(const char*& p, const char* end, WStr& out);
    bool ParseHexBytes(const char* p, const char* end, Bytes& out);
    void ParseValue(const char* p, const char* end, RegKey& key);
};
} // namespace registry
