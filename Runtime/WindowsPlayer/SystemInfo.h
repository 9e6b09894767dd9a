#pragma once
// Facts about the machine for scripts, reports and the graphics back ends. Text results are UTF-8.
// The processor count is the foundation's (systeminfo::GetProcessorCount in Jobs/ProcessorCount.h),
// the MD5 digest its ComputeMD5 and the SHA-1 text the asset cache's GenerateHash.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

namespace systeminfo
{
// Total physical memory in MB, rounded up.
int GetPhysicalMemoryMB();
// "~MHz" of the first processor in the machine's registry, 0 when unknown.
int GetProcessorFrequencyMHz();
// The processor's name with blanks tidied, "Unknown" when unknown.
QorvaStr GetProcessorType();
// The system's name, release text and version numbers with " 64bit".
QorvaStr GetOperatingSystem();
// The engine's language code of the user's language (42 for languages it has no code for).
int GetSystemLanguage();
// The computer's name, "." when unknown.
QorvaStr GetDeviceName();
// The machine's model and maker, else the processor and memory.
QorvaStr GetDeviceModel();
// 40 lower-case hexadecimal digits that stay the same across runs on this machine for this user.
QorvaStr GetDeviceUniqueIdentifier();
} // namespace systeminfo

// The system's version as major * 100 + minor * 10; -1 when unknown.
int GetOSVersionNumber();
// The operating-system text: name + " " + release text + " (major.minor.build)" + " 64bit".
QorvaStr FormatOperatingSystem(const char* name, const char* releaseText, unsigned major, unsigned minor, unsigned build);
// The name of a Windows version by platform id and version numbers.
const char* WindowsVersionName(int platformId, int major, int minor);
// The engine's language code for a Windows primary language.
int SystemLanguageFromPrimaryLanguage(int primaryLanguage);
// Leading and trailing white space dropped; each inner run of white space kept as its last character.
QorvaStr TidyWhiteSpace(const QorvaStr& text);
// The hardware serial numbers' text (empty when none can be read); the identifier hashes it.
QorvaStr ReadHardwareSerialText();
// The identifier for a hardware text: its SHA-1, or the SHA-1 of the registry DeviceId when the text is empty.
QorvaStr DeviceUniqueIdentifierFor(const QorvaStr& hardwareText);
// The per-user "DeviceId" GUID text under HKEY_CURRENT_USER\Software\Qorva, created on first use;
// "{00000000-0000-0000-0000-000000000000}" when the registry fails.
QorvaStr GetDeviceUniqueIdentifier();
// The raw MD5 (16 bytes) or SHA-1 (20 bytes) digest; false with out zeroed on failure.
bool ComputeDigest(const void* data, size_t length, uint8_t* out, bool useMD5);
// The sizes of a monitor's adapter in MB by the order of preference: dedicated video memory (plus half
