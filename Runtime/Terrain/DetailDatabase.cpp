/*
 * Stores how many detail objects stand in each cell of a terrain, on a square grid of patches that
 * hold a block of byte counts for each layer they use. Reads and writes take a window in cells,
 * turn it into a range of patches, clip it to each patch and then work on the cells left. A layer
 * is an index into the prototype list, and a patch's layer list and count blocks must stay in
 * step, slot by slot. The resolution has to be set before layers are used, as an empty grid just
 * logs an error. Two repair methods bring patches back to these rules.
 */
#include "Terrain/DetailDatabase.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/ScriptSizes.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <set>

namespace
{
// Both ends are included, so callers pass the last valid index and not the size.
inline int ClampCell(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }
const char kZeroResolution[] = "Terrain has zero detail resolution";
}  // namespace

// Starts with no patches, so layer calls log the zero resolution error until a grid is set. The
// prototypes start dirty, which makes the first RefreshPrototypesIfDirty do its work.
DetailDatabase::DetailDatabase(TerrainDataUsers* terrainData, TreeDatabase* trees, Heightmap* heightmap)
    : m_PrototypesDirty(true), m_TerrainData(terrainData), m_TreeDatabase(trees), m_PatchCount(0), m_PatchSamples(8),
      m_WavingGrassTint(0.7f, 0.6f, 0.5f, 0.0f), m_WavingGrassStrength(0.5f), m_WavingGrassAmount(0.5f),
      m_WavingGrassSpeed(0.5f), m_Heightmap(heightmap), m_AtlasTexture(nullptr)
{
}

// Values are stored as given, with no clamping and no notice to the terrain's users.
void DetailDatabase::SetWavingGrass(const ColorRGBAf& tint, float strength, float amount, float speed)
{
    m_WavingGrassTint = tint;
    m_WavingGrassStrength = strength;
    m_WavingGrassAmount = amount;
    m_WavingGrassSpeed = speed;
}

bool DetailDatabase::SetDetailResolution(int patchCount, int patchSamples)
{
    patchCount = std::max(patchCount, 0);
    patchSamples = std::max(patchSamples, 0);
    // The grid's bounds, checked before anything is dropped or allocated.
    const int instanceID = LogObjectInstanceID(m_TerrainData);
    // The patch count is checked with a whole row as its element size, so count times size covers
    // the square grid: 100 patches a side means 100 x 100 records.
    if (!CheckScriptCount(patchSamples, 0, "TerrainData.SetDetailResolution (resolution per patch)", instanceID, kMaximumDetailResolutionPerPatch) ||
        !CheckScriptCount(patchCount, static_cast<size_t>(patchCount) * sizeof(DetailPatch), "TerrainData.SetDetailResolution (patch count)",
                          instanceID, kMaximumDetailPatchCount))
        return false;
    m_PatchCount = patchCount;
    m_PatchSamples = patchSamples;
    // Clearing first matters: resize alone would keep old patches, whose count blocks were sized
    // for the earlier samples per patch.
    m_Patches.clear();
    m_Patches.resize(static_cast<size_t>(m_PatchCount) * m_PatchCount);
    return true;
}

// Gives an inclusive range of patches that may be one too wide. With 8 samples, base 6 and width
// 2, the end is 8 / 8 = 1, although cells 6 and 7 lie in patch 0; GetLocalWindow then rejects
// patch 1.
DetailDatabase::Window DetailDatabase::GetPatchWindow(int xBase, int yBase, int width, int height) const
{
    // Keeps the divisions below from dividing by zero when there are no samples per patch.
    const int s = std::max(m_PatchSamples, 1);
    const int last = m_PatchCount - 1;
    Window w;
    w.px0 = ClampCell(xBase / s, 0, last);
    w.px1 = ClampCell((xBase + width) / s, 0, last);
    w.py0 = ClampCell(yBase / s, 0, last);
    w.py1 = ClampCell((yBase + height) / s, 0, last);
    return w;
}

