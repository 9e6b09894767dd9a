/*
 * Gives SpeedTree trees the wind they sway with and writes it into shader property sheets. A
 * request goes through WindForInstance, which picks the asset's shared wind or a private local one
 * and marks it used; the next Update advances the marked winds and clears the marks. The manager's
 * time ties this together: it keys the cached sum of the directional zones and keeps a tree's own
 * clocks from stepping twice at one time. For the shaders, SetupWindPropertyLayout fixes the order
 * of the properties, and a sheet that still has this layout only gets its values rewritten.
 */
#include "Terrain/SpeedTreeWindManager.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Startup/StartupTable.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Input/TimeManager.h"
#include "Math/Simd4f.h"
#include "Terrain/WindZone.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
SpeedTreeWindManager* gSpeedTreeWindManager = nullptr;
uint32_t gZeroSheetHash[2] = {0, 0};  // full form, billboard form

// The position here is the vector's index in the wind's shader table. WindVectorName,
// kBillboardVectors and the clock slots all count by it, so the order must not change on its own.
const char* const kWindVectorNames[SpeedTreeWind::kShaderVectorCount] = {
    "_ST_WindVector",       "_ST_WindGlobal",      "_ST_WindBranch",         "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
    "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",
    "_ST_WindLeaf1Twitch",  "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble",    "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple",
};
// The billboard form carries only these entries of the full table. WriteWindTable copies the same
// three in the same order, so the two have to change together.
const int kBillboardVectors[3] = {0, 1, 6};

const Tinctor::FastPropertyName& WindVectorName(int i)
{
    static const Tinctor::FastPropertyName* names = [] {
        static Tinctor::FastPropertyName table[SpeedTreeWind::kShaderVectorCount];
        for (int k = 0; k < SpeedTreeWind::kShaderVectorCount; ++k)
            table[k] = Tinctor::FastPropertyName(kWindVectorNames[k]);
        return table;
    }();
    return names[i];
}

const Tinctor::FastPropertyName& WindEnabledName()
{
    static const Tinctor::FastPropertyName name("_WindEnabled");
    return name;
}

void ComputeZeroHashes()
{
    for (int form = 0; form < 2; ++form)
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        SetupWindPropertyLayout(sheet, form == 1);
        sheet.ComputeHash();
        gZeroSheetHash[form] = sheet.GetHash();
    }
}

void CreateSpeedTreeWindManager(void*)
{
    gSpeedTreeWindManager = QORVA_NEW(SpeedTreeWindManager, kMemTerrain)();
    gPlayerLoopCallbacks.wind = SpeedTreeWindUpdate;
    ComputeZeroHashes();
}

void DestroySpeedTreeWindManager(void*)
{
    QORVA_DELETE(gSpeedTreeWindManager, kMemTerrain);
    gSpeedTreeWindManager = nullptr;
}

StartupTableRegistration gSpeedTreeWindManagerEntry(CreateSpeedTreeWindManager, DestroySpeedTreeWindManager, 1);

inline bool IsZero(const Vector3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
}  // namespace

SpeedTreeWindManager* GetSpeedTreeWindManager() { return gSpeedTreeWindManager; }

void SpeedTreeWindUpdate()
{
    TimeManager* time = GetTimeManagerPtr();
    if (gSpeedTreeWindManager != nullptr)
        gSpeedTreeWindManager->Update(time != nullptr ? float(time->GetCurTime()) : 0.0f);
}

SpeedTreeWindManager::~SpeedTreeWindManager()
{
    // Only the local winds belong to the manager; the registered ones are merely referred to.
    for (SpeedTreeLocalWind* local : m_LocalWinds)
        QORVA_DELETE(local, kMemTerrain);
}

// The per-tree helpers are inline: in the position-independent player library only inline or
// internal functions are inlined into their callers.
inline SpeedTreeWindManager::Entry* SpeedTreeWindManager::FindEntry(const SpeedTreeWind& wind)
{
    for (Entry& entry : m_Winds)
        if (entry.wind == &wind)
            return &entry;
    return nullptr;
}

