/*
 * Starts and stops one FreeType library whose memory comes from the engine's allocator, maps
 * family and style to a font file on the system, and finds an open face for a character. The
 * system table is built on the first query, by scanning the font folders and opening the faces of
 * each file to read their names. A character lookup goes from a font's own cache to the caches of
 * its fallback fonts and then to that table, which yields a file to open. Initialisation has to
 * come first, because scanning and opening both need the library.
 */
#include "Text/FontEngine.h"

#include "Files/FileSystem/File.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Serialization/SafeBinaryRead.h"
#include "Text/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_BITMAP_H

#include <cstring>

namespace
{
struct FontEngineState
{
    // Stays null when FreeType could not start, so code that opens faces tests this and not the
    // started flag.
    FT_Library library = nullptr;
    // FreeType keeps a pointer to this record, so it has to outlive the library.
    FT_MemoryRec_* memory = nullptr;
    bool started = false;
    // Both lists exist between initialisation and cleanup; outside that span their getters return
    // a static empty list.
    FontNameList* folders = nullptr;
    FontNameList* fallbackNames = nullptr;
};
FontEngineState gEngine;

typedef std::map<FaceKey, FaceLocation, std::less<FaceKey>, stl_allocator<std::pair<const FaceKey, FaceLocation>, kMemFont> >
    OSFontTable;
// Null until the first query. Cleanup deletes it, so a query after a restart scans the folders
// again.
OSFontTable* gOSFontTable = nullptr;

void* FontAlloc(FT_Memory, long size) { return QORVA_MALLOC_ALIGNED(kMemFont, size_t(size), 16); }
void FontFree(FT_Memory, void* block) { QORVA_FREE(kMemFont, block); }
// The label and the 16-byte alignment match FontAlloc, since FreeType passes blocks freely between
// the three callbacks. The old size goes unused.
void* FontRealloc(FT_Memory, long, long newSize, void* block)
{
    return QORVA_REALLOC_ALIGNED(kMemFont, block, size_t(newSize), 16);
}

void BuildOSFontTable()
{
    // The pointer is set before the scan because AddFontFileToOSFontTable asks for the table
    // itself; if it were still null there, each file would start another build.
    gOSFontTable = QORVA_NEW(OSFontTable, kMemFont)();
    std::vector<QorvaStr> files;
    GetOSFontFiles(files);
    for (const QorvaStr& file : files)
        AddFontFileToOSFontTable(file.c_str());
}

OSFontTable& GetOSFontTable()
{
    if (gOSFontTable == nullptr)
        BuildOSFontTable();
    return *gOSFontTable;
}

// Compares without regard to ASCII case, so "ARIAL.TTF" counts as a font file.
bool HasExtension(const QorvaStr& path)
{
    QorvaStr extension = GetPathNameExtension(path);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont";
}

// Cuts the first occurrence of part out of name; true when it was there.
bool StripPart(QorvaStr& name, const char* part)
{
    const size_t at = name.find(part);
    if (at == QorvaStr::npos)
        return false;
    name.erase(at, std::strlen(part));
    return true;
}
}  // namespace

// Returns 0 or a FreeType error code. On failure nothing stays allocated; if FT_New_Library fails,
// the library pointer is also set to null.
int InitFreeTypeWithMemory(FT_Library* library, const FT_MemoryRec_* memory)
{
    // The caller's record may live on the stack, as it does in InitializeFontEngine, while
    // FreeType goes on using the pointer it gets. Hence a heap copy.
    FT_MemoryRec_* copy = static_cast<FT_MemoryRec_*>(QORVA_MALLOC_NULL(kMemFont, sizeof(FT_MemoryRec_)));
    if (copy == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Out_Of_Memory;
    }
    *copy = *memory;
    const FT_Error error = FT_New_Library(copy, library);
    if (error != 0)
    {
        QORVA_FREE(kMemFont, copy);
        *library = nullptr;
        return error;
    }
    // FT_New_Library creates a library without modules; until the font drivers and renderers are
    // added here it can open no font.
    FT_Add_Default_Modules(*library);
    gEngine.memory = copy;
    return 0;
}

int DoneFreeTypeWithMemory(FT_Library library)
{
    if (library != nullptr)
    {
        // The library frees its own blocks through the record's callbacks, so the record may go
        // only after this call.
        FT_Done_Library(library);
        QORVA_FREE(kMemFont, gEngine.memory);
    }
    gEngine.memory = nullptr;
    return 0;
}

