/*
 * Keeps preference values in one process-wide set of maps, one map per value type, and hands them
 * out through a table of plain functions. A write first erases the key from the three maps, so a
 * key has one type at a time: after SetInt, GetFloat on that key gives the caller's default.
 * Values outlast a test, so a test that needs an empty store calls Clear().
 */
#pragma once
// A player preference store in memory for tests below the shell: what the player's registry store
// keeps, without the registry. Install() makes it the store; Clear() forgets every value.

#include "Renderers/PlayerPrefsStore.h"

#include <map>
#include <string>

namespace memoryprefs
{
struct Values
{
    std::map<std::string, int> ints;
    std::map<std::string, float> floats;
    std::map<std::string, std::string> strings;
};
inline Values& Stored()
{
    static Values values;
    return values;
}
// Looks up with find, since operator[] would insert the missing key and make HasKey true after a
// mere read.
template <typename T>
T Find(const std::map<std::string, T>& values, const QorvaStr& key, T defaultValue)
{
    auto found = values.find(key.c_str());
    return found != values.end() ? found->second : defaultValue;
}
inline void DeleteKey(const QorvaStr& key)
{
    Stored().ints.erase(key.c_str());
    Stored().floats.erase(key.c_str());
    Stored().strings.erase(key.c_str());
}
inline bool SetInt(const QorvaStr& key, int value)
{
    DeleteKey(key);
    Stored().ints[key.c_str()] = value;
    return true;
}
inline bool SetFloat(const QorvaStr& key, float value)
{
    DeleteKey(key);
    Stored().floats[key.c_str()] = value;
    return true;
}
inline bool SetString(const QorvaStr& key, const QorvaStr& value)
{
    DeleteKey(key);
    Stored().strings[key.c_str()] = value.c_str();
    return true;
}
inline int GetInt(const QorvaStr& key, int defaultValue) { return Find(Stored().ints, key, defaultValue); }
inline float GetFloat(const QorvaStr& key, float defaultValue) { return Find(Stored().floats, key, defaultValue); }
inline QorvaStr GetString(const QorvaStr& key, const QorvaStr& defaultValue)
{
    return QorvaStr(Find(Stored().strings, key, std::string(defaultValue.c_str())).c_str());
}
inline bool HasKey(const QorvaStr& key)
{
    return Stored().ints.count(key.c_str()) + Stored().floats.count(key.c_str()) + Stored().strings.count(key.c_str()) != 0;
}
inline void Clear() { Stored() = Values(); }

// The entries are positional, so their order has to follow the members of Functions.
inline const PlayerPrefsStore::Functions kFunctions = {SetInt, SetFloat, SetString, GetInt, GetFloat,
                                                       GetString, HasKey, DeleteKey, Clear, nullptr};
inline void Install() { PlayerPrefsStore::Install(&kFunctions); }
}  // namespace memoryprefs