void SpeedTreeWindManager::RegisterWind(SpeedTreeWind& wind)
{
    // A wind is listed once at most, which is why UnregisterWind can stop at the first match.
    if (FindEntry(wind) != nullptr)
        return;
    wind.Advance(false, m_Time);
    m_Winds.push_back(Entry{&wind, false});
}

void SpeedTreeWindManager::UnregisterWind(SpeedTreeWind& wind)
{
    for (auto at = m_Winds.begin(); at != m_Winds.end(); ++at)
        if (at->wind == &wind)
        {
            m_Winds.erase(at);
            return;
        }
}

Vector3f SpeedTreeWindManager::SumGlobalWind()
{
    Vector3f sum(0, 0, 0);
    // The sum is shared by all trees, so it cannot depend on a tree's bounds and an empty box
    // stands in for them. Each direction is scaled by its w before adding, so opposing zones of
    // equal strength cancel out.
    const AABB any(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    GetWindManager().ForEach([&](const WindZone& zone) {
        Vector4f wind;
        if (zone.GetMode() == 0 && zone.ComputeSpeedTreeWind(any, wind))
            sum += Vector3f(wind.x, wind.y, wind.z) * wind.w;
    });
    m_GlobalWind = sum;
    // GetGlobalWind compares this stamp with m_Time, so the zones are summed again only after
    // Update has moved the time on. The separate flag is needed because both times start at 0.
    m_GlobalWindTime = m_Time;
    m_GlobalWindCached = true;
    return m_GlobalWind;
}

inline Vector3f SpeedTreeWindManager::ZoneSum(const AABB& bounds) const
{
    Vector3f sum(0, 0, 0);
    GetWindManager().ForEach([&](const WindZone& zone) {
        Vector4f wind;
        if (zone.GetMode() == 1 && zone.ComputeSpeedTreeWind(bounds, wind))
            sum += Vector3f(wind.x, wind.y, wind.z) * wind.w;
    });
    return sum;
}

void SpeedTreeWindManager::Update(float time)
{
    // Read before m_Time changes, so this is the sum the trees were already given since the last
    // update, if one of them asked for it.
    const Vector3f g = GetGlobalWind();
    for (Entry& entry : m_Winds)
    {
        // A wind that was not requested since the last update is not advanced and only receives
        // the new time. Clearing the mark means trees must ask again to keep their wind moving.
        if (entry.used)
        {
            entry.wind->SetWindVector(g);
            entry.wind->Advance(true, time);
            entry.used = false;
        }
        else
            entry.wind->SetLastTime(time);
    }
    for (SpeedTreeLocalWind* local : m_LocalWinds)
    {
        if (local->used)
        {
            // The bounds are those of the tree's last request. Once they lie outside the spherical
            // zones the target becomes plain g, which later lets WindForInstance drop the copy.
            local->wind.SetWindVector(g + ZoneSum(local->bounds));
            local->wind.Advance(true, time);
            local->used = false;
        }
        else
            local->wind.SetLastTime(time);
    }
    m_Time = time;
}

// Works in three steps: take the asset's shared wind, unless it is unregistered or calm; make a
// local wind when the bounds meet a spherical zone; check whether a local wind can be given up.
// The caller keeps slot between calls, but the manager owns the object. Null means the tree has no
// wind.
inline SpeedTreeWind* SpeedTreeWindManager::WindForInstance(const AABB& bounds, SpeedTreeLocalWind*& slot, SpeedTreeWindAsset& asset)
{
    const Vector3f g = GetGlobalWind();
    Entry* entry = FindEntry(asset.GetWind());
    // All three conditions are needed: a wind in transition has to play out, and a non-zero global
    // sum can only become its target in Update if the wind is marked used.
    if (entry != nullptr && entry->wind->GetTargetStrength() == 0.0f && !entry->wind->IsInTransition() && IsZero(g))
        entry = nullptr;  // the calm shared wind is not used
    // Marked even if a local wind is returned below, so the shared wind keeps moving while the
    // tree is away from it.
    if (entry != nullptr)
        entry->used = true;
    const Vector3f z = ZoneSum(bounds);
    if (slot == nullptr && !IsZero(z))
    {
        SpeedTreeLocalWind* local = QORVA_NEW(SpeedTreeLocalWind, kMemTerrain)();
        // Copying the shared wind lets the tree carry on from its present motion. Without one,
        // only the parameters are taken over and the new wind is advanced to the manager's time.
        if (entry != nullptr)
            local->wind = *entry->wind;
        else
        {
            local->wind.CopyParameters(asset.GetWind());
            local->wind.Advance(true, m_Time);
        }
        local->wind.SetWindVector(z + g);
        m_LocalWinds.insert(std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), local), local);
        slot = local;
    }
    if (slot != nullptr)
    {
        slot->bounds = bounds;
        if (slot->wind.IsInTransition())
        {
            slot->used = true;
            return &slot->wind;
        }
        // The settled target, direction times strength, is compared with the global sum. A
        // difference of at most 1e-5 (1e-10 squared) means the spherical zones no longer add
        // anything that counts, so the copy is deleted and the tree falls back to the shared wind,
        // or to null when that is calm.
        const Vector3f d = g - slot->wind.GetTargetDirection() * slot->wind.GetTargetStrength();
        if (Dot(d, d) <= 1e-5f * 1e-5f)
        {
            ReleaseLocalWind(slot);
            slot = nullptr;
        }
        else
        {
            slot->used = true;
            return &slot->wind;
        }
    }
    return entry != nullptr ? entry->wind : nullptr;
}