void InitializeFontEngine()
{
    if (gEngine.started)
        return;
    gEngine.folders = QORVA_NEW(FontNameList, kMemFont)();
    gEngine.fallbackNames = QORVA_NEW(FontNameList, kMemFont)();
    FT_MemoryRec_ record;
    record.user = nullptr;
    record.alloc = FontAlloc;
    record.free = FontFree;
    record.realloc = FontRealloc;
    if (InitFreeTypeWithMemory(&gEngine.library, &record) != 0)
        ErrorString("Could not initialize FreeType");
    // Set even when FreeType failed: the error is logged once and later calls return early until a
    // cleanup.
    gEngine.started = true;
    RegisterAllowNameConversion("CharacterInfo", "width", "advance");
}

void ReleaseGlyphConversionBitmap(FT_Library library);

void CleanupFontEngine()
{
    // The conversion bitmap's buffer belongs to the library, so it has to be released while the
    // library still exists.
    ReleaseGlyphConversionBitmap(gEngine.library);
    if (gEngine.started)
    {
        DoneFreeTypeWithMemory(gEngine.library);
        gEngine.library = nullptr;
        gEngine.started = false;
    }
    QORVA_DELETE(gOSFontTable, kMemFont);
    gOSFontTable = nullptr;
    QORVA_DELETE(gEngine.folders, kMemFont);
    QORVA_DELETE(gEngine.fallbackNames, kMemFont);
    gEngine.folders = nullptr;
    gEngine.fallbackNames = nullptr;
    ResetFontSmoothingSetting();
}

bool IsFontEngineStarted() { return gEngine.started; }
FT_Library GetFontEngineLibrary() { return gEngine.library; }

const FontNameList& GetFallbackFontNames()
{
    static const FontNameList kEmpty;
    if (gEngine.fallbackNames == nullptr)
        return kEmpty;
    // Filled on first use. The order matters: GetFaceForCharacter tries the names from first to
    // last and takes the first face that holds the character.
    if (gEngine.fallbackNames->empty())
    {
        const char* const kNames[] = {"Arial",    "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei",
                                      "Gulim",    "Malgun Gothic",    "MS Gothic",      "Nirmala UI",           "LastResort"};
        for (const char* name : kNames)
            gEngine.fallbackNames->push_back(name);
    }
    return *gEngine.fallbackNames;
}

const FontNameList& GetOSFontFolders()
{
    static const FontNameList kEmpty;
    return gEngine.folders != nullptr ? *gEngine.folders : kEmpty;
}

void GetOSFontFiles(std::vector<QorvaStr>& out)
{
    out.clear();
    if (gEngine.folders == nullptr)
        return;
    // Each scan starts the folder list afresh, so repeated calls do not pile up duplicates.
    gEngine.folders->clear();
    // The system's font folders as fontconfig knows them (sub-folders are listed on their own).
    if (FcConfig* config = FcInitLoadConfigAndFonts())
    {
        if (FcStrList* dirs = FcConfigGetFontDirs(config))
        {
            // The strings belong to fontconfig, so the names are stored in the engine's own list
            // before the configuration is destroyed.
            while (FcChar8* dir = FcStrListNext(dirs))
                gEngine.folders->push_back(reinterpret_cast<const char*>(dir));
            FcStrListDone(dirs);
        }
        FcConfigDestroy(config);
    }
    for (const QorvaStr& folder : *gEngine.folders)
    {
        PathSet entries;
        GetDirectoryContents(folder.c_str(), 0, entries);
        for (const QorvaStr& path : entries)
            if (HasExtension(path))
                out.push_back(path);
    }
}

int GetFaceStyle(FT_Face face)
{
    int style = 0;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        style |= kStyleItalic;
    if (face->style_flags & FT_STYLE_FLAG_BOLD)
        style |= kStyleBold;
    return style;
}

bool IsCanonicalStyleName(const char* name, int style)
{
    // Indexed by the style bits: 1 is bold, 2 is italic, 3 is both. A face named "Oblique" with
    // style 2 is therefore not canonical.
    static const char* const kNames[] = {"Regular", "Bold", "Italic", "Bold Italic"};
    return style >= 0 && style <= 3 && name != nullptr && std::strcmp(name, kNames[style]) == 0;
}