// Clips the window to one patch in that patch's own cells, with exclusive ends, and returns false
// when nothing is left. With 8 samples, base 6 and width 4, patch 0 gets 6 to 8 and patch 1 gets 0
// to 2.
bool DetailDatabase::GetLocalWindow(int px, int py, int xBase, int yBase, int width, int height, int& lx0, int& lx1,
                                    int& ly0, int& ly1) const
{
    const int s = m_PatchSamples;
    lx0 = ClampCell(xBase - px * s, 0, s - 1);
    lx1 = ClampCell(xBase + width - px * s, 0, s);
    ly0 = ClampCell(yBase - py * s, 0, s - 1);
    ly1 = ClampCell(yBase + height - py * s, 0, s);
    return lx0 < lx1 && ly0 < ly1;
}

// Works by whole patches: a layer is reported if a touched patch has a slot for it, even when its
// counts inside the window are all 0. Indices are written in ascending order. A null buffer gives
// just the count, which lets a caller size the buffer first; room for one entry per prototype is
// enough.
int DetailDatabase::GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight, int* buffer) const
{
    if (m_Patches.empty())
    {
        ErrorStringObject(kZeroResolution, m_TerrainData);
        return 0;
    }
    // One flag per prototype, so a layer found in several patches is counted once.
    TerrainVector<uint8_t> present(m_DetailPrototypes.size(), 0);
    const Window w = GetPatchWindow(xBase, yBase, totalWidth, totalHeight);
    for (int py = w.py0; py <= w.py1; ++py)
        for (int px = w.px0; px <= w.px1; ++px)
        {
            int lx0, lx1, ly0, ly1;
            if (!GetLocalWindow(px, py, xBase, yBase, totalWidth, totalHeight, lx0, lx1, ly0, ly1))
                continue;
            for (uint8_t layer : GetPatch(px, py).layerIndices)
                if (layer < present.size())  // slots past the prototype list are skipped
                    present[layer] = 1;
        }
    int count = 0;
    for (size_t i = 0; i < present.size(); ++i)
        if (present[i])
        {
            if (buffer != nullptr)
                buffer[count] = static_cast<int>(i);
            ++count;
        }
    return count;
}

// Fills a row-by-row array of width x height values. Cells in patches without the layer are not
// written, so the caller must set the array to its wanted default beforehand.
void DetailDatabase::GetLayer(int xBase, int yBase, int width, int height, int layer, int* out) const
{
    if (m_Patches.empty())
    {
        ErrorStringObject(kZeroResolution, m_TerrainData);
        return;
    }
    const int s = m_PatchSamples;
    const Window w = GetPatchWindow(xBase, yBase, width, height);
    for (int py = w.py0; py <= w.py1; ++py)
        for (int px = w.px0; px <= w.px1; ++px)
        {
            int lx0, lx1, ly0, ly1;
            if (!GetLocalWindow(px, py, xBase, yBase, width, height, lx0, lx1, ly0, ly1))
                continue;
            const DetailPatch& patch = GetPatch(px, py);
            for (size_t k = 0; k < patch.layerIndices.size(); ++k)
            {
                if (patch.layerIndices[k] != layer)
                    continue;
                // The target index is relative to the window and the source index to the patch.
                // With 8 samples, slot 1 and cell (2, 3), the source is (1 x 8 + 3) x 8 + 2 = 90.
                for (int y = ly0; y < ly1; ++y)
                    for (int x = lx0; x < lx1; ++x)
                        out[(py * s + y - yBase) * width + (px * s + x - xBase)] =
                            patch.numberOfObjects[(k * s + y) * s + x];
            }
        }
}

