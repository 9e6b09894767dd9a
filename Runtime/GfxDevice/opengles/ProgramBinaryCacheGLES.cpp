/*
 * Keeps linked GL programs on disk so that a later run can load the driver's binary instead of
 * compiling GLSL again. InitProgramBinaryCache has to run first: it sets the folder and compares a
 * version record stored there. ProgramCacheFileName then turns the stage texts into a path, which
 * StoreCachedProgram writes and LoadCachedProgram reads. Each program file is four little-endian
 * bytes of binary format followed by the driver's data. Loading and storing do not look at the
 * ready flag; callers ask IsProgramBinaryCacheReady.
 */
#include "GfxDevice/opengles/ProgramBinaryCacheGLES.h"

#include "GfxDevice/opengles/ApiGLES.h"
#include "Files/Archive/ArchiveFormat.h"
#include "Foundation/Folders/ApplicationFolders.h"
#include "Foundation/Folders/LocalDisk.h"
#include "Foundation/Hashes/MD5.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/NumberConversion.h"
#include "GfxDevice/GfxDevicePlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{
std::string gCacheFolder;
bool gCacheChecked = false;
// Becomes true only when the folder holds a version record equal to the current one, found or just
// written.
bool gCacheReady = false;

// Fixes the byte order whatever the CPU: 0x12345678 is stored as 78 56 34 12.
void PutLittleEndian32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t GetLittleEndian32(const uint8_t* in)
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to signed int,
    // would overflow when shifted by 24.
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Reads the whole file; a read interrupted by a signal goes on.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(size));
        size_t done = 0;
        while (done < bytes.size())
        {
            const size_t got = std::fread(bytes.data() + done, 1, bytes.size() - done, file);
            // Zero means an error or a file shorter than measured. Only an interrupted read is
            // retried, after clearing the error flag; anything else fails the whole read.
            if (got == 0)
            {
                if (std::ferror(file) && errno == EINTR)
                {
                    std::clearerr(file);
                    continue;
                }
                ok = false;
                break;
            }
            done += got;
        }
    }
    std::fclose(file);
    return ok;
}

// Writes the bytes under a temporary name and renames it over the file, so that another player
// reading the folder at the same time never sees half a file.
bool WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t size)
{
    // The process id keeps two players from sharing a temporary file, and staying in the same
    // folder keeps the rename within one file system.
    const std::string temporary = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    size_t done = 0;
    bool ok = true;
    while (done < size)
    {
        const size_t put = std::fwrite(bytes + done, 1, size - done, file);
        if (put == 0)
        {
            if (std::ferror(file) && errno == EINTR)
            {
                std::clearerr(file);
                continue;
            }
            ok = false;
            break;
        }
        done += put;
    }
    // fclose flushes buffered data, so a full disk may show up only here. It stands first in the
    // expression so that the file is closed even after a failed write.
    ok = std::fclose(file) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}
}  // namespace

// Fills 20 bytes: the number 1 in four bytes, then a 16-byte MD5 of engine version and operating
// system, so a change in either makes the old cache mismatch.
void ProgramBinaryCacheVersionRecord(uint8_t record[20])
{
    PutLittleEndian32(record, 1);
    MD5Hasher hasher;
    hasher.Begin();
    // The extra 1 hashes the terminating zero too, which separates the two texts: "1.2" with "3"
    // differs from "1." with "23".
    hasher.Append(kEngineVersionString, static_cast<int32_t>(std::strlen(kEngineVersionString) + 1));
    const QorvaStr system = GetGfxOperatingSystem();
    hasher.Append(system.c_str(), static_cast<int32_t>(system.size()));
    hasher.Finish(record + 4);
}