// Registers each scalable face of a file that has a family name. Within one family and style the
// first face found holds the entry until one with the canonical style name replaces it. With
// "Light" and then "Regular", both style 0, the entry ends up at "Regular", and a later "Medium"
// leaves it there.
void AddFontFileToOSFontTable(const char* path)
{
    if (gEngine.library == nullptr)
        return;
    OSFontTable& table = gOSFontTable != nullptr ? *gOSFontTable : GetOSFontTable();
    // The real count is known only once a face is open. Starting at 1 makes the loop try face 0; a
    // collection of four then raises the count to 4, while a file that cannot be opened ends the
    // loop.
    long faceCount = 1;
    for (long i = 0; i < faceCount; ++i)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(gEngine.library, path, i, &face) != 0)
            continue;
        faceCount = face->num_faces;
        // The names are copied because the face's strings die with FT_Done_Face below.
        const QorvaStr family = face->family_name != nullptr ? face->family_name : "";
        const QorvaStr styleName = face->style_name != nullptr ? face->style_name : "";
        const bool scalable = (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
        const bool hasFamily = face->family_name != nullptr;
        const int style = GetFaceStyle(face);
        FT_Done_Face(face);
        if (!hasFamily || !scalable)
            continue;
        const FaceKey key(family, style);
        auto found = table.find(key);
        if (found == table.end())
        {
            FaceLocation location;
            location.path = path;
            location.faceIndex = int32_t(i);
            table.emplace(key, location);
        }
        else if (found->second.faceIndex == i && found->second.path == path)
            continue;
        else if (IsCanonicalStyleName(styleName.c_str(), style))
        {
            found->second.path = path;
            found->second.faceIndex = int32_t(i);
        }
    }
}

// An empty path in the result means the system has no such face.
FaceLocation GetOSFontLocation(const FaceKey& key)
{
    OSFontTable& table = GetOSFontTable();
    auto found = table.find(key);
    return found != table.end() ? found->second : FaceLocation();
}

// Names come out sorted by family, then style. The suffixes are the ones GetFaceForCharacter
// strips: family "Arial" with style 3 is listed as "Arial Bold Italic", which that method turns
// back into "Arial" and 3.
std::vector<QorvaStr> GetOSInstalledFontNames()
{
    std::vector<QorvaStr> names;
    for (const auto& entry : GetOSFontTable())
    {
        QorvaStr name = entry.first.family;
        switch (entry.first.style)
        {
            case 1: name += " Bold"; break;
            case 2: name += " Italic"; break;
            case 3: name += " Bold Italic"; break;
            default: break;
        }
        names.push_back(name);
    }
    return names;
}

// ---- FontFaceCache ----

void FontFaceCache::Clear()
{
    for (auto& entry : m_Faces)
        if (entry.second != nullptr)
            FT_Done_Face(entry.second);
    m_Faces.clear();
}

bool FontFaceCache::Lookup(const FaceKey& key, FT_Face& face) const
{
    auto found = m_Faces.find(key);
    if (found == m_Faces.end())
        return false;
    face = found->second;
    return true;
}

// A key missing from the system table leaves no entry in the cache. A key whose file does not open
// leaves a null entry, which Lookup then reports as found.
FT_Face FontFaceCache::LoadOSFace(const FaceKey& key)
{
    const FaceLocation location = GetOSFontLocation(key);
    if (location.path.empty())
        return nullptr;
    // References into a std::map stay valid, so FreeType can write the face straight into the
    // entry.
    FT_Face& entry = m_Faces[key];
    entry = nullptr;
    if (gEngine.library == nullptr || FT_New_Face(gEngine.library, location.path.c_str(), location.faceIndex, &entry) != 0)
        entry = nullptr;
    return entry;
}

// A recorded null counts as a hit and ends the search. A face found through a fallback font stays
// owned by that font's cache and must not be closed by the caller.
FT_Face FontFaceCache::FindFace(const FaceKey& key, const FontReferenceList& fallbacks)
{
    FT_Face face = nullptr;
    if (Lookup(key, face))
        return face;
    for (const PPtr<Font>& reference : fallbacks)
    {
        Font* fallback = reference.Dereference();
        // Fallback fonts are asked just for faces they already hold; nothing is opened on their
        // behalf. The font's own cache is skipped, as it was searched above.
        if (fallback != nullptr && &fallback->GetFaceCache() != this && fallback->GetFaceCache().Lookup(key, face))
            return face;
    }
    return LoadOSFace(key);
}

FT_Face FontFaceCache::FindFaceWithGlyph(const FaceKey& key, const FontReferenceList& fallbacks, uint32_t character)
{
    FT_Face face = FindFace(key, fallbacks);
    // Glyph index 0 is FreeType's answer for a character the face does not have.
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
        return face;
    // A plain face is good enough when the styled one is absent or lacks the character:
    // Font::RenderGlyph slants or widens the glyph for style bits the face does not have.
    if (key.style != 0)
    {
        face = FindFace(FaceKey(key.family, 0), fallbacks);
        if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
            return face;
    }
    return nullptr;
}

