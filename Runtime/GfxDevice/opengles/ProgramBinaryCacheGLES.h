#pragma once
// The program binary cache of the GL core/ES device: linked programs are kept on disk as the
// driver's binaries ("<temporary cache>/QorvaShaderCache/<md5 of the stage sources>", the format word
// in front) and loaded back instead of compiling the next time the same sources are built. A
// "version" file ties the folder to the engine version and the operating system; when it does not
// match, the whole folder goes. Every failure falls back to compiling, silently.

#include "GfxDevice/opengles/GLESTypes.h"

#include <cstdint>
#include <functional>
#include <string>

// Builds the folder path and validates the folder, once per run; with a driver that offers no
// binary format the cache stays off (one console line).
void InitProgramBinaryCache();
bool IsProgramBinaryCacheReady();
const std::string& GetProgramBinaryCacheFolder();

// The 20 bytes of "version": the cache format 1, then the MD5 of the engine version (with its
// terminating zero) followed by the operating-system text.
void ProgramBinaryCacheVersionRecord(uint8_t record[20]);

// The full path of a program's file: the MD5 of the stage texts in the order vertex, fragment,
// geometry, hull, domain (absent stages empty), as 32 lower-case hexadecimal digits.
std::string ProgramCacheFileName(const std::string& vertex, const std::string& fragment, const std::string& geometry,
                                 const std::string& hull, const std::string& domain);

// A linked program from the file, or false (program 0) on any miss. bindAttributes binds the fixed
// attribute locations (and fills the channel assignment) exactly as for a compiled program.
bool LoadCachedProgram(GLuint& program, const std::function<bool(GLuint)>& bindAttributes, const std::string& path);
// Writes the program's binary after a successful link; false when the file could not be written.
bool StoreCachedProgram(GLuint program, const std::string& path);
