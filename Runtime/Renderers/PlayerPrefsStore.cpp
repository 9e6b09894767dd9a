/*
 * Forwards each preference call through one installed table of functions, and while none is
 * installed answers reads with the caller's default, writes and HasKey with false, and the other
 * calls by doing nothing.
 */
#include "Renderers/PlayerPrefsStore.h"

namespace
{
// Kept by address, so the table passed to Install must outlive every later call.
const PlayerPrefsStore::Functions* gStore = nullptr;
}

void PlayerPrefsStore::Install(const Functions* functions) { gStore = functions; }
bool PlayerPrefsStore::IsInstalled() { return gStore != nullptr; }

// The null test comes first, so false means either that no store is installed or that the store
// returned false.
bool PlayerPrefsStore::SetInt(const QorvaStr& key, int value) { return gStore != nullptr && gStore->setInt(key, value); }
bool PlayerPrefsStore::SetFloat(const QorvaStr& key, float value) { return gStore != nullptr && gStore->setFloat(key, value); }
bool PlayerPrefsStore::SetString(const QorvaStr& key, const QorvaStr& value)
{
    return gStore != nullptr && gStore->setString(key, value);
}
int PlayerPrefsStore::GetInt(const QorvaStr& key, int defaultValue)
{
    return gStore != nullptr ? gStore->getInt(key, defaultValue) : defaultValue;
}
float PlayerPrefsStore::GetFloat(const QorvaStr& key, float defaultValue)
{
    return gStore != nullptr ? gStore->getFloat(key, defaultValue) : defaultValue;
}
QorvaStr PlayerPrefsStore::GetString(const QorvaStr& key, const QorvaStr& defaultValue)
{
    return gStore != nullptr ? gStore->getString(key, defaultValue) : defaultValue;
}
bool PlayerPrefsStore::HasKey(const QorvaStr& key) { return gStore != nullptr && gStore->hasKey(key); }
void PlayerPrefsStore::DeleteKey(const QorvaStr& key)
{
    if (gStore != nullptr)
        gStore->deleteKey(key);
}
void PlayerPrefsStore::DeleteAll()
{
    if (gStore != nullptr)
        gStore->deleteAll();
}
void PlayerPrefsStore::Save()
{
    // Only this entry is tested by itself, since a store may leave it null.
    if (gStore != nullptr && gStore->save != nullptr)
        gStore->save();
}
