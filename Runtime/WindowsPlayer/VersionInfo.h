#pragma once
// The version resource of an executable or library, read once: its version numbers and three of its
// strings. A file without one gives an object that is not valid (zero versions, empty strings).

#include "Platform/Windows/WinTypes.h"

#include <cstdint>

class VersionInfo
{
public:
    static constexpr int kFieldSize = 1040;

    explicit VersionInfo(LPCWSTR fileName);
    ~VersionInfo() { ReleaseBlock(); }
    VersionInfo(const VersionInfo&) = delete;
    VersionInfo& operator=(const VersionInfo&) = delete;

    // Frees the version block; numbers and strings stay.
    void ReleaseBlock();
    bool IsValid() const { return m_Valid; }
    // major, minor, build, revision
    void GetFileVersion(uint16_t out[4]) const;
    void GetProductVersion(uint16_t out[4]) const;
    uint32_t GetFileFlags() const { return m_FileFlags; }
    uint32_t GetFileOS() const { return m_FileOS; }
    uint32_t GetFileType() const { return m_FileType; }
    uint32_t GetFileSubtype() const { return m_FileSubtype; }
    // Clear size bytes, then copy at most size - 1 characters; false when buffer is null or not valid.
    bool GetCompanyName(char* buffer, int size) const;
    bool GetFileDescription(char* buffer, int size) const;
    bool GetProductName(char* buffer, int size) const;
    // The named string of the block's first translation, cut to fit the field.
    bool GetStringValue(const char* name, char out[kFieldSize]) const;

private:
    bool CopyField(const char* field, char* buffer, int size) const;

    void* m_Block = nullptr;
    uint16_t m_FileVersion[4] = {};
    uint16_t m_ProductVersion[4] = {};
    uint32_t m_FileFlags = 0;
    uint32_t m_FileOS = 0;
    uint32_t m_FileType = 0;
    uint32_t m_FileSubtype = 0;
    bool m_Valid = false;
    WCHAR m_FileName[kFieldSize] = {};
    char m_CompanyName[kFieldSize] = {};
    char m_ProductName[kFieldSize] = {};
    char m_FileDescription[kFieldSize] = {};
};