void InitProgramBinaryCache()
{
    if (gCacheChecked)
        return;
    // Set before the work, so a failed attempt is not repeated and the cache stays off for this
    // run.
    gCacheChecked = true;
    ApiGLES* api = GetCurrentApiGLES();
    if (api == nullptr || api->GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) <= 0)
    {
        printf_console("OPENGL LOG: the driver offers no program binary format; linked programs are not cached\n");
        return;
    }
    const QorvaStr temporary = GetTemporaryCachePath();
    if (temporary.empty())
        return;
    gCacheFolder = std::string(temporary.c_str()) + "/QorvaShaderCache/";

    uint8_t expected[20];
    ProgramBinaryCacheVersionRecord(expected);
    if (LocalDisk::IsDirectory(gCacheFolder.c_str()))
    {
        uint8_t found[20] = {};
        if (FILE* file = std::fopen((gCacheFolder + "version").c_str(), "rb"))
        {
            if (std::fread(found, 1, sizeof(found), file) != sizeof(found))
                std::memset(found, 0, sizeof(found));
            std::fclose(file);
        }
        if (std::memcmp(found, expected, sizeof(found)) == 0)
        {
            gCacheReady = true;
            return;
        }
        DeleteIfExists(gCacheFolder.c_str(), true);
    }
    if (!CreateDirectoryRecursive(gCacheFolder.c_str()))
        return;
    // Without a stored record the next run would discard everything written now, so the cache
    // counts as ready only if this write succeeds.
    gCacheReady = WriteWholeFile(gCacheFolder + "version", expected, sizeof(expected));
}

bool IsProgramBinaryCacheReady() { return gCacheReady; }
const std::string& GetProgramBinaryCacheFolder() { return gCacheFolder; }

// The stage order is part of the hash, and the 16-byte digest becomes a name of 32 hex digits.
std::string ProgramCacheFileName(const std::string& vertex, const std::string& fragment, const std::string& geometry,
                                 const std::string& hull, const std::string& domain)
{
    MD5Hasher hasher;
    hasher.Begin();
    for (const std::string* stage : {&vertex, &fragment, &geometry, &hull, &domain})
        hasher.Append(stage->data(), static_cast<int32_t>(stage->size()));
    uint8_t digest[16];
    hasher.Finish(digest);
    return gCacheFolder + BytesToHexString(digest, sizeof(digest)).c_str();
}

// On success the caller owns the linked program; on every failure program is 0 and the caller has
// to build from source.
bool LoadCachedProgram(GLuint& program, const std::function<bool(GLuint)>& bindAttributes, const std::string& path)
{
    program = 0;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes) || bytes.size() <= 3)
        return false;
    ApiGLES& api = *GetCurrentApiGLES();
    program = api.glCreateProgram();
    bool loaded = bindAttributes(program) && bytes.size() > 4;
    if (loaded)
    {
        const GLenum format = GetLittleEndian32(bytes.data());
        const GLint count = api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS);
        std::vector<GLint> formats(static_cast<size_t>(count > 0 ? count : 0));
        if (count > 0)
            api.glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
        loaded = false;
        // GL raises an error for a format the driver does not list, so the stored one is looked up
        // first.
        for (GLint known : formats)
            loaded = loaded || GLenum(known) == format;
        if (loaded)
        {
            api.glProgramBinary(program, format, bytes.data() + 4, static_cast<GLsizei>(bytes.size() - 4));
            GLint linked = 0;
            // A driver may refuse a binary it once produced, for example after an update; the link
            // status is where that shows.
            api.glGetProgramiv(program, GL_LINK_STATUS, &linked);
            loaded = linked != 0;
        }
    }
    if (!loaded)
    {
        api.DeleteProgram(program);
        program = 0;
    }
    return loaded;
}

bool StoreCachedProgram(GLuint program, const std::string& path)
{
    ApiGLES& api = *GetCurrentApiGLES();
    GLint length = 0;
    api.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(length) + 4);
    GLsizei written = 0;
    GLenum format = 0;
    api.glGetProgramBinary(program, length, &written, &format, bytes.data() + 4);
    if (written <= 0)
        return false;
    // The format is known only after the driver call, so the four bytes reserved in front are
    // filled last.
    PutLittleEndian32(bytes.data(), format);
    // Saves the bytes really written, not the announced length: 1000 announced and 900 written
    // gives a file of 904 bytes.
    return WriteWholeFile(path, bytes.data(), static_cast<size_t>(written) + 4);
}
