#pragma once
// The font engine: FreeType over the engine's memory manager ("Font"), the table of the system's
// font faces (family and style to file and face index), and the per-font cache of opened faces
// with the lookup that finds a face holding a character.

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <cstdint>
#include <map>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_MemoryRec_;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

class Font;

// Style number: bit 0 bold, bit 1 italic.
enum FontStyleBits
{
    kStyleNormal = 0,
    kStyleBold = 1,
    kStyleItalic = 2,
    kStyleBoldAndItalic = 3
};

struct FaceKey
{
    QorvaStr family;
    int32_t style = 0;
    FaceKey() {}
    FaceKey(const QorvaStr& f, int32_t s) : family(f), style(s) {}
    // By family (byte-wise, a prefix first), then by style.
    bool operator<(const FaceKey& o) const
    {
        const int order = family.compare(o.family);
        return order != 0 ? order < 0 : style < o.style;
    }
};

struct FaceLocation
{
    QorvaStr path;
    int32_t faceIndex = 0;
};

typedef std::vector<QorvaStr, stl_allocator<QorvaStr, kMemFont> > FontNameList;
typedef std::vector<PPtr<Font>, stl_allocator<PPtr<Font>, kMemFont> > FontReferenceList;

// The class hooks of Font: start and stop FreeType and the engine-wide state.
void InitializeFontEngine();
void CleanupFontEngine();
bool IsFontEngineStarted();
FT_Library GetFontEngineLibrary();

int InitFreeTypeWithMemory(FT_Library* library, const FT_MemoryRec_* memory);
int DoneFreeTypeWithMemory(FT_Library library);

const FontNameList& GetFallbackFontNames();
// The font files directly inside each of the system's font folders (fontconfig's folder list),
// by extension ttf, ttc, otf or dfont.
void GetOSFontFiles(std::vector<QorvaStr>& out);
// The folders the last scan listed.
const FontNameList& GetOSFontFolders();
void AddFontFileToOSFontTable(const char* path);
bool IsCanonicalStyleName(const char* name, int style);
FaceLocation GetOSFontLocation(const FaceKey& key);
std::vector<QorvaStr> GetOSInstalledFontNames();
// The style number of an open face from FreeType's style flags.
int GetFaceStyle(FT_Face face);

// The faces one Font has opened: those of its own file bytes and the system faces opened for it.
// A null face records a system face that failed to open; it is not tried again.
class FontFaceCache
{
public:
    FontFaceCache() {}
    ~FontFaceCache() { Clear(); }
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    // Closes every face.
    void Clear();
    bool IsEmpty() const { return m_Faces.empty(); }
    size_t GetCount() const { return m_Faces.size(); }
    // The entry for the key: true when there is one (its face may be null).
    bool Lookup(const FaceKey& key, FT_Face& face) const;

    FT_Face LoadOSFace(const FaceKey& key);
    FT_Face FindFace(const FaceKey& key, const FontReferenceList& fallbacks);
    FT_Face FindFaceWithGlyph(const FaceKey& key, const FontReferenceList& fallbacks, uint32_t character);
    FT_Face GetFaceForCharacter(const FontNameList& names, const FontReferenceList& fallbacks, int style, uint32_t character);
    bool GetFaceMetrics(const FontNameList& names, int pixelSize, const FontReferenceList& fallbacks, float& ascent,
                        float& lineHeight);
    // Opens the font's file bytes (once, into an empty cache) and fills its ascent and line height.
    void LoadMemoryFaces(Font& font);

private:
    typedef std::map<FaceKey, FT_Face, std::less<FaceKey>, stl_allocator<std::pair<const FaceKey, FT_Face>, kMemFont> > FaceMap;
    FaceMap m_Faces;
};

// FreeType load flags for a font rendering mode (0 unhinted, 1 hinted, 2 monochrome, 3 as the
// system smooths fonts).
int32_t FontRenderingModeToLoadFlags(int mode);
// Forgets the system smoothing answer read by mode 3 (tests change the registry value).
void ResetFontSmoothingSetting();
