/*
 * Answers small system queries from a fixed language table, a constant platform name and the audio
 * module.
 */
#include "GameManagers/Misc/SystemLanguageCode.h"

#include "Objects/Modules/ModuleInterfaces.h"

namespace
{
// Indexed by system-language value.
const char* const kLanguageCodes[] = {
    "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl",  // 0-9
    "en", "et", "fo", "fi", "fr", "de", "el", "he", "hu", "is",  // 10-19
    "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro",  // 20-29
    "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi"}; // 30-39
constexpr int kLanguageCodeCount = static_cast<int>(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]));
// Stops the build if a code is added or dropped, which could shift later languages onto wrong
// codes; value 10 must stay "en".
static_assert(kLanguageCodeCount == 40, "one code per language value 0 to 39");
} // namespace

QorvaStr GetSystemLanguageCode(int language)
{
    if (language < 0 || language >= kLanguageCodeCount)
        return QorvaStr();
    return QorvaStr(kLanguageCodes[language]);
}

QorvaStr GetPlatformName()
{
    return QorvaStr("WindowsPlayer");
}

bool IsAudioSupported()
{
    // The module is optional, and one without output drivers counts as unsupported.
    IAudio* audio = GetIAudio();
    return audio != nullptr && audio->GetNumOutputDrivers() != 0;
}