SpeedTreeWind* SpeedTreeWindManager::GetWindForInstance(const AABB& bounds, SpeedTreeLocalWind*& slot, SpeedTreeWindAsset& asset)
{
    return WindForInstance(bounds, slot, asset);
}

namespace
{
inline void StepClocks(const SpeedTreeWind& wind, float* clocks)
{
    // Four clocks at a time (each lane the same float sum as one at a time), then the last two.
    static_assert(SpeedTreeWind::kOscillationCount == 10, "two groups of four and two");
    const float* increments = wind.GetFrameIncrements();
    Store4Unaligned(clocks, Load4Unaligned(clocks) + Load4Unaligned(increments));
    Store4Unaligned(clocks + 4, Load4Unaligned(clocks + 4) + Load4Unaligned(increments + 4));
    clocks[8] += increments[8];
    clocks[9] += increments[9];
}
}  // namespace

SpeedTreeWind* SpeedTreeWindManager::UpdateWindInstance(SpeedTreeWindInstance& instance, SpeedTreeLocalWind*& slot, const AABB& bounds,
                                                        SpeedTreeWindAsset& asset)
{
    SpeedTreeWind* wind = WindForInstance(bounds, slot, asset);
    if (wind == nullptr)
        instance = SpeedTreeWindInstance();
    else if (instance.time != m_Time)
    {
        // The stamp makes repeated calls at the same manager time step the clocks only once.
        instance.time = m_Time;
        StepClocks(*wind, instance.clocks);
    }
    return wind;
}

void SpeedTreeWindManager::ReleaseLocalWind(SpeedTreeLocalWind* local)
{
    if (local == nullptr)
        return;
    // The search needs m_LocalWinds sorted by address, which the insertion in WindForInstance
    // keeps up. The object is gone afterwards, so the caller has to clear its own pointer.
    const auto at = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), local);
    if (at != m_LocalWinds.end() && *at == local)
        m_LocalWinds.erase(at);
    QORVA_DELETE(local, kMemTerrain);
}