FT_Face FontFaceCache::GetFaceForCharacter(const FontNameList& names, const FontReferenceList& fallbacks, int style,
                                           uint32_t character)
{
    for (const QorvaStr& name : names)
    {
        if (FT_Face face = FindFaceWithGlyph(FaceKey(name, style), fallbacks, character))
            return face;
        // A full name may carry the style that the table keeps as a number. "Arial Bold" asked for
        // with style 2 is searched again as family "Arial" with style 3.
        QorvaStr stripped = name;
        int widened = style;
        if (StripPart(stripped, " Bold"))
            widened |= kStyleBold;
        if (StripPart(stripped, " Italic"))
            widened |= kStyleItalic;
        if (FT_Face face = FindFaceWithGlyph(FaceKey(stripped, widened), fallbacks, character))
            return face;
    }
    for (const QorvaStr& name : GetFallbackFontNames())
        if (FT_Face face = FindFaceWithGlyph(FaceKey(name, style), fallbacks, character))
            return face;
    return nullptr;
}

// Uses the first name whose regular face can be opened, and leaves both outputs untouched when
// none can.
bool FontFaceCache::GetFaceMetrics(const FontNameList& names, int pixelSize, const FontReferenceList& fallbacks, float& ascent,
                                   float& lineHeight)
{
    for (const QorvaStr& name : names)
    {
        FT_Face face = FindFace(FaceKey(name, 0), fallbacks);
        if (face == nullptr)
            continue;
        // A negative size becomes 0, which FreeType raises to 1 pixel. The height of 0 makes it
        // follow the width.
        FT_Set_Pixel_Sizes(face, FT_UInt(pixelSize > 0 ? pixelSize : 0), 0);
        // The glyph renderer's remembered size no longer holds.
        if (face->size != nullptr)
            face->size->generic.data = nullptr;
        const float pixels = face->size != nullptr ? float(face->size->metrics.y_ppem) : 0.0f;
        const float units = face->units_per_EM != 0 ? float(face->units_per_EM) : 1.0f;
        // Scales from font units to pixels. At 16 pixels per em, with 2000 units per em, an
        // ascender of 1500 gives 12 and a height of 2500 gives 20.
        ascent = pixels * float(face->ascender) / units;
        lineHeight = pixels * float(face->height) / units;
        return true;
    }
    return false;
}

void FontFaceCache::LoadMemoryFaces(Font& font)
{
    const dynamic_array<uint8_t>& data = font.GetFontData();
    if (!data.empty() && m_Faces.empty() && gEngine.library != nullptr)
    {
        FT_Face face = nullptr;
        // FreeType reads from these bytes without copying them, so the font's data must stay in
        // place for as long as the faces are open.
        if (FT_New_Memory_Face(gEngine.library, data.data(), FT_Long(data.size()), 0, &face) != 0)
            ErrorString("Failed to load font from memory");
        else
        {
            const QorvaStr family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
            FontNameList& names = font.GetFontNamesForWrite();
            // Putting the embedded family first makes name searches reach the font's own face
            // before any system face.
            if (names.empty() || names.front() != family)
                names.insert(names.begin(), family);
            const int style = GetFaceStyle(face);
            m_Faces[FaceKey(family, style)] = face;
            // Metrics and the plain-style retry ask for style 0, so a bold or italic file is
            // entered under that key as well. It is opened a second time because Clear closes the
            // face of each entry, and a shared one would be closed twice.
            if (style != 0)
            {
                FT_Face regular = nullptr;
                if (FT_New_Memory_Face(gEngine.library, data.data(), FT_Long(data.size()), 0, &regular) == 0)
                {
                    FT_Face& slot = m_Faces[FaceKey(family, 0)];
                    if (slot != nullptr)
                        FT_Done_Face(slot);
                    slot = regular;
                }
            }
        }
    }
    // Zero stands for metrics not worked out yet; an ascent already set is kept. The font's names
    // and size must be in place before this point, since both go into the result. If neither list
    // yields a face, the ascent stays zero and the next call tries again.
    if (font.GetAscent() == 0.0f)
    {
        float ascent = 0.0f, lineHeight = 0.0f;
        if (GetFaceMetrics(font.GetFontNames(), font.GetFontSize(), font.GetFallbackFonts(), ascent, lineHeight) ||
            GetFaceMetrics(GetFallbackFontNames(), font.GetFontSize(), font.GetFallbackFonts(), ascent, lineHeight))
        {
            font.SetAscent(ascent);
            font.SetLineSpacing(lineHeight);
        }
    }
}
