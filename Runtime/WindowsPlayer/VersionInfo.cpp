/*
 * Reads a file's version resource in the constructor and copies the numbers and three strings into
 * members, so most getters need neither the file nor the raw block. GetStringValue is the
 * exception: it searches the block itself and so works only until ReleaseBlock, which the
 * destructor also calls. The valid flag is set last, so an early return leaves the object not
 * valid.
 */
#include "WindowsPlayer/VersionInfo.h"

#include "Platform/Windows/VersionResources.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cstdio>
#include <cstring>

VersionInfo::VersionInfo(LPCWSTR fileName)
{
    if (fileName == nullptr || fileName[0] == 0)
        return;
    int i = 0;
    for (; i < kFieldSize - 1 && fileName[i] != 0; i++)
        m_FileName[i] = fileName[i];
    m_FileName[i] = 0;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(m_FileName, &handle);
    if (size == 0)
        return;
    // One byte more than the resource, zeroed below, so that strlen in GetStringValue also stops
    // at a string that ends the block.
    m_Block = QORVA_MALLOC(kMemUtility, size + 1);
    if (m_Block == nullptr)
        return;
    std::memset(m_Block, 0, size + 1);
    void* fixed = nullptr;
    UINT fixedSize = 0;
    if (!GetFileVersionInfoW(m_FileName, handle, size, m_Block) || !VerQueryValueA(m_Block, "\\", &fixed, &fixedSize) ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return;
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, fixed, sizeof(info));
    const uint32_t halves[4] = {info.dwFileVersionMS, info.dwFileVersionLS, info.dwProductVersionMS, info.dwProductVersionLS};
    // Each 32-bit value packs two numbers, the more significant in the high word: 0x000A0002 gives
    // 10 and 2. Round 0 fills major and minor, round 1 build and revision.
    for (int k = 0; k < 2; k++)
    {
        m_FileVersion[2 * k] = static_cast<uint16_t>(halves[k] >> 16);
        m_FileVersion[2 * k + 1] = static_cast<uint16_t>(halves[k] & 0xFFFF);
        m_ProductVersion[2 * k] = static_cast<uint16_t>(halves[2 + k] >> 16);
        m_ProductVersion[2 * k + 1] = static_cast<uint16_t>(halves[2 + k] & 0xFFFF);
    }
    m_FileFlags = info.dwFileFlags;
    m_FileOS = info.dwFileOS;
    m_FileType = info.dwFileType;
    m_FileSubtype = info.dwFileSubtype;
    // A missing string leaves its field empty and does not make the object invalid.
    GetStringValue("CompanyName", m_CompanyName);
    GetStringValue("FileDescription", m_FileDescription);
    GetStringValue("ProductName", m_ProductName);
    m_Valid = true;
}

void VersionInfo::ReleaseBlock()
{
    if (m_Block != nullptr)
        QORVA_FREE(kMemUtility, m_Block);
    // Null makes a second call, or the destructor after an explicit release, do nothing.
    m_Block = nullptr;
}

void VersionInfo::GetFileVersion(uint16_t out[4]) const
{
    std::memcpy(out, m_FileVersion, sizeof(m_FileVersion));
}

void VersionInfo::GetProductVersion(uint16_t out[4]) const
{
    std::memcpy(out, m_ProductVersion, sizeof(m_ProductVersion));
}

bool VersionInfo::GetStringValue(const char* name, char out[kFieldSize]) const
{
    // Failing here leaves out untouched; the later failures leave it an empty string.
    if (m_Block == nullptr || out == nullptr || name == nullptr)
        return false;
    out[0] = 0;
    void* translation = nullptr;
    UINT size = 0;
    if (!VerQueryValueA(m_Block, "\\VarFileInfo\\Translation", &translation, &size) || size < 4)
        return false;
    uint16_t pair[2];
    std::memcpy(pair, translation, 4);
    char path[256];
    // The pair is language and code page, four hex digits each: 0x0409 and 0x04B0 with
    // "CompanyName" give "\StringFileInfo\040904b0\CompanyName".
    std::snprintf(path, sizeof(path), "\\StringFileInfo\\%04x%04x\\%s", pair[0], pair[1], name);
    void* value = nullptr;
    if (!VerQueryValueA(m_Block, path, &value, &size))
        return false;
    // Longer values are cut to the field at a character boundary, never past it.
    const char* text = static_cast<const char*>(value);
    size_t length = std::strlen(text);
    if (length >= static_cast<size_t>(kFieldSize))
    {
        length = kFieldSize - 1;
        // text[length] is the first byte dropped. While it is a UTF-8 continuation byte the cut
        // would split a character: with a two-byte character at 1038 and 1039, length goes from
        // 1039 to 1038 and the whole character is left out.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            length--;
    }
    std::memcpy(out, text, length);
    out[length] = 0;
    return true;
}

bool VersionInfo::CopyField(const char* field, char* buffer, int size) const
{
    if (buffer == nullptr || !m_Valid || size <= 0)
        return false;
    // The last byte stays zero because the copy stops before it, so the result is terminated; size
    // 1 gives an empty string.
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::strncpy(buffer, field, static_cast<size_t>(size - 1));
    return true;
}

bool VersionInfo::GetCompanyName(char* buffer, int size) const { return CopyField(m_CompanyName, buffer, size); }
bool VersionInfo::GetFileDescription(char* buffer, int size) const { return CopyField(m_FileDescription, buffer, size); }
bool VersionInfo::GetProductName(char* buffer, int size) const { return CopyField(m_ProductName, buffer, size); }