void AddFrameIncrements(const SpeedTreeWind& wind, float* clocks) { StepClocks(wind, clocks); }

// Sets the order that GetWindLayout records: one float, then the vectors, hence 1 + 15 = 16 or 1 +
// 3 = 4 properties. The hash is not computed here; callers that need it do so afterwards.
void SetupWindPropertyLayout(ShaderPropertySheet& sheet, bool billboard)
{
    sheet.Clear(true);
    sheet.ReserveProperties(billboard ? 4 : 16);
    sheet.SetFloat(WindEnabledName(), 0.0f);
    if (billboard)
        for (int i : kBillboardVectors)
            sheet.SetVector(WindVectorName(i), Vector4f(0, 0, 0, 0));
    else
        for (int i = 0; i < SpeedTreeWind::kShaderVectorCount; ++i)
            sheet.SetVector(WindVectorName(i), Vector4f(0, 0, 0, 0));
}

namespace
{
// The names and descriptors of a sheet just laid out by SetupWindPropertyLayout: the enabled float
// at offset 0, then the vectors back to back, so the values form one block of 61 (billboard: 13)
// floats.
struct WindLayout
{
    int count = 0;
    int bytes = 0;
    uint32_t layoutHash = 0;
    int32_t names[1 + SpeedTreeWind::kShaderVectorCount] = {};
    uint32_t descs[1 + SpeedTreeWind::kShaderVectorCount] = {};
};

const WindLayout& GetWindLayout(bool billboard)
{
    // Taken once from sheets that were really laid out, so it follows SetupWindPropertyLayout by
    // itself. The elements must not move later, because a sheet's tag is the address of its
    // WindLayout.
    static const auto layouts = [] {
        std::array<WindLayout, 2> made;
        for (int form = 0; form < 2; ++form)
        {
            ShaderPropertySheet sheet(kMemTempAlloc);
            SetupWindPropertyLayout(sheet, form == 1);
            WindLayout& layout = made[form];
            layout.count = sheet.GetPropertyCount();
            layout.bytes = sheet.GetDataSize();
            layout.layoutHash = sheet.ComputeLayoutHash();
            for (int i = 0; i < layout.count; ++i)
            {
                layout.names[i] = sheet.GetNameID(i);
                layout.descs[i] = sheet.GetDescriptor(i);
            }
        }
        return made;
    }();
    return layouts[billboard ? 1 : 0];
}

// The sheet's value block when it still has exactly the prepared layout, else null. A sheet found
// to have it carries the layout's tag until its layout changes, so later frames skip the check.
float* PreparedWindValues(ShaderPropertySheet& sheet, const WindLayout& layout)
{
    if (sheet.GetCheckedLayout() == &layout)
        return reinterpret_cast<float*>(sheet.GetValuesForRewrite());
    if (sheet.GetPropertyCount() != layout.count || sheet.GetDataSize() != layout.bytes ||
        sheet.GetRangeEnd(kShaderPropFloat) != 1 || sheet.GetRangeEnd(kShaderPropVector) != layout.count)
        return nullptr;
    for (int i = 0; i < layout.count; ++i)
        if (sheet.GetNameID(i) != layout.names[i] || sheet.GetDescriptor(i) != layout.descs[i])
            return nullptr;
    float* values = sheet.GetWritableArray(kShaderPropFloat, layout.names[0], 1);
    if (values != nullptr)
        sheet.SetCheckedLayout(&layout);
    return values;
}

// Where the tree's ten clocks go in the full table: vector * 4 + component.
template<int... Slots>
struct ClockSlots
{
    // Unrolled with constant offsets.
    static void Write(float* out, const float* clocks)
    {
        // The comma fold runs left to right, so the clocks land in the slots in order. Clock 2
        // goes to 2 * 4 + 2 = 10, the z component of vector 2.
        int r = 0;
        ((out[Slots] = clocks[r++]), ...);
    }
};
using TableClockSlots = ClockSlots<1 * 4 + 0, 2 * 4 + 0, 2 * 4 + 2, 8 * 4 + 0, 9 * 4 + 0, 10 * 4 + 2, 11 * 4 + 0, 12 * 4 + 0, 13 * 4 + 2, 14 * 4 + 0>;

// The values in the order of the laid-out sheet after the enabled float: 60 (billboard: 12) floats.
void WriteWindTable(float* out, bool billboard, const SpeedTreeWind& wind, const SpeedTreeWindInstance& instance)
{
    const Vector4f* table = wind.GetShaderTable();
    if (billboard)
    {
        std::memcpy(out, &table[0], sizeof(Vector4f));
        std::memcpy(out + 4, &table[1], sizeof(Vector4f));
        // In the full form this float, the x of vector 1, holds the tree's first clock. A
        // billboard gets 0 instead, and CopyBillboardWindProperties keeps the same rule.
        out[4] = 0.0f;
        std::memcpy(out + 8, &table[6], sizeof(Vector4f));
        return;
    }
    // The shared table goes first and the tree's own clocks then replace ten of its floats; in the
    // other order the copy would wipe them out.
    std::memcpy(out, table, sizeof(Vector4f) * SpeedTreeWind::kShaderVectorCount);
    TableClockSlots::Write(out, instance.clocks);
}
}  // namespace

