/*
 * Keeps a game's preferences as registry values under HKEY_CURRENT_USER, in a key named by the
 * company and product of the player settings. An operation on a single preference opens that key
 * through PlayerPrefsKey, works on a value named by the preference plus a hash of it, and closes
 * the key on return. Reads and deletions also consider the bare preference name, while writes use
 * the hashed one. Save and SaveAtQuit flush the registry and, when that fails, report the changes
 * still held in memory. InstallPlayerPrefsStore hands the same operations to PlayerPrefsStore as a
 * function table.
 */
#include "WindowsPlayer/PlayerPrefs.h"

#include "WindowsPlayer/ProcessIntegrity.h"
#include "WindowsPlayer/TextConversion.h"

#include "Renderers/PlayerPrefsStore.h"

#include "GameManagers/PlayerSettings.h"
#include "Platform/Windows/Registry.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace
{
// The product key's path of the last preference opened: the quit names values by it after the
// player settings are gone.
QorvaStr gOpenedKeyPath;

// An open product key; closed when the operation ends.
struct PlayerPrefsKey
{
    HKEY key = nullptr;
    // Stays true on the early returns below, so callers test this rather than key, and the
    // destructor closes nothing that was not opened.
    bool failed = true;

    explicit PlayerPrefsKey(bool write)
    {
        QorvaStr path = PlayerPrefsKeyPath();
        if (path.empty())
            return;
        // Remembered before the open is tried, so the path is known even when the open fails.
        if (path != gOpenedKeyPath)
            gOpenedKeyPath = path;
        QorvaWideStr widePath;
        ConvertUTF8ToWide(path.c_str(), static_cast<int>(path.size()), widePath);
        if (widePath.empty())
            return;
        // Writing creates a missing key. Reading opens an existing one, so asking for a preference
        // leaves no empty key behind and a product without a key reads as defaults.
        LSTATUS status = write ? RegCreateKeyW(HKEY_CURRENT_USER, widePath.c_str(), &key)
                               : RegOpenKeyExW(HKEY_CURRENT_USER, widePath.c_str(), 0, KEY_READ, &key);
        failed = status != ERROR_SUCCESS;
    }
    ~PlayerPrefsKey()
    {
        if (!failed)
            RegCloseKey(key);
    }
    // A copy would close the same handle a second time.
    PlayerPrefsKey(const PlayerPrefsKey&) = delete;
    PlayerPrefsKey& operator=(const PlayerPrefsKey&) = delete;
};

// Queries the hashed name, else the bare key, into the buffer; true with the type and size found.
bool QueryExactSize(HKEY key, const QorvaStr& name, void* buffer, DWORD expectedSize)
{
    DWORD type = 0, size = expectedSize;
    LSTATUS status = RegQueryValueExA(key, PlayerPrefsValueName(name).c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &size);
    if (status != ERROR_SUCCESS)
    {
        // The failed query may have changed size, for instance to the 8 bytes of a float where an
        // int expects 4, so it is set again before the bare name is tried.
        size = expectedSize;
        status = RegQueryValueExA(key, name.c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &size);
    }
    // Ints and floats are both written as REG_DWORD, so the size tells them apart: 4 bytes for an
    // int, 8 for a float. GetFloat on a stored int finds 4 instead of 8 and gives the default.
    return status == ERROR_SUCCESS && (type == REG_BINARY || type == REG_DWORD) && size == expectedSize;
}

// A value under the bare name is left in place; reads try it second.
bool WriteValue(const QorvaStr& key, DWORD type, const void* data, DWORD size)
{
    PlayerPrefsKey prefs(true);
    if (prefs.failed)
        return false;
    return RegSetValueExA(prefs.key, PlayerPrefsValueName(key).c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

// A low-integrity process may not write to the usual Software key, but Windows lets it write below
// AppDataLow. The same game therefore sees separate preferences at the two integrity levels.
QorvaStr CompanyKeyPath(const PlayerSettings& settings)
{
    return QorvaStr(IsLowIntegrityProcess() ? "Software\\AppDataLow\\Software\\" : "Software\\") + settings.companyName;
}
} // namespace

// Multiplies by 33 and xors in the next byte, wrapping at 32 bits. For "a": 5381 * 33 = 177573,
// xor 97 gives 177604. The result is part of the stored value names, so a different hash would no
// longer find saved preferences.
uint32_t PlayerPrefsKeyHash(const char* key)
{
    uint32_t hash = 5381;
    // The byte is sign-extended: 0xE9 enters as 0xFFFFFFE9 and flips the upper bits too. An
    // unsigned char here would rename the values of non-ASCII keys.
    for (const char* p = key; *p != 0; ++p)
        hash = (hash * 33) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return hash;
}

// "a" becomes "a_h177604". Registry value names ignore case, so the hash is what keeps "Score" and
// "score" apart.
QorvaStr PlayerPrefsValueName(const QorvaStr& key)
{
    return key + Format("_h%u", PlayerPrefsKeyHash(key.c_str()));
}

// Company C and product P give Software\C\P; without a product name the company key itself is
// used. The path is empty when there are no player settings, which PlayerPrefsKey takes as a
// failure.
QorvaStr PlayerPrefsKeyPath()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return QorvaStr();
    QorvaStr path = CompanyKeyPath(*settings);
    if (!settings->productName.empty())
        path += "\\" + settings->productName;
    return path;
}

bool PlayerPrefs::SetInt(const QorvaStr& key, int value)
{
    int32_t stored = value;
    return WriteValue(key, REG_DWORD, &stored, sizeof(stored));
}

bool PlayerPrefs::SetFloat(const QorvaStr& key, float value)
{
    // Every float fits a double exactly, so the cast back in TryGetFloat restores the same value.
    double stored = value;
    return WriteValue(key, REG_DWORD, &stored, sizeof(stored));
}

// The terminating zero is stored too, so an empty string takes 1 byte and GetString can tell it
// from a value without data.
bool PlayerPrefs::SetString(const QorvaStr& key, const QorvaStr& value)
{
    return WriteValue(key, REG_BINARY, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

bool PlayerPrefs::TryGetInt(const QorvaStr& key, int defaultValue, int& value)
{
    // Set before anything can fail, so the caller has the default whenever false is returned.
    value = defaultValue;
    PlayerPrefsKey prefs(false);
    int32_t stored = 0;
    if (prefs.failed || !QueryExactSize(prefs.key, key, &stored, sizeof(stored)))
        return false;
    value = stored;
    return true;
}

bool PlayerPrefs::TryGetFloat(const QorvaStr& key, float defaultValue, float& value)
{
    value = defaultValue;
    PlayerPrefsKey prefs(false);
    double stored = 0;
    if (prefs.failed || !QueryExactSize(prefs.key, key, &stored, sizeof(stored)))
        return false;
    value = static_cast<float>(stored);
    return true;
}

int PlayerPrefs::GetInt(const QorvaStr& key, int defaultValue)
{
    // Needs no initial value: TryGetInt assigns it on every path, and its result can be ignored.
    int value;
    TryGetInt(key, defaultValue, value);
    return value;
}

float PlayerPrefs::GetFloat(const QorvaStr& key, float defaultValue)
{
    float value;
    TryGetFloat(key, defaultValue, value);
    return value;
}

QorvaStr PlayerPrefs::GetString(const QorvaStr& key, const QorvaStr& defaultValue)
{
    PlayerPrefsKey prefs(false);
    if (prefs.failed)
        return defaultValue;
    const QorvaStr hashed = PlayerPrefsValueName(key);
    DWORD type = 0, size = 0;
    // Asks for the size alone, under the hashed name first and then the bare one.
    if (RegQueryValueExA(prefs.key, hashed.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS &&
        RegQueryValueExA(prefs.key, key.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return defaultValue;
    if (size == 0)
        return defaultValue;
    // One zeroed byte beyond the data ends the string even when the stored value has no
    // terminator.
    std::vector<char, stl_allocator<char, kMemTempAlloc>> buffer(size + 1, 0);
    DWORD readSize = size;
    LSTATUS status = RegQueryValueExA(prefs.key, hashed.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &readSize);
    if (status != ERROR_SUCCESS)
    {
        // The failed read may have changed readSize, so the buffer's capacity is given again.
        readSize = size;
        status = RegQueryValueExA(prefs.key, key.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &readSize);
    }
    if (status != ERROR_SUCCESS)
        return defaultValue;
    if (type == REG_BINARY)
        return QorvaStr(buffer.data());
    // The ANSI query returns REG_SZ text in the system code page, not UTF-8. The two agree for
    // ASCII, so text with a byte of 0x80 or above is refused instead of being returned garbled.
    if (type == REG_SZ)
    {
        for (DWORD i = 0; i < readSize; i++)
            if (static_cast<unsigned char>(buffer[i]) >= 0x80)
                return defaultValue;
        return QorvaStr(buffer.data());
    }
    return defaultValue;
}

bool PlayerPrefs::HasKey(const QorvaStr& key)
{
    PlayerPrefsKey prefs(false);
    if (prefs.failed)
        return false;
    // The type is not checked, so a key can exist while a getter of another type still returns its
    // default.
    DWORD size = 0;
    return RegQueryValueExA(prefs.key, PlayerPrefsValueName(key).c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS ||
           RegQueryValueExA(prefs.key, key.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

void PlayerPrefs::DeleteKey(const QorvaStr& key)
{
    PlayerPrefsKey prefs(true);
    if (prefs.failed)
        return;
    // Both names go; a bare value left behind would be found by the next read.
    RegDeleteValueA(prefs.key, PlayerPrefsValueName(key).c_str());
    RegDeleteValueA(prefs.key, key.c_str());
}

void PlayerPrefs::DeleteAll()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    // Without a product name the preferences sit directly in the company key, which may hold other
    // products as well.
    if (settings->companyName.empty() || settings->productName.empty())
    {
        ErrorString("PlayerPrefs.DeleteAll: the company or product name is empty; nothing was deleted.");
        return;
    }
    QorvaWideStr companyPath, product;
    const QorvaStr company = CompanyKeyPath(*settings);
    ConvertUTF8ToWide(company.c_str(), static_cast<int>(company.size()), companyPath);
    ConvertUTF8ToWide(settings->productName.c_str(), static_cast<int>(settings->productName.size()), product);
    if (companyPath.empty() || product.empty())
    {
        ErrorString("Failed to convert keyname to UTF16 and couldn't delete it.");
        return;
    }
    HKEY companyKey;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, companyPath.c_str(), 0, KEY_DELETE | KEY_READ, &companyKey) != ERROR_SUCCESS)
        return;
    // Removes the product key with its values and subkeys, through the parent opened above.
    SHDeleteKeyW(companyKey, product.c_str());
    RegCloseKey(companyKey);
}

namespace
{
// Registry key paths ignore case, so a change may carry the path in another spelling. Only ASCII
// letters are sure to be folded; other UTF-8 bytes depend on the C locale.
bool SamePathIgnoringCase(const QorvaStr& a, const QorvaStr& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The changes the registry holds in memory only, named as the game knows them: a preference by its
// key in quotes, anything else by its registry path, a deletion as one. The keys a value's set made
// go with it unnamed. At most kListed are named.
struct UnwrittenValues
{
    size_t count = 0;
    int error = 0;
    QorvaStr names;
};

UnwrittenValues ListUnwrittenValues()
{
    constexpr size_t kListed = 20;
    UnwrittenValues result;
    RegistryUnwrittenChanges changes;
    result.error = PlatformRegistryUnwrittenChanges(&changes);
    QorvaStr product = PlayerPrefsKeyPath();
    // At quit the player settings may be gone; the last opened path stands in for them.
    if (product.empty())
        product = gOpenedKeyPath;
    for (const RegistryUnwrittenChange& c : changes)
    {
        if (c.kind == RegistryUnwrittenChange::kCreateKey)
            continue;
        QorvaStr name;
        if (c.kind == RegistryUnwrittenChange::kDeleteKey)
            name = "the deletion of " + c.keyPath;
        else if (!product.empty() && SamePathIgnoringCase(c.keyPath, product))
        {
            // "key_h<hash>" is the preference "key".
            name = c.valueName;
            // The last "_h" is taken, as the key may contain one itself. The hash is then
            // recomputed as proof: "my_hat" is no hashed form of "my", so it keeps its full name.
            const size_t suffix = name.rfind("_h");
            if (suffix != QorvaStr::npos && PlayerPrefsValueName(name.substr(0, suffix)) == name)
                name = name.substr(0, suffix);
            name = "\"" + name + "\"";
        }
        else
            name = c.keyPath + "\\" + c.valueName;
        if (c.kind == RegistryUnwrittenChange::kDeleteValue)
            name = "the deletion of " + name;
        if (result.count < kListed)
            result.names += (result.count == 0 ? "" : ", ") + name;
        // Counts past kListed as well: 23 changes give 20 names and " and 3 more".
        result.count++;
    }
    if (result.count > kListed)
        result.names += Format(" and %d more", static_cast<int>(result.count - kListed));
    return result;
}
} // namespace

// Every change is in the registry's journal when its call returns; Save writes the whole store now
// (synced), which a background thread otherwise does within the registry's flush interval. A game
// that saves every frame is told once, until a save succeeds again.
void PlayerPrefs::Save()
{
    static bool failureLogged = false;
    if (RegFlushKey(HKEY_CURRENT_USER) == ERROR_SUCCESS)
    {
        failureLogged = false;
        return;
    }
    if (failureLogged)
        return;
    failureLogged = true;
    const UnwrittenValues unwritten = ListUnwrittenValues();
    // Created keys are not counted, so zero means that no value or deletion is waiting in memory.
    if (unwritten.count == 0)
        ErrorString("PlayerPrefs.Save: the preferences could not be written to their file; every value is kept in its journal, "
                    "which the next save and the next start read.");
    else
        ErrorString(Format("PlayerPrefs.Save: the preferences could not be written: %d value%s could not be written to the journal "
                           "(%s): %s; they wait in memory, are written as soon as there is room, and are lost if the player ends first.",
                           static_cast<int>(unwritten.count), unwritten.count == 1 ? "" : "s", std::strerror(unwritten.error),
                           unwritten.names.c_str()));
}

// Unlike Save, it reports whatever an earlier failure has logged, since changes held in memory end
// with the process.
void PlayerPrefs::SaveAtQuit()
{
    if (RegFlushKey(HKEY_CURRENT_USER) == ERROR_SUCCESS)
        return;
    const UnwrittenValues unwritten = ListUnwrittenValues();
    if (unwritten.count == 0)
        WarningString("PlayerPrefs: the preferences file could not be written as the player quits; every value is in its journal, "
                      "which the next start reads.");
    else
        ErrorString(Format("PlayerPrefs: %d preference value%s could not be written as the player quits (%s) and %s lost: %s.",
                           static_cast<int>(unwritten.count), unwritten.count == 1 ? "" : "s", std::strerror(unwritten.error),
                           unwritten.count == 1 ? "is" : "are", unwritten.names.c_str()));
}

namespace
{
bool PrefsStoreInt(const QorvaStr& key, int value) { return PlayerPrefs::SetInt(key, value); }
bool PrefsStoreFloat(const QorvaStr& key, float value) { return PlayerPrefs::SetFloat(key, value); }
bool PrefsStoreString(const QorvaStr& key, const QorvaStr& value) { return PlayerPrefs::SetString(key, value); }
int PrefsReadInt(const QorvaStr& key, int defaultValue) { return PlayerPrefs::GetInt(key, defaultValue); }
float PrefsReadFloat(const QorvaStr& key, float defaultValue) { return PlayerPrefs::GetFloat(key, defaultValue); }
QorvaStr PrefsReadString(const QorvaStr& key, const QorvaStr& defaultValue) { return PlayerPrefs::GetString(key, defaultValue); }

// Filled by position, so the order must match the members of PlayerPrefsStore::Functions.
const PlayerPrefsStore::Functions kRegistryStore = {PrefsStoreInt,   PrefsStoreFloat,          PrefsStoreString,
                                                    PrefsReadInt,    PrefsReadFloat,           PrefsReadString,
                                                    PlayerPrefs::HasKey, PlayerPrefs::DeleteKey, PlayerPrefs::DeleteAll,
                                                    PlayerPrefs::Save};
}  // namespace

// The table is passed by address and has static storage, so the pointer stays valid until the
// process ends.
void InstallPlayerPrefsStore() { PlayerPrefsStore::Install(&kRegistryStore); }
