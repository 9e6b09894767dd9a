#pragma once
// The player's stored preferences as the engine's floors below the shell reach them: the quality
// level the player chose, and the scripts' PlayerPrefs. The store itself is the shell's (the
// registry under the company's and product's key), installed at the player's start. Without one
// nothing is stored: reads give the default, writes fail, and the rest does nothing.

#include "Foundation/Strings/QorvaString.h"

class PlayerPrefsStore
{
public:
    struct Functions
    {
        bool (*setInt)(const QorvaStr& key, int value);
        bool (*setFloat)(const QorvaStr& key, float value);
        bool (*setString)(const QorvaStr& key, const QorvaStr& value);
        int (*getInt)(const QorvaStr& key, int defaultValue);
        float (*getFloat)(const QorvaStr& key, float defaultValue);
        QorvaStr (*getString)(const QorvaStr& key, const QorvaStr& defaultValue);
        bool (*hasKey)(const QorvaStr& key);
        void (*deleteKey)(const QorvaStr& key);
        void (*deleteAll)();
        // Writes the whole store now (the scripts' PlayerPrefs.Save); null for a store with nothing to write.
        void (*save)();
    };
    // The store's functions (kept by pointer, every entry set); null removes the store.
    static void Install(const Functions* functions);
    static bool IsInstalled();

    static bool SetInt(const QorvaStr& key, int value);
    static bool SetFloat(const QorvaStr& key, float value);
    static bool SetString(const QorvaStr& key, const QorvaStr& value);
    static int GetInt(const QorvaStr& key, int defaultValue = 0);
    static float GetFloat(const QorvaStr& key, float defaultValue = 0.0f);
    static QorvaStr GetString(const QorvaStr& key, const QorvaStr& defaultValue = QorvaStr());
    static bool HasKey(const QorvaStr& key);
    static void DeleteKey(const QorvaStr& key);
    static void DeleteAll();
    static void Save();
};