void SetWindShaderProperties(ShaderPropertySheet& sheet, bool billboard, const SpeedTreeWind* wind, const SpeedTreeWindInstance& instance)
{
    if (wind == nullptr)
    {
        // A sheet with the hash of the zero form is taken to hold it already, so a tree that stays
        // without wind costs one comparison.
        if (sheet.GetHash() == gZeroSheetHash[billboard ? 1 : 0])
            return;
        SetupWindPropertyLayout(sheet, billboard);
        sheet.ComputeHash();
        return;
    }
    const WindLayout& layout = GetWindLayout(billboard);
    if (float* values = PreparedWindValues(sheet, layout))
    {
        // The prepared layout: the values go straight into the sheet's block, and only they are
        // hashed, when the hash is asked for (the layout was checked entry by entry, so its hash
        // is the recorded one).
        values[0] = 1.0f;
        WriteWindTable(values + 1, billboard, *wind, instance);
        sheet.ComputeHashWithLayout(layout.layoutHash);
        return;
    }
    else
    {
        // Room for 15 vectors of four floats; the billboard form fills the first 12. Setting by
        // name copes with a sheet of another layout, whose hash must then be computed in full.
        float t[4 * SpeedTreeWind::kShaderVectorCount];
        WriteWindTable(t, billboard, *wind, instance);
        sheet.SetFloat(WindEnabledName(), 1.0f);
        const int count = billboard ? 3 : SpeedTreeWind::kShaderVectorCount;
        for (int k = 0; k < count; ++k)
            sheet.SetVector(WindVectorName(billboard ? kBillboardVectors[k] : k), Vector4f(t[4 * k], t[4 * k + 1], t[4 * k + 2], t[4 * k + 3]));
    }
    sheet.ComputeHash();
}

void CopyBillboardWindProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& source)
{
    // Starting from zeros, whatever the source lacks ends up as 0 and not as an old value of the
    // destination.
    SetupWindPropertyLayout(destination, true);
    const int enabled = source.FindProperty(WindEnabledName(), kShaderPropFloat);
    if (enabled >= 0)
        destination.SetFloat(WindEnabledName(), source.GetFloat(enabled));
    for (int i : kBillboardVectors)
    {
        const int at = source.FindProperty(WindVectorName(i), kShaderPropVector);
        if (at < 0)
            continue;
        const ColorRGBAf v = source.GetVector(at);
        destination.SetVector(WindVectorName(i), Vector4f(i == 1 ? 0.0f : v.r, v.g, v.b, v.a));
    }
}