// Writes the window patch by patch, adding a slot where the layer is new and dropping it again
// where no count remains. The input has the same row-by-row layout that GetLayer writes.
void DetailDatabase::SetLayer(int xBase, int yBase, int width, int height, int layer, const int* in)
{
    if (layer < 0 || layer >= static_cast<int>(m_DetailPrototypes.size()))
    {
        ErrorStringObject("Detail index out of bounds in DetailDatabase.SetLayers", m_TerrainData);
        return;
    }
    if (m_Patches.empty())
    {
        ErrorStringObject(kZeroResolution, m_TerrainData);
        return;
    }
    const int s = m_PatchSamples;
    const size_t cells = static_cast<size_t>(s) * s;
    const Window w = GetPatchWindow(xBase, yBase, width, height);
    for (int py = w.py0; py <= w.py1; ++py)
        for (int px = w.px0; px <= w.px1; ++px)
        {
            int lx0, lx1, ly0, ly1;
            if (!GetLocalWindow(px, py, xBase, yBase, width, height, lx0, lx1, ly0, ly1))
                continue;
            DetailPatch& patch = m_Patches[static_cast<size_t>(px + py * m_PatchCount)];
            // When the layer is absent, k equals the slot count, which is also the index the slot
            // appended below will get.
            size_t k = std::find(patch.layerIndices.begin(), patch.layerIndices.end(), layer) - patch.layerIndices.begin();
            if (k == patch.layerIndices.size())
            {
                patch.layerIndices.push_back(static_cast<uint8_t>(layer));
                // The new block is zero-filled, so cells of the patch outside the window read as
                // 0.
                patch.numberOfObjects.resize(patch.numberOfObjects.size() + cells, 0);
            }
            // Taken after the resize, which may move the storage and would leave an earlier
            // pointer dangling.
            uint8_t* counts = patch.numberOfObjects.data() + k * cells;
            for (int y = ly0; y < ly1; ++y)
                for (int x = lx0; x < lx1; ++x)
                {
                    // Counts are stored in a byte, so 300 becomes 255 and -1 becomes 0.
                    const int v = ClampCell(in[(py * s + y - yBase) * width + (px * s + x - xBase)], 0, 255);
                    if (counts[y * s + x] != v)
                    {
                        counts[y * s + x] = static_cast<uint8_t>(v);
                        patch.dirty = true;
                    }
                }
            // Tests the whole patch, not just the window, since other cells may still hold
            // objects. Writing zeros to a patch that lacked the layer thus leaves its slots as
            // they were.
            if (std::all_of(counts, counts + cells, [](uint8_t c) { return c == 0; }))
            {
                patch.numberOfObjects.erase(patch.numberOfObjects.begin() + static_cast<std::ptrdiff_t>(k * cells),
                                            patch.numberOfObjects.begin() + static_cast<std::ptrdiff_t>((k + 1) * cells));
                patch.layerIndices.erase(patch.layerIndices.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsers(kTerrainDetailLayer);
    // The flags are cleared after NotifyUsers returns, so a user that reads them during that call
    // can still tell which patches changed.
    ResetDirtyDetails();
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

// Replaces the whole list and refreshes it before telling the users. Patches are left alone, so a
// shorter list can leave slots whose layer no longer has a prototype; RemoveInvalidLayers drops
// those.
void DetailDatabase::SetDetailPrototypes(const TerrainVector<DetailPrototype>& prototypes)
{
    m_DetailPrototypes = prototypes;
    RefreshPrototypes();
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsers(kTerrainTreeOrDetailPrototypes);
}

// Logs an error and changes nothing, whatever the index.
void DetailDatabase::RemoveDetailPrototype(int) { ErrorStringObject("only implemented in editor", m_TerrainData); }

// Accepts the data or discards every patch; there is no partial repair. The prototypes are kept in
// both cases.
void DetailDatabase::CheckConsistency()
{
    const size_t cells = static_cast<size_t>(m_PatchSamples) * m_PatchSamples;
    bool sound = m_PatchCount >= 0 && m_PatchSamples >= 0 && m_PatchSamples <= 4096 && m_PatchCount <= 4096 &&
                 m_Patches.size() == static_cast<size_t>(m_PatchCount) * m_PatchCount;
    // Each slot needs one byte per cell: 3 layers at 8 samples need 3 x 64 = 192 counts. The loop
    // stops at the first mismatch.
    for (size_t i = 0; sound && i < m_Patches.size(); ++i)
        sound = m_Patches[i].numberOfObjects.size() == m_Patches[i].layerIndices.size() * cells;
    if (sound)
        return;
    ErrorStringObject(Format("Terrain detail data does not match its resolution (%d patches of %d samples); the details are removed",
                             m_PatchCount, m_PatchSamples),
                      m_TerrainData);
    // Returns to the constructor's empty grid, so later layer calls report zero resolution and do
    // not index bad data.
    m_PatchCount = 0;
    m_PatchSamples = 8;
    m_Patches.clear();
}

void DetailDatabase::RemoveInvalidLayers()
{
    const size_t cells = static_cast<size_t>(m_PatchSamples) * m_PatchSamples;
    std::set<int> removed;
    // Slots are visited from last to first, so an erase does not shift those still to be checked.
    // With 3 prototypes, layers 0, 5, 1, 7 lose 7 and then 5, leaving 0, 1.
    for (DetailPatch& patch : m_Patches)
        for (size_t k = patch.layerIndices.size(); k-- > 0;)
        {
            if (patch.layerIndices[k] < m_DetailPrototypes.size())
                continue;
            removed.insert(patch.layerIndices[k]);
            patch.layerIndices.erase(patch.layerIndices.begin() + static_cast<std::ptrdiff_t>(k));
            // Both ends are limited to the stored size, so a count block that is short or absent
            // erases what exists and no more.
            const size_t begin = std::min(k * cells, patch.numberOfObjects.size());
            const size_t end = std::min((k + 1) * cells, patch.numberOfObjects.size());
            patch.numberOfObjects.erase(patch.numberOfObjects.begin() + static_cast<std::ptrdiff_t>(begin),
                                        patch.numberOfObjects.begin() + static_cast<std::ptrdiff_t>(end));
        }
    // The set holds each bad index once, so a layer missing from many patches logs a single line.
    for (int index : removed)
        ErrorStringObject(Format("Detail removed: invalid detail layer %d", index), m_TerrainData);
}

// A field added to the scripting form needs a line here and in DetailPrototypeFromManaged, or it
// is lost in that direction.
void DetailPrototypeToManaged(const DetailPrototype& native, DetailPrototypeScriptingForm& managed)
{
    managed.prototype = native.prototype;
    managed.prototypeTexture = native.prototypeTexture;
    managed.healthyColor = native.healthyColor;
    managed.dryColor = native.dryColor;
    managed.minWidth = native.minWidth;
    managed.maxWidth = native.maxWidth;
    managed.minHeight = native.minHeight;
    managed.maxHeight = native.maxHeight;
    managed.noiseSpread = native.noiseSpread;
    managed.bendFactor = native.bendFactor;
    managed.renderMode = native.renderMode;
    managed.usePrototypeMesh = native.usePrototypeMesh;
}

void DetailPrototypeFromManaged(const DetailPrototypeScriptingForm& managed, DetailPrototype& native)
{
    // Has to come before the copies, because it overwrites the entire record.
    native = DetailPrototype();
    native.prototype = managed.prototype;
    native.prototypeTexture = managed.prototypeTexture;
    native.healthyColor = managed.healthyColor;
    native.dryColor = managed.dryColor;
    native.minWidth = managed.minWidth;
    native.maxWidth = managed.maxWidth;
    native.minHeight = managed.minHeight;
    native.maxHeight = managed.maxHeight;
    native.noiseSpread = managed.noiseSpread;
    native.bendFactor = managed.bendFactor;
    native.renderMode = managed.renderMode;
    native.usePrototypeMesh = managed.usePrototypeMesh;
}
