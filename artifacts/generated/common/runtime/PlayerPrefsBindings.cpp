// Internal calls of QorvaEngine.PlayerPrefs: the player's stored preferences, keys and strings as UTF-8.

#include "BindingSupport.h"

#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingStrings.h"
#include "Renderers/PlayerPrefsStore.h"

namespace
{
}  // namespace

extern "C" {
// The store's own success result goes back as a byte, so a write it refuses is reported to the
// caller and not raised here.
uint8_t PlayerPrefs_TrySetInt(MonoString* key, int32_t value) { return PlayerPrefsStore::SetInt(Utf8Of(key), value) ? 1 : 0; }
uint8_t PlayerPrefs_TrySetFloat(MonoString* key, float value) { return PlayerPrefsStore::SetFloat(Utf8Of(key), value) ? 1 : 0; }
uint8_t PlayerPrefs_TrySetSetString(MonoString* key, MonoString* value) { return PlayerPrefsStore::SetString(Utf8Of(key), Utf8Of(value)) ? 1 : 0; }
// The default goes into the store's lookup, so the result alone cannot tell a missing key from a
// stored value equal to the default; HasKey can.
int32_t PlayerPrefs_GetInt(MonoString* key, int32_t defaultValue) { return PlayerPrefsStore::GetInt(Utf8Of(key), defaultValue); }
float PlayerPrefs_GetFloat(MonoString* key, float defaultValue) { return PlayerPrefsStore::GetFloat(Utf8Of(key), defaultValue); }
MonoString* PlayerPrefs_GetString(MonoString* key, MonoString* defaultValue)
{
    // The default makes the trip through UTF-8 too, so the script gets a new string even when the
    // default is what comes back. The local keeps the bytes alive while the managed string is
    // built from them.
    const QorvaStr value = PlayerPrefsStore::GetString(Utf8Of(key), Utf8Of(defaultValue));
    return scripting_string_new_len(value.c_str(), static_cast<uint32_t>(value.size()));
}
uint8_t PlayerPrefs_HasKey(MonoString* key) { return PlayerPrefsStore::HasKey(Utf8Of(key)) ? 1 : 0; }
void PlayerPrefs_DeleteKey(MonoString* key) { PlayerPrefsStore::DeleteKey(Utf8Of(key)); }
void PlayerPrefs_DeleteAll() { PlayerPrefsStore::DeleteAll(); }
void PlayerPrefs_Save() { PlayerPrefsStore::Save(); }
}
