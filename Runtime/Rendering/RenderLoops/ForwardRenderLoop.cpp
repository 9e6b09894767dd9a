/*
 * Draws a list of collected objects with forward lighting, from pass selection to draw calls.
 * DoForwardRenderLoop copies the objects into a reference-counted ForwardRenderLoop, which
 * BuildForwardPasses fills with light blocks and one entry per qualifying shader pass.
 * SortForwardPasses then orders the entries, often in a job while the calling thread renders
 * shadow maps. ScheduleForwardDrawJobs cuts the sorted list into contiguous ranges, and
 * ForwardDrawJob walks one range, batching neighbours with equal state and running callback nodes
 * between render queues. The draw jobs read the loop side by side, so its lists and flags have to
 * be final before they start.
 */
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Culling/BaseRenderer.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Rendering/Camera.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/RenderManager.h"
#include "Rendering/RenderLoops/RenderNodeBatcher.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Rendering/Shadows/ShadowMapRendering.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{

// Window ends are exclusive. The opaque loop covers queues 0 to 2500 and the transparent loop
// starts at 2501, so a callback node on layer 2500 belongs to the first and one on 2501 to the
// second.
const int kOpaqueWindowEnd = 2501;
const int kTransparentWindowEnd = 5000;
// Keeps short lists from being split into jobs that cost more to start than to run: 100 entries
// stay in one job however many workers there are.
const int kMinEntriesPerJob = 128;
// The three distances have to shrink in this order. Finding the node four entries ahead reads the
// object record fetched at distance eight, and finding the material slot two ahead reads the node
// fetched at distance four.
const int kForwardPrefetchObject = 8;
const int kForwardPrefetchNode = 4;
const int kForwardPrefetchMaterial = 2;

uint32_t ForwardFloatBits(float f)
{
    // The copy through memcpy reads the float's bits without breaking the aliasing rules;
    // compilers turn it into a register move.
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// A missing shader sorts as ID 0. Instance IDs are signed, so the radix fields bias this value
// before comparing it as unsigned.
int ForwardShaderID(const Shader* shader) { return shader != nullptr ? shader->GetInstanceID() : 0; }

struct ForwardSortKeys
{
    // Both pointers are borrowed from the loop's object array and the node queue, so they hold
    // only while neither container is resized.
    const RenderObjectEntry* o;
    const RenderNode* n;
};

// GetNodeLightmapIndices, read in place.
inline uint32_t ForwardLightmapIndices(const RenderNode& node)
{
    // The static index goes into the low 16 bits and the dynamic one into the high 16: static 3
    // with dynamic 1 gives 0x00010003. The radix fields use this value where the comparators use
    // GetNodeLightmapIndices, so both have to agree.
    const LightmapIndices& indices = node.rendererData.m_LightmapIndex;
    return (uint32_t)indices.indices[kStaticLightmap] | ((uint32_t)indices.indices[kDynamicLightmap] << 16);
}

ForwardSortKeys ForwardSortKeysOf(const ForwardSortState& s, const ForwardPassEntry& e)
{
    const RenderObjectEntry& o = s.loop->objects[(size_t)e.objectIndex];
    return ForwardSortKeys{&o, &s.loop->context->queue->GetNode(o.nodeIndex)};
}
}  // namespace


// ---------------------------------------------------------------------------------------------
// Sorting

#define QORVA_SORT_KEY(a, b)   \
    do                         \
    {                          \
        if ((a) != (b))        \
            return (a) < (b);  \
    } while (0)

// Defines the opaque order. The macro returns at the first key that differs, so a key counts only
// among entries equal in all the keys above it, and swapped arguments mean descending order.
// ForwardSortFieldsOf<true> has to list the same keys in the same order and direction; a key
// changed here without a change there has no effect on the drawn order.
bool ForwardOpaqueSortLess(const ForwardSortState& s, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const ForwardSortKeys ka = ForwardSortKeysOf(s, a), kb = ForwardSortKeysOf(s, b);
    QORVA_SORT_KEY(ka.n->rendererData.m_GlobalLayeringData, kb.n->rendererData.m_GlobalLayeringData);
    QORVA_SORT_KEY(ka.o->renderQueue, kb.o->renderQueue);
    // The first entry of an object goes first.
    QORVA_SORT_KEY((b.key & kForwardPassFirstOfObject) != 0, (a.key & kForwardPassFirstOfObject) != 0);
    // The top eight bits of a float are its sign and most of its exponent, so a bucket spans a
    // factor of four: -2 and -7.9 both give 0xC0, -8 gives 0xC1. For negative distances this puts
    // the smaller magnitude first, the same direction as the exact distance key further down.
    // Coarse buckets leave long runs in which the state keys below can group entries into batches.
    if (s.depthSort)
        QORVA_SORT_KEY(ForwardFloatBits(ka.o->sortDistance) >> 24, ForwardFloatBits(kb.o->sortDistance) >> 24);
    QORVA_SORT_KEY(GetNodeLightmapIndices(*ka.n), GetNodeLightmapIndices(*kb.n));
    QORVA_SORT_KEY((int32_t)kb.n->extraStreamID, (int32_t)ka.n->extraStreamID);
    QORVA_SORT_KEY(ForwardShaderID(ka.o->shader), ForwardShaderID(kb.o->shader));
    QORVA_SORT_KEY(ka.o->materialID, kb.o->materialID);
    QORVA_SORT_KEY(a.PassIndex(), b.PassIndex());
    QORVA_SORT_KEY(kb.o->meshKey, ka.o->meshKey);
    QORVA_SORT_KEY(kb.o->sortDistance, ka.o->sortDistance);
    QORVA_SORT_KEY(kb.n->secondaryOrder, ka.n->secondaryOrder);
    // The object index settles what is left, so entries of different objects never compare equal
    // and the order does not depend on the sort algorithm.
    return a.objectIndex < b.objectIndex;
}

// Defines the transparent order. Blending depends on draw order, so the exact distance comes
// before all the state keys, ascending: -10 is drawn before -3. Shader and material group only
// entries that tie on distance, secondary order and material index. ForwardSortFieldsOf<false> has
// to mirror any change.
bool ForwardTransparentSortLess(const ForwardSortState& s, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const ForwardSortKeys ka = ForwardSortKeysOf(s, a), kb = ForwardSortKeysOf(s, b);
    QORVA_SORT_KEY(ka.n->rendererData.m_GlobalLayeringData, kb.n->rendererData.m_GlobalLayeringData);
    QORVA_SORT_KEY(ka.o->renderQueue, kb.o->renderQueue);
    QORVA_SORT_KEY(ka.o->sortDistance, kb.o->sortDistance);
    QORVA_SORT_KEY(ka.n->secondaryOrder, kb.n->secondaryOrder);
    QORVA_SORT_KEY(ka.o->materialIndex, kb.o->materialIndex);
    QORVA_SORT_KEY((b.key & kForwardPassFirstOfObject) != 0, (a.key & kForwardPassFirstOfObject) != 0);
    QORVA_SORT_KEY(GetNodeLightmapIndices(*ka.n), GetNodeLightmapIndices(*kb.n));
    QORVA_SORT_KEY((int32_t)kb.n->extraStreamID, (int32_t)ka.n->extraStreamID);
    QORVA_SORT_KEY(ForwardShaderID(ka.o->shader), ForwardShaderID(kb.o->shader));
    QORVA_SORT_KEY(ka.o->materialID, kb.o->materialID);
    QORVA_SORT_KEY(a.PassIndex(), b.PassIndex());
    return a.objectIndex < b.objectIndex;
}
#undef QORVA_SORT_KEY

// The sort itself does not call the comparators: every entry's keys are turned into unsigned
// fields whose ascending order is the comparator's order of that key (descending keys inverted,
// signed ones biased, floats mapped to their ordered bits with -0 as +0). Each field keeps only
// the bits that vary in this list, the fields are packed most significant first into one wide
// integer per entry, and a stable radix sort over its bytes orders the list: the result is the
// comparator's order, ties kept in list order (as std::stable_sort would). Compared with a
// comparison sort that follows every entry to its object and node on each comparison, each entry
// is read once.
namespace
{
const int kForwardSortFields = 16;   // 13 keys at most, padded with constants
// Holds the object index in both orders, after the last real key, which lets SortForwardPasses
// drop that key by position without knowing which order was built.
const int kForwardSortObjectField = 12;

// Maps floats to unsigned integers that sort the same way. Non-negative values get the top bit
// set; negative ones are inverted, because their raw bits grow with magnitude. So -2 gives
// 0x3FFFFFFF, -1 gives 0x407FFFFF, 0 gives 0x80000000 and 1 gives 0xBF800000.
uint32_t ForwardOrderedFloat(float f)
{
    if (f == 0.0f)
        f = 0.0f;   // -0 and +0 compare equal
    const uint32_t u = ForwardFloatBits(f);
    return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}
// Flipping the sign bit moves negative values below the others: -1 becomes 0x7FFFFFFF, 0 becomes
// 0x80000000 and 1 becomes 0x80000001.
uint32_t ForwardOrderedInt(int32_t v) { return (uint32_t)v ^ 0x80000000u; }

// Writes the entry's kForwardSortFields fields (the transparent order has one key fewer: its
// last field before the object index is a constant).
template <bool kOpaque>
inline void ForwardSortFieldsOf(const ForwardSortState& s, const ForwardPassEntry& e, uint32_t* f)
{
    const ForwardSortKeys k = ForwardSortKeysOf(s, e);
    // Inverted so that the first entry of an object gets the smaller value and sorts ahead in
    // ascending order.
    const uint32_t notFirst = (e.key & kForwardPassFirstOfObject) != 0 ? 0u : 1u;
    const uint32_t lightmapIndices = ForwardLightmapIndices(*k.n);
    f[0] = k.n->rendererData.m_GlobalLayeringData;
    f[1] = k.o->renderQueue;
    if (kOpaque)
    {
        f[2] = notFirst;
        // The raw bits are used here, not the ordered ones, because the comparator also compares
        // raw bits. With depth sorting off the field is constant, so it takes no room in the
        // packed key.
        f[3] = s.depthSort ? ForwardFloatBits(k.o->sortDistance) >> 24 : 0u;
        f[4] = lightmapIndices;
        // Inverting all bits reverses the unsigned order, which is how a descending key fits into
        // an ascending sort; the inversion comes after the sign bias.
        f[5] = ~ForwardOrderedInt((int32_t)k.n->extraStreamID);
        f[6] = ForwardOrderedInt(ForwardShaderID(k.o->shader));
        f[7] = ForwardOrderedInt(k.o->materialID);
        f[8] = (uint32_t)e.PassIndex();
        f[9] = ~k.o->meshKey;
        f[10] = ~ForwardOrderedFloat(k.o->sortDistance);
        f[11] = ~(uint32_t)k.n->secondaryOrder;
    }
    else
    {
        f[2] = ForwardOrderedFloat(k.o->sortDistance);
        f[3] = k.n->secondaryOrder;
        f[4] = k.o->materialIndex;
        f[5] = notFirst;
        f[6] = lightmapIndices;
        f[7] = ~ForwardOrderedInt((int32_t)k.n->extraStreamID);
        f[8] = ForwardOrderedInt(ForwardShaderID(k.o->shader));
        f[9] = ForwardOrderedInt(k.o->materialID);
        f[10] = (uint32_t)e.PassIndex();
        f[11] = 0;
    }
    f[kForwardSortObjectField] = ForwardOrderedInt(e.objectIndex);
    // The padding is constant, so it never shows up as varying and adds nothing to the key.
    f[13] = f[14] = f[15] = 0;
}

// Every entry's fields, and the bits of each field that vary in the list (ORed differences from
// the first entry's); false when the entries are not in object order.
// Every entry's fields, and the bits of each field that vary in the list (ORed differences from
// the first entry's, four fields at a time once all are written: reading them back right after
// the scalar stores would stall); false when the entries are not in object order.
template <bool kOpaque>
bool ForwardBuildSortFields(const ForwardSortState& state, const ForwardPassEntry* passes, size_t n, uint32_t* fields, uint32_t* varying)
{
    bool objectOrder = true;
    ForwardSortFieldsOf<kOpaque>(state, passes[0], fields);
    for (size_t i = 1; i < n; ++i)
    {
        ForwardSortFieldsOf<kOpaque>(state, passes[i], fields + i * kForwardSortFields);
        // Equal neighbours are allowed, since an object with several passes has several entries in
        // a row. BuildForwardPasses appends in object order, so its lists pass this test.
        objectOrder &= passes[i].objectIndex >= passes[i - 1].objectIndex;
    }
    typedef uint32_t Lanes __attribute__((vector_size(16)));
    static_assert(kForwardSortFields == 16, "the fields go four to a vector");
    Lanes first[4], diff[4] = {};
    std::memcpy(first, fields, sizeof(first));
    for (size_t i = 1; i < n; ++i)
    {
        Lanes lanes[4];
        std::memcpy(lanes, fields + i * kForwardSortFields, sizeof(lanes));
        // XOR with the first entry marks the bits in which an entry differs from it, and OR
        // collects them over the list. A bit left at zero has the same value in the whole list and
        // cannot affect the order.
        diff[0] |= lanes[0] ^ first[0];
        diff[1] |= lanes[1] ^ first[1];
        diff[2] |= lanes[2] ^ first[2];
        diff[3] |= lanes[3] ^ first[3];
    }
    std::memcpy(varying, diff, sizeof(diff));
    return objectOrder;
}

// One 64-bit key per entry from kActive fields (the common lists vary in a few keys only): the
// entry index in the low bits, each field at its position.
template <int kActive>
void ForwardPackKeys(const uint32_t* fields, size_t n, const int* active, const uint32_t* mask, const int* position, uint64_t* key)
{
    // The field count is a template argument, so the inner loop has a fixed length that the
    // compiler can unroll.
    int field[kActive], shift[kActive];
    uint32_t keep[kActive];
    for (int a = 0; a < kActive; ++a)
    {
        field[a] = active[a];
        keep[a] = mask[a];
        shift[a] = position[a];
    }
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t* f = fields + i * kForwardSortFields;
        uint64_t value = (uint64_t)i;
        for (int a = 0; a < kActive; ++a)
            value |= (uint64_t)(f[field[a]] & keep[a]) << shift[a];
        key[i] = value;
    }
}

// Zero is handled apart because __builtin_clzll is undefined for it. A list of 1000 entries has a
// highest index of 999, which needs 10 bits.
int ForwardBitWidth(uint64_t range) { return range == 0 ? 0 : 64 - __builtin_clzll(range); }

// Stable least-significant-digit radix sort of 64-bit keys on bits [lowBit, lowBit + bits), in
// digits of 8 to 11 bits (the width that costs least for this many keys); digits every key shares
// are skipped. Returns the buffer that holds the result.
uint64_t* ForwardRadixSortKeys(uint64_t* keys, uint64_t* scratch, size_t n, int lowBit, int bits)
{
    // Wider digits need fewer passes but more buckets to clear and sum. For 1000 keys of 20 bits,
    // 8-bit digits cost 3 * (4000 + 768) = 14304, 9-bit 16608, 10-bit 2 * (4000 + 3072) = 14144
    // and 11-bit 20288, so 10 is chosen.
    int width = 8;
    size_t best = ~(size_t)0;
    for (int w = 8; w <= 11; ++w)
    {
        // Per pass: a counting and a scattering read of every key, and the buckets' sums.
        const size_t passes = (size_t)((bits + w - 1) / w);
        const size_t cost = passes * (4 * n + (size_t(3) << w));
        if (cost < best)
        {
            best = cost;
            width = w;
        }
    }
    const uint32_t buckets = 1u << width;
    const uint64_t digitMask = buckets - 1;
    // Sized for the widest digit, 2048 buckets; a pass clears and reads only the part its width
    // uses.
    uint32_t count[1u << 11];
    // The last digit may reach above lowBit + bits. The caller leaves those key bits zero, so they
    // do not disturb the order.
    for (int shift = lowBit; shift < lowBit + bits; shift += width)
    {
        std::memset(count, 0, sizeof(uint32_t) * buckets);
        for (size_t i = 0; i < n; ++i)
            ++count[(keys[i] >> shift) & digitMask];
        // When the bucket of the first key holds all n keys, this digit cannot reorder anything.
        // Skipping also skips the swap, so keys still points at the current data.
        if (count[(keys[0] >> shift) & digitMask] == n)
            continue;
        // Turns the counts into each bucket's first output slot: counts 3, 0, 2 become 0, 3, 3.
        uint32_t sum = 0;
        for (uint32_t b = 0; b < buckets; ++b)
        {
            const uint32_t t = count[b];
            count[b] = sum;
            sum += t;
        }
        // Keys are scattered in their current order, so equal digits keep the order of the
        // earlier, less significant passes. The whole sort relies on this.
        for (size_t i = 0; i < n; ++i)
        {
            const uint64_t k = keys[i];
            scratch[count[(k >> shift) & digitMask]++] = k;
        }
        // Swaps the local pointers only. The result ends in either buffer depending on how many
        // passes ran, so the caller has to use the returned pointer.
        std::swap(keys, scratch);
    }
    return keys;
}

// Keys wider than 64 bits: a stable radix sort of entry indices over the packed words (word 0
// holds the lowest bits).
const uint32_t* ForwardRadixSortWide(const uint64_t* keys, int words, uint32_t* order, uint32_t* scratch, size_t n, int bits)
{
    // Moves 32-bit indices instead of the multi-word keys, which stay in place and are looked up
    // through order.
    for (size_t i = 0; i < n; ++i)
        order[i] = (uint32_t)i;
    // Eight-bit digits divide a 64-bit word evenly, so no digit straddles two words. With 70 bits
    // there are 9 digits, and digit 8 is read from word 1 at shift 0.
    const int digits = (bits + 7) / 8;
    for (int d = 0; d < digits; ++d)
    {
        const size_t word = (size_t)(d >> 3);
        const int shift = (d & 7) * 8;
        uint32_t count[256] = {};
        for (size_t i = 0; i < n; ++i)
            ++count[(keys[(size_t)order[i] * (size_t)words + word] >> shift) & 0xFF];
        if (count[(keys[word] >> shift) & 0xFF] == n)
            continue;
        uint32_t sum = 0;
        for (int b = 0; b < 256; ++b)
        {
            const uint32_t t = count[b];
            count[b] = sum;
            sum += t;
        }
        for (size_t i = 0; i < n; ++i)
        {
            const uint32_t e = order[i];
            scratch[count[(keys[(size_t)e * (size_t)words + word] >> shift) & 0xFF]++] = e;
        }
        std::swap(order, scratch);
    }
    return order;
}
}  // namespace

void SortForwardPasses(ForwardRenderLoop& loop, bool opaque, bool depthSort)
{
    // Sorts loop.passes in place and changes nothing else in the loop, but it reads the objects
    // and their nodes, so these must not change meanwhile. Lists below two entries leave early;
    // the code after this reads the first entry and takes the width of n - 1.
    const size_t n = loop.passes.size();
    if (n < 2)
        return;
    const ForwardSortState state{&loop, depthSort};

    // The fields of every entry, and the bits of each field that vary in this list: where all
    // values share their bits above some position, their low bits alone order them.
    dynamic_array<uint32_t> fields(kMemTempJobAlloc);
    fields.resize_uninitialized(n * kForwardSortFields);
    uint32_t varying[kForwardSortFields];
    const bool objectOrder = opaque ? ForwardBuildSortFields<true>(state, loop.passes.data(), n, fields.data(), varying)
                                    : ForwardBuildSortFields<false>(state, loop.passes.data(), n, fields.data(), varying);
    // In an object-ordered list, ties on the other keys already stand in object order and both
    // radix sorts are stable, so the object index need not take up key bits.
    if (objectOrder)
        varying[kForwardSortObjectField] = 0;
    int active[kForwardSortFields], width[kForwardSortFields];
    uint32_t mask[kForwardSortFields];
    int activeCount = 0, totalBits = 0;
    for (int k = 0; k < kForwardSortFields; ++k)
    {
        // Only bits up to the highest varying one are kept. Values 0x105, 0x107 and 0x10C differ
        // from the first by 0x2 and 0x9, together 0xB, so the width is 4; the masked values 5, 7
        // and 12 keep the order.
        const int w = ForwardBitWidth(varying[k]);
        if (w == 0)
            continue;
        active[activeCount] = k;
        width[activeCount] = w;
        // Shifting a 32-bit value by 32 is undefined, so the full-width mask is written out.
        mask[activeCount] = w == 32 ? 0xFFFFFFFFu : (1u << w) - 1u;
        ++activeCount;
        totalBits += w;
    }
    if (totalBits == 0)
        return;   // the list is in order already

    // The sorted entries are written over loop.passes, so they have to be read from a copy.
    dynamic_array<ForwardPassEntry> source(kMemTempJobAlloc);
    source.assign(loop.passes.begin(), loop.passes.end());
    // Whatever the index takes is lost to the fields: with 1000 entries it takes 10 bits, leaving
    // 54 before the multi-word path is needed.
    const int indexBits = ForwardBitWidth(n - 1);
    if (totalBits + indexBits <= 64)
    {
        // One word per entry: the fields most significant first, the entry index in the low bits.
        dynamic_array<uint64_t> keys(kMemTempJobAlloc);
        // The first half holds the keys, the second is the radix sort's scratch buffer.
        keys.resize_uninitialized(2 * n);
        uint64_t* key = keys.data();
        int position[kForwardSortFields];   // each active field's lowest bit in the key
        // Positions are handed out from the least significant field upwards, starting above the
        // index. With widths 3 and 5 and a 10-bit index, the second field starts at bit 10 and the
        // first at bit 15, so the first field decides.
        for (int a = activeCount - 1, bit = indexBits; a >= 0; --a)
        {
            position[a] = bit;
            bit += width[a];
        }
        switch (activeCount)
        {
            case 1: ForwardPackKeys<1>(fields.data(), n, active, mask, position, key); break;
            case 2: ForwardPackKeys<2>(fields.data(), n, active, mask, position, key); break;
            case 3: ForwardPackKeys<3>(fields.data(), n, active, mask, position, key); break;
            case 4: ForwardPackKeys<4>(fields.data(), n, active, mask, position, key); break;
            default:
                for (size_t i = 0; i < n; ++i)
                {
                    const uint32_t* f = fields.data() + i * kForwardSortFields;
                    uint64_t value = (uint64_t)i;
                    for (int a = 0; a < activeCount; ++a)
                        value |= (uint64_t)(f[active[a]] & mask[a]) << position[a];
                    key[i] = value;
                }
                break;
        }
        // The index bits are left out of the sort: the keys start in index order and the sort is
        // stable, so ties stay in list order. The low bits then say which source entry each sorted
        // key came from.
        const uint64_t* sorted = ForwardRadixSortKeys(key, key + n, n, indexBits, totalBits);
        const uint64_t indexMask = (1ull << indexBits) - 1;
        for (size_t i = 0; i < n; ++i)
            loop.passes[i] = source[(size_t)(sorted[i] & indexMask)];
        return;
    }

    // Wider keys: packed into several words, the last field in the lowest bits.
    const int words = (totalBits + 63) / 64;
    dynamic_array<uint64_t> keys(kMemTempJobAlloc);
    // Has to start at zero because the fields are ORed in piece by piece.
    keys.resize_initialized(n * (size_t)words, 0);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t* f = fields.data() + i * kForwardSortFields;
        uint64_t* key = keys.data() + i * (size_t)words;
        int bit = 0;
        for (int a = activeCount - 1; a >= 0; --a)
        {
            const uint64_t v = f[active[a]] & mask[a];
            const int word = bit >> 6, shift = bit & 63;
            key[word] |= v << shift;
            // A field can cross a word boundary: 20 bits at shift 50 leave 14 in this word and 6
            // in the next. Widths are at most 32, so a crossing means shift is at least 33 and the
            // right shift below stays well under 64.
            if (shift + width[a] > 64)
                key[word + 1] |= v >> (64 - shift);
            bit += width[a];
        }
    }
    dynamic_array<uint32_t> order(kMemTempJobAlloc);
    order.resize_uninitialized(2 * n);
    // The result may lie in either half of order, so only the returned pointer is read.
    const uint32_t* sorted = ForwardRadixSortWide(keys.data(), words, order.data(), order.data() + n, n, totalBits);
    for (size_t i = 0; i < n; ++i)
        loop.passes[i] = source[sorted[i]];
}

// ---------------------------------------------------------------------------------------------
// The loop object

ForwardRenderLoop::ForwardRenderLoop(RenderLoopContext& ctx)
    : context(&ctx), lightmapData(), lightmapSettingsData(nullptr), staticLightmapSets(kMemTempJobAlloc),
      dynamicLightmapSets(kMemTempJobAlloc), mainShadowedLight(nullptr), spotCookie(), attenuation(), commandBufferQueue(kMemTempJobAlloc),
      objects(kMemTempJobAlloc), lightOffsets(kMemTempJobAlloc), lightBlocks(kMemTempJobAlloc), passes(kMemTempJobAlloc), shadows(),
      shadowProjection(1), probeContext(), flags(0), opaque(true), depthSort(false)
{
    // The loop can outlive the call that created it, as device jobs hold references to it, so it
    // keeps the context alive itself. The destructor gives this reference back.
    ctx.AddRef();
}

ForwardRenderLoop::~ForwardRenderLoop()
{
    commandBufferQueue.ReleaseNodes();
    // Stays null when no lightmap settings were found, and then there is no snapshot to release.
    if (lightmapSettingsData != nullptr)
        lightmapSettingsData->Release();
    context->Release();
}

// Takes a reference on the scene's lightmap snapshot and lists its textures as flat arrays. out
// points into the caller's two arrays, so these have to outlive it and must not be resized
// afterwards. Without lightmap settings all outputs keep the values the caller gave them. The
// caller releases settingsData.
void AcquireSceneLightmaps(LightmapSettingsData*& settingsData, dynamic_array<LightmapTextureSet>& staticSets,
                           dynamic_array<DynamicLightmapTextureSet>& dynamicSets, SharedLightmapData& out)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    settingsData = settings->AcquireSharedData();
    const LightmapSettingsData& data = *settingsData;
    staticSets.resize_uninitialized(data.lightmapTextures.size());
    for (size_t i = 0; i < data.lightmapTextures.size(); ++i)
    {
        staticSets[i].color = data.lightmapTextures[i].first;
        staticSets[i].directional = data.lightmapTextures[i].second;
    }
    dynamicSets.resize_uninitialized(data.realtimeAtlasTextures.size());
    for (size_t i = 0; i < data.realtimeAtlasTextures.size(); ++i)
    {
        dynamicSets[i].lightmap = data.realtimeAtlasTextures[i].textures[0];
        dynamicSets[i].directionality = data.realtimeAtlasTextures[i].textures[1];
        dynamicSets[i].normal = data.realtimeAtlasTextures[i].textures[2];
    }
    // Filled in last, because resizing the arrays above may move their storage.
    out.directionalMode = data.lightmapsMode;
    out.staticLightmaps = staticSets.data();
    out.staticCount = static_cast<int32_t>(staticSets.size());
    out.dynamicLightmaps = dynamicSets.data();
    out.dynamicCount = static_cast<int32_t>(dynamicSets.size());
}

void ForwardRenderLoop::AcquireLightmaps() { AcquireSceneLightmaps(lightmapSettingsData, staticLightmapSets, dynamicLightmapSets, lightmapData); }

// ---------------------------------------------------------------------------------------------
// Building the pass list

namespace
{
// Decides whether a pass gets an entry for this object. Soft vegetation passes are dropped first
// when that quality setting is off. A vertex-lit object then takes exactly one of the three vertex
// modes besides the always-drawn passes: when lightmapped on RGBM-capable hardware, for example,
// it takes kLightModeVertexLMRGBM and skips the other two.
bool ForwardPassQualifies(const Tinctor::Pass& pass, bool vertexLit, bool lightmapped, bool rgbmCapable, bool softVegetation, bool hasPixelLights)
{
    if ((pass.passFlags & Tinctor::kPassFlagSoftVegetation) != 0 && !softVegetation)
        return false;
    const int mode = pass.lightMode;
    if (vertexLit)
    {
        switch (mode)
        {
            case Tinctor::kLightModeAlways: return true;
            case Tinctor::kLightModeVertex: return !lightmapped;
            case Tinctor::kLightModeVertexLM: return lightmapped && !rgbmCapable;
            case Tinctor::kLightModeVertexLMRGBM: return lightmapped && rgbmCapable;
            default: return false;
        }
    }
    // An additive pass draws once per pixel light, so for an object without any it would be an
    // entry that draws nothing.
    return mode == Tinctor::kLightModeAlways || mode == Tinctor::kLightModeForwardBase || (mode == Tinctor::kLightModeForwardAdd && hasPixelLights);
}
}  // namespace

void BuildForwardPasses(ForwardRenderLoop& loop, int renderingPath, const RenderQualityValues& quality)
{
    RenderLoopContext& context = *loop.context;
    SharedRendererScene& scene = *context.scene;
    const RenderNodeQueue& queue = scene.queue;
    const RenderLightSet& lights = scene.renderLights;
    const RenderMaterialFunctions& materials = GetRenderMaterialFunctions();
    (void)materials;

    ForwardLightOptions options;
    options.pixelLightCount = quality.pixelLightCount;
    options.probeContext = loop.probeContext;
    const bool softVegetation = quality.softVegetation;
    const bool vertexLitPath = renderingPath == 0;
    // Path 0 is the vertex-lit path: with a budget of zero, no light is asked for per pixel.
    if (vertexLitPath)
        options.pixelLightCount = 0;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // Every device of this player decodes RGBM lightmaps in its shaders; the texture units decide.
    const bool rgbmCapable = caps.maxTexUnits > 2;

    // Waits for the work that fills the per-object light lists; the offsets and entries read below
    // are complete only after this.
    SyncFence(scene.perObjectLightsFence);
    const bool hasLightLists = !scene.perObjectLightOffsets.empty();

    const size_t objectCount = loop.objects.size();
    loop.lightOffsets.reserve(objectCount);
    // An estimate of one block with three light pointers per object. The array may still grow and
    // move, which is why the loop stores byte offsets and looks a block up again after each append
    // instead of keeping a pointer.
    loop.lightBlocks.reserve(objectCount * (sizeof(ForwardObjectLights) + 3 * sizeof(void*)));
    loop.passes.reserve(objectCount * 2);

    uint32_t lastBlock = kNoForwardObjectLights;
    for (size_t oi = 0; oi < objectCount; ++oi)
    {
        RenderObjectEntry& o = loop.objects[oi];
        const RenderNode& node = queue.GetNode(o.nodeIndex);
        const bool lightmapped = !IsNoLightmap(node.rendererData.m_LightmapIndex.indices[kStaticLightmap]);
        options.flags = lightmapped ? (uint32_t)kForwardLightLightmapped : 0u;
        // Pushed before any continue below, so lightOffsets stays parallel to objects even for
        // objects that are skipped.
        loop.lightOffsets.push_back(ForwardRenderLoop::kNoLightBlock);

        const Tinctor::RuntimeShader* runtime = o.shader != nullptr ? o.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || runtime->subShaders.empty())
            continue;
        // 0xFFFF marks an object whose sub-shader has not been chosen yet.
        int subShader = o.subShader == 0xFFFF ? -1 : (int)o.subShader;
        if (o.subShader == 0xFFFF)
        {
            // Slot 2 is tried first unless the path is vertex-lit. If it is empty, the object
            // falls back to the vertex-lit slots, 1 with a lightmap and 0 without, so one loop can
            // mix forward and vertex-lit objects. If that slot is empty too, the object gets no
            // passes.
            subShader = vertexLitPath ? -1 : runtime->pathSubShader[2];
            if (subShader == -1)
            {
                options.flags |= kForwardLightVertexLit;
                subShader = runtime->pathSubShader[lightmapped ? 1 : 0];
            }
            if (subShader == -1)
                continue;
            // Stored in the object record because the draw jobs put it into their batching state.
            // It changes the loop's own copy of the list, not the caller's.
            o.subShader = (uint16_t)subShader;
        }
        if (subShader < 0 || subShader >= (int)runtime->subShaders.size())
            continue;
        const Tinctor::SubShader& sub = *runtime->subShaders[(size_t)subShader];
        const bool vertexLit = (options.flags & kForwardLightVertexLit) != 0;
        if (!vertexLit)
        {
            if (sub.forwardBaseOnlyDirectional)
                options.flags |= kForwardLightOnlyDirectional;
            if (!sub.hasForwardAddPass)
                options.flags |= kForwardLightNoAddPass;
        }

        const PerObjectLightEntry* entries = nullptr;
        int entryCount = 0;
        bool dropOffscreen = false;
        if (hasLightLists && o.nodeIndex + 1 < scene.perObjectLightOffsets.size())
        {
            // A node's lights run from its own offset to the next node's, hence the size check
            // above. The top bit is a flag and the other 31 are the position: offsets 0x80000005
            // and 0x00000008 give entries 5, 6 and 7 with dropOffscreen set.
            const uint32_t begin = (uint32_t)scene.perObjectLightOffsets[o.nodeIndex];
            const uint32_t end = (uint32_t)scene.perObjectLightOffsets[o.nodeIndex + 1] & 0x7FFFFFFFu;
            entries = scene.perObjectLights.data() + (begin & 0x7FFFFFFFu);
            entryCount = (int)(end - (begin & 0x7FFFFFFFu));
            dropOffscreen = (begin & 0x80000000u) != 0;
        }
        const uint32_t offset =
            ShareForwardObjectLights(loop.lightBlocks, BuildForwardObjectLights(loop.lightBlocks, entries, entryCount, lights, node, dropOffscreen, options),
                                     lastBlock);
        // Skipped objects append no block, so this is still the last block in the array when the
        // next object is compared with it.
        lastBlock = offset;
        loop.lightOffsets[oi] = offset;
        AddForwardShadowReceivers(loop, node, GetForwardObjectLights(loop.lightBlocks, offset), sub);
        const bool hasPixelLights = GetForwardObjectLights(loop.lightBlocks, offset).pixelLightCount > 0;

        // Passes: the multi-pass bit when two or more qualify.
        int qualifying = 0;
        // Counted ahead of the main loop because the multi-pass bit also goes into the object's
        // first entry. Counting stops at two, since more makes no difference.
        for (int p = 0; p < sub.passCount && qualifying < 2; ++p)
            if (ForwardPassQualifies(*sub.passes[(size_t)p], vertexLit, lightmapped, rgbmCapable, softVegetation, hasPixelLights))
                ++qualifying;
        const uint32_t multi = qualifying >= 2 ? kForwardPassMultiPass : 0u;
        bool first = true;
        for (int p = 0; p < sub.passCount; ++p)
        {
            Tinctor::Pass* pass = sub.passes[(size_t)p];
            if (!ForwardPassQualifies(*pass, vertexLit, lightmapped, rgbmCapable, softVegetation, hasPixelLights))
                continue;
            // A grab pass's texture is made ready (and bound in the global context) as its entry is
            // added; the pixels are grabbed when the entry is drawn.
            if (pass->kind == Tinctor::kPassGrab && context.camera != nullptr)
                loop.grabPasses.Prepare(*pass, MakeGrabPassCamera(*context.camera));
            // The pass index sits in the low eight bits and the light mode above it, next to the
            // flags. Sorting and drawing read both back from the key without touching the pass.
            const uint32_t key = ((uint32_t)pass->lightMode << kForwardPassLightModeShift) | (uint32_t)(p & 0xFF) | multi |
                                 (first ? kForwardPassFirstOfObject : 0u);
            loop.passes.push_back(ForwardPassEntry{pass, (int32_t)oi, key});
            first = false;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

int ForwardEntriesPerJob(int entryCount, int workerCount)
{
    const int w = std::max(1, workerCount);
    // The added one rounds up so that w ranges cover the list: 1000 entries on 4 workers give 251
    // per job, the last taking 247. With 200 entries the minimum of 128 wins, giving two jobs of
    // 128 and 72.
    return std::max(entryCount / w + 1, kMinEntriesPerJob);
}

// Splits the list into contiguous half-open ranges and returns how many there are. The ranges keep
// the sorted order, so running the jobs' results one after another gives the same picture as one
// job.
int ConfigureForwardDrawJobs(int entryCount, int workerCount, int* firstOut, int* endOut, int maxJobs)
{
    // An empty list still yields one empty job, because the last job also runs the callback nodes
    // left in the queue window.
    if (entryCount <= 0)
    {
        if (maxJobs > 0)
        {
            firstOut[0] = 0;
            endOut[0] = 0;
        }
        return 1;
    }
    const int per = ForwardEntriesPerJob(entryCount, workerCount);
    int count = 0;
    for (int start = 0; start < entryCount && count < maxJobs; start += per)
    {
        firstOut[count] = start;
        endOut[count] = std::min(start + per, entryCount);
        ++count;
    }
    // When maxJobs stops the loop early, the last range takes the rest. With 20000 entries, 100
    // workers and 64 jobs, a range is 201 entries; the last one starts at 12663 and runs to 20000.
    if (count > 0)
        endOut[count - 1] = entryCount;
    return count;
}

namespace
{
// Everything one draw job owns: a private pass context, its range of entries, and the point in the
// callback nodes where the ranges before it leave off. It holds a reference on the render context
// for as long as it lives.
class ForwardDrawJobData : public GfxAsyncCommand
{
public:
    explicit ForwardDrawJobData(RenderLoopContext& ctx) : passContext(kMemTempJobAlloc), context(&ctx) { ctx.AddRef(); }
    ~ForwardDrawJobData() override { context->Release(); }

    ShaderPassContext passContext;
    RenderLoopContext* context;
    int first = 0;
    int end = 0;
    // Node index of the first callback this job may run; callback nodes follow the renderer nodes
    // in the queue.
    uint32_t callbackCursor = 0;
    // Highest render queue reached before this job's first entry, so that a queue step is noticed
    // by just one job.
    int currentQueue = 0;
    int windowStart = 0;
    int windowEnd = 0;
    bool lastJob = false;
};

// Runs callbacks from the cursor up to a layer and leaves the cursor at the first one beyond it,
// so repeated calls with rising limits run each node once. It stops at the first layer that is too
// high and so relies on the callback nodes being sorted by layer. Nodes without a callback are
// stepped over.
void ForwardRunCallbackNodes(const RenderNodeQueue& queue, uint32_t& cursor, int maxQueue, bool inclusive, ShaderPassContext& context)
{
    const uint32_t end = queue.GetRendererNodeCount() + queue.GetCallbackNodeCount();
    while (cursor < end)
    {
        const RenderNode& node = queue.GetNode(cursor);
        if (inclusive ? node.layer > maxQueue : node.layer >= maxQueue)
            break;
        if (node.nodeKind == kRenderNodeCallback && node.callback != nullptr)
            node.callback(queue, cursor, context);
        ++cursor;
    }
}

// Moves past nodes below the limit without calling them. The transparent loop uses this to pass
// over callbacks that belong to the opaque window.
void ForwardSkipCallbackNodesBelow(const RenderNodeQueue& queue, uint32_t& cursor, int queueLimit)
{
    const uint32_t end = queue.GetRendererNodeCount() + queue.GetCallbackNodeCount();
    while (cursor < end && queue.GetNode(cursor).layer < queueLimit)
        ++cursor;
}

// Records the state the current batch was set up with. The next entry is compared against it;
// valid stays false until the first entry has been applied, so that one sets up everything.
struct ForwardAppliedState
{
    const SharedMaterialData* material = nullptr;
    const Shader* shader = nullptr;
    const Tinctor::Pass* pass = nullptr;
    // The state word built in the draw job uses 19 bits, so this start value matches none of them.
    uint32_t state = 0xFFFFFFFFu;
    uint32_t lightmapIndices = 0;
    const ForwardObjectLights* block = nullptr;
    bool forwardAdd = false;
    bool valid = false;
};

// Draws the entries [first, end) of the sorted list. An entry with the same state as the one
// before joins its batch; any other flushes the batch, records the new state and applies the pass.
// Additive entries bypass batching and draw once per pixel light. The loop is const here because
// several jobs may read it at once; whatever changes lives in the job or on this stack.
void ForwardDrawJob(GfxAsyncCommand* command, ThreadSharedObject* userData)
{
    ForwardDrawJobData& job = *static_cast<ForwardDrawJobData*>(command);
    const ForwardRenderLoop& loop = *static_cast<const ForwardRenderLoop*>(userData);
    GfxDevice& device = command->device != nullptr ? *command->device : *GetGfxDevice();
    RenderLoopContext& context = *job.context;
    const RenderNodeQueue& queue = *context.queue;
    ShaderPassContext& passContext = job.passContext;
    const bool suppressCallbacks = context.dontRenderCallbackNodes;

    // Additive local lights change the scissor, so the state found at entry is kept to be put back
    // after each of them.
    const RectInt savedScissor = device.GetScissorRect();
    const bool scissorWasOn = device.IsScissorEnabled();
    RenderNodeBatcher batcher(&passContext, queue, (loop.flags & kForwardLoopDynamicBatching) != 0, (loop.flags & kForwardLoopInstancing) != 0);
    BuiltinValueWriter writer(device, batcher);
    SHState shState(writer);
    ReflectionProbeState reflectionState(writer);
    ProxyVolumeState proxyState(writer);
    LightmapScaleOffsetState lightmapState(writer);
    LightmapKeywordState lightmapKeywords;
    LODFadeState lodState(writer);
    ReflectionProbeSampleData defaultReflection;
    if (context.scene != nullptr)
        defaultReflection = context.scene->defaultReflection;
    else
        std::memset(static_cast<void*>(&defaultReflection), 0, sizeof(defaultReflection));
    ReflectionProbeSampleData reflection;
    const float zeroSH[27] = {};

    uint32_t cursor = job.callbackCursor;
    int currentQueue = job.currentQueue;
    if (!suppressCallbacks)
        ForwardSkipCallbackNodesBelow(queue, cursor, job.windowStart);

    ForwardAppliedState last;
    // Set after an additive entry, whose draws replace the pass state directly; the next entry
    // then reapplies its pass even if it matches the record.
    bool previousWasAdd = false;
    bool shadowKeywordsOn = false;
    const float* lastSH = nullptr;
    bool reflectionIsDefault = false;   // the reflection state holds the default sample
    for (int j = job.first; j < job.end; ++j)
    {
        // The sorted list visits objects and nodes out of memory order: their records are fetched
        // a few entries ahead (object record, then the node, then its material slot).
        if (j + kForwardPrefetchObject < job.end)
            __builtin_prefetch(&loop.objects[(size_t)loop.passes[(size_t)(j + kForwardPrefetchObject)].objectIndex]);
        if (j + kForwardPrefetchNode < job.end)
        {
            const char* ahead = reinterpret_cast<const char*>(&queue.GetNode(loop.objects[(size_t)loop.passes[(size_t)(j + kForwardPrefetchNode)].objectIndex].nodeIndex));
            // The world matrix (read by the draw), and the renderer data and node fields from the
            // transform type on (read here).
            __builtin_prefetch(ahead);
            for (size_t at = offsetof(RenderNode, rendererData.m_TransformInfo.transformType); at < sizeof(RenderNode); at += 64)
                __builtin_prefetch(ahead + at);
            __builtin_prefetch(ahead + sizeof(RenderNode) - 1);
        }
        if (j + kForwardPrefetchMaterial < job.end)
        {
            const RenderObjectEntry& ahead = loop.objects[(size_t)loop.passes[(size_t)(j + kForwardPrefetchMaterial)].objectIndex];
            __builtin_prefetch(queue.GetNode(ahead.nodeIndex).materials + ahead.materialIndex);
        }
        const ForwardPassEntry& entry = loop.passes[(size_t)j];
        const RenderObjectEntry& o = loop.objects[(size_t)entry.objectIndex];
        const RenderNode& node = queue.GetNode(o.nodeIndex);
        const SharedMaterialData* material = node.materials[o.materialIndex].sharedMaterialData;
        Shader* shader = o.shader;
        Tinctor::Pass* pass = entry.pass;
        const ForwardObjectLights* block = loop.GetLightBlock(entry.objectIndex);
        const int mode = entry.LightMode();
        const bool isAdd = mode == Tinctor::kLightModeForwardAdd;

        // Callback nodes are drawn between queues, so what is batched goes out first. The limit is
        // inclusive: stepping from queue 2000 to 2450 runs callbacks on layers up to 2450 before
        // the first object of 2450.
        if ((int)o.renderQueue > currentQueue)
        {
            batcher.Flush();
            if (!suppressCallbacks)
            {
                ForwardRunCallbackNodes(queue, cursor, o.renderQueue, true, passContext);
                // Callbacks receive the pass context and can change its keywords, so the
                // remembered lightmap keywords no longer count.
                lightmapKeywords.Invalidate();
            }
            currentQueue = o.renderQueue;
        }

        const int lodMode = node.lodFade < 0.0f ? -1 : (node.lodFade > 0.0f ? 1 : 0);
        const bool receives = (loop.flags & kForwardLoopReceivesShadows) != 0 && ForwardNodeReceivesShadows(loop, node);
        // Packs the remaining batch-breaking state into one word: sub-shader in bits 0 to 14, a
        // transform type bit in 15, the LOD fade sign in 16 and 17, shadow receiving in 18.
        // Sub-shader 2 with a negative fade and shadows gives 0x70002, as -1 & 3 is 3.
        const uint32_t S = ((uint32_t)o.subShader & 0x7FFFu) | ((node.rendererData.m_TransformInfo.transformType & 4u) != 0 ? 1u << 15 : 0u) |
                           ((uint32_t)(lodMode & 3) << 16) | (receives ? 1u << 18 : 0u);
        const uint32_t lightmapIndices = ForwardLightmapIndices(node);

        // A pass that reads no per-object light (neither forward-base, forward-add nor vertex-lit)
        // draws the same whatever its object's block holds: its objects batch as if their blocks
        // were equal (an unlit sprite beside one touched by a point light).
        const bool readsLights = mode != Tinctor::kLightModeAlways;
        // Shared blocks make the pointer test succeed for runs of equally lit objects, so the full
        // comparison is needed only for different blocks. It leaves out the spherical harmonics,
        // which are set per object further down.
        const bool sameLights = !readsLights || (last.block != nullptr && block != nullptr &&
                                                 (last.block == block || CompareForwardObjectLights(*last.block, *block)));
        const bool sameState = !isAdd && !previousWasAdd && last.valid && last.material == material && last.shader == shader && last.pass == pass &&
                               last.state == S && last.lightmapIndices == lightmapIndices && sameLights && batcher.CanBatchWith(node);
        const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (sameState)
        {
            // With batching disabled the entry still reuses the applied pass, but the flush makes
            // it start a batch of its own. Mode 2 does this only while the object is fading
            // between LODs.
            const int disable = runtime != nullptr ? runtime->disableBatching : 0;
            if (disable == 1 || (disable == 2 && node.lodFade != 0.0f))
                batcher.Flush();
        }
        else
        {
            // Has to come before any state changes: the nodes waiting in the batcher belong to the
            // old state.
            batcher.Flush();
            last.material = material;
            last.shader = shader;
            last.pass = pass;
            last.state = S;
            last.lightmapIndices = lightmapIndices;
            last.block = block;
            last.forwardAdd = isAdd;
            last.valid = true;
            SetLODFadeKeyword(passContext, lodMode);
            SetWorldTransformMirror(device, (S & (1u << 15)) != 0);
        }
        previousWasAdd = isAdd;

        // From here to the reflection probe the values belong to the object, so they are updated
        // even when the entry joins the running batch. This update is skipped only when the
        // current value is the identity and the node needs the identity too.
        if (!lightmapState.IsIdentity() || !UsesIdentityLightmapScaleOffset(lightmapIndices, node.extraStreamID))
            lightmapState.Update(node);
        if (mode == Tinctor::kLightModeVertexLM || mode == Tinctor::kLightModeVertexLMRGBM)
            SetLightmapMatrix(device, node);
        lodState.Update(node.lodFade);

        // Blocks do not change while the jobs draw: a block already sent needs no comparison.
        const float* sh = mode == Tinctor::kLightModeForwardBase && block != nullptr ? block->sh.sh : zeroSH;
        if (sh != lastSH)
        {
            shState.SetIfChanged(sh);
            lastSH = sh;
        }

        if ((loop.probeContext.flags & kLightProbesExist) != 0 && node.proxyVolumeIndex != proxyState.GetCurrentIndex())
        {
            // The node's volume record from the snapshot; without one the default record.
            const int index = node.proxyVolumeIndex;
            proxyState.SetCurrentIndex(index);
            // An index outside the snapshot falls back to the default record. Index -1 means no
            // volume and is the one case that passes false as the last argument.
            const bool known = context.scene != nullptr && index >= 0 && index < (int)context.scene->proxyVolumes.size();
            proxyState.Update(known ? context.scene->proxyVolumes[(size_t)index] : DefaultProxyVolumeRecord(), index != -1);
        }
        // A node that samples no probes takes the default sample: once it has been sent, such nodes
        // need no copy and comparison of their own.
        const uint32_t probeUsage = (node.rendererData.m_Flags & BaseRenderer::kReflectionProbeUsageMask) >> BaseRenderer::kReflectionProbeUsageShift;
        if (probeUsage == (uint32_t)kReflectionProbesOff || GetReflectionProbeManagerPtr() == nullptr)
        {
            if (!reflectionIsDefault)
            {
                reflectionState.SetIfChanged(defaultReflection);
                reflectionIsDefault = true;
            }
        }
        else
        {
            GetNodeReflectionProbeData(node, defaultReflection, reflection);
            reflectionState.SetIfChanged(reflection);
            reflectionIsDefault = false;
        }

        // An empty material slot draws nothing. The skip comes before the first place that
        // dereferences the material.
        if (material == nullptr)
            continue;
        if (isAdd)
        {
            if (block == nullptr)
                continue;
            const RenderLight* const* pixelLights = block->GetLights();
            for (int k = 0; k < block->pixelLightCount; ++k)
            {
                const RenderLight& light = *pixelLights[k];
                // Only the last pixel light carries the fade. With three lights, indices 0 and 1
                // draw at full strength and index 2 with pixelFade, so a light can change class
                // without a visible jump.
                const float fade = k == block->pixelLightCount - 1 ? block->pixelFade : 1.0f;
                SetupForwardAddLight(light, fade, device, passContext, loop.spotCookie, loop.attenuation);
                shadowKeywordsOn = SetupForwardAddShadows(loop, light, receives, shadowKeywordsOn, device, passContext);
                // Directional lights cover the whole view and get no scissor. For the others it is
                // restored after each draw, so one light's rectangle does not clip the next.
                const bool local = light.type != kRenderLightDirectional;
                if (local)
                    SetLightScissorRect(light.screenRects, light.stereoRects, context.renderRect, false, device);
                batcher.DrawNodeWithPass(passContext, *material, shader, pass, entry.PassIndex(), &loop.grabPasses, o.nodeIndex, o.subMesh, false);
                if (local)
                    RestoreScissorState(scissorWasOn, savedScissor, device);
            }
            continue;
        }
        // Lights, shadows and keywords are sent once per batch, and all of it before ApplyPass,
        // which receives the same pass context.
        if (!sameState)
        {
            switch (mode)
            {
                case Tinctor::kLightModeAlways: SetupVertexLightParams(0, nullptr, device, passContext); break;
                case Tinctor::kLightModeVertex:
                case Tinctor::kLightModeVertexLM:
                case Tinctor::kLightModeVertexLMRGBM:
                {
                    Matrix4x4f identity;
                    identity.SetIdentity();
                    device.SetWorldMatrix(identity);
                    if (block != nullptr)
                        SetupVertexLitLights(block->vertexLightCount, block->GetVertexLights(), device, passContext);
                    break;
                }
                case Tinctor::kLightModeForwardBase:
                    if (block != nullptr)
                        SetupForwardBaseLights(*block, device, passContext, loop.spotCookie, loop.attenuation);
                    shadowKeywordsOn = SetupForwardBaseShadows(loop, block, receives, shadowKeywordsOn, device, passContext);
                    break;
                default: break;
            }
            lightmapKeywords.Update(device, loop.lightmapData, lightmapIndices, passContext);
            batcher.ApplyPass(passContext, *material, shader, pass, entry.PassIndex(), node.batchFlags, (entry.key & kForwardPassMultiPass) != 0,
                              &loop.grabPasses);
        }
        // Only queues the node; the draw itself is issued by a later flush.
        batcher.Add(o.nodeIndex, o.subMesh);
    }
    // The final batch has to go out while its shadow keywords and scissor are still in place.
    batcher.Flush();
    if (shadowKeywordsOn)
        ClearShadowKeywords(passContext.keywords);
    RestoreScissorState(scissorWasOn, savedScissor, device);

    // Just one job may run the callbacks that follow the last entry. The limit is exclusive here:
    // the opaque loop runs layer 2500 and leaves 2501 to the transparent one.
    if (job.lastJob && !suppressCallbacks)
    {
        ForwardSkipCallbackNodesBelow(queue, cursor, job.windowStart);
        ForwardRunCallbackNodes(queue, cursor, job.windowEnd, false, passContext);
    }
}

// Points at arrays on the stack of ScheduleForwardDrawJobs, which therefore waits for this work
// before it returns.
struct CallbackCursorJob
{
    ForwardRenderLoop* loop;
    ForwardDrawJobData** jobs;
    int jobCount;
};

// Replays the queue steps of the draw loop without drawing, so that each job learns which
// callbacks the ranges before it will run. It needs the final order, so it has to follow the sort.
void AssignCallbackNodeCursors(void* data)
{
    CallbackCursorJob& work = *static_cast<CallbackCursorJob*>(data);
    const ForwardRenderLoop& loop = *work.loop;
    const RenderNodeQueue& queue = *loop.context->queue;
    const bool suppress = loop.context->dontRenderCallbackNodes;
    uint32_t c = queue.GetRendererNodeCount();
    int v = work.jobs[0]->windowStart;
    int nextJob = 0;
    const uint32_t end = c + queue.GetCallbackNodeCount();
    for (size_t i = 0; i < loop.passes.size(); ++i)
    {
        // Recorded before this entry's own queue step is counted. If a job starts at the first
        // entry of queue 2450 and the entries before it ended at 2000, it gets currentQueue 2000
        // and runs the callbacks in between itself.
        if (nextJob < work.jobCount && (int)i == work.jobs[nextJob]->first)
        {
            work.jobs[nextJob]->callbackCursor = c;
            work.jobs[nextJob]->currentQueue = v;
            ++nextJob;
        }
        const int q = loop.objects[(size_t)loop.passes[i].objectIndex].renderQueue;
        if (q > v)
        {
            if (!suppress)
                while (c < end && queue.GetNode(c).layer <= q)
                    ++c;
            v = q;
        }
    }
}
}  // namespace

void ScheduleForwardDrawJobs(ForwardRenderLoop& loop, int workerCount, JobFence& sortFence)
{
    RenderLoopContext& context = *loop.context;
    const RenderNodeQueue& queue = *context.queue;
    const int n = (int)loop.passes.size();
    // Bounds the stack arrays below; ConfigureForwardDrawJobs stretches the last range when the
    // split would need more jobs.
    enum { kMaxJobs = 64 };
    int firsts[kMaxJobs], ends[kMaxJobs];
    const int jobCount = ConfigureForwardDrawJobs(n, workerCount, firsts, ends, kMaxJobs);
    ForwardDrawJobData* jobs[kMaxJobs];
    const ShaderPassContext& source = GetDefaultPassContext();
    for (int i = 0; i < jobCount; ++i)
    {
        ForwardDrawJobData* job = QORVA_NEW(ForwardDrawJobData, kMemGfxDevice)(context);
        // Each job gets its own copy, so keywords and values set while drawing do not leak into
        // other jobs. Anything global has to be in the default context before this point.
        job->passContext.CopyFrom(source);
        job->passContext.reserved = 0;
        // The draw jobs run on job threads side by side: materials must leave their pass state
        // caches (the main thread's) alone, or two jobs applying one material race on them.
        job->passContext.jobifiedRendering = 1;
        job->first = firsts[i];
        job->end = ends[i];
        // The first callback node is the right start for a single job, so with one job these
        // values stand and no cursor work is scheduled.
        job->callbackCursor = queue.GetRendererNodeCount();
        job->windowStart = loop.opaque ? 0 : kOpaqueWindowEnd;
        job->windowEnd = loop.opaque ? kOpaqueWindowEnd : kTransparentWindowEnd;
        job->currentQueue = job->windowStart;
        job->lastJob = i == jobCount - 1;
        job->AddRef();  // ours, dropped after the device has taken the jobs
        jobs[i] = job;
    }
    JobFence dependency = sortFence;
    CallbackCursorJob cursorWork{&loop, jobs, jobCount};
    JobFence cursorFence;
    if (queue.GetCallbackNodeCount() > 0 && n > 0 && jobCount > 1)
    {
        if (JobSystemExists())
        {
            ScheduleJobIntoFenceDepends(cursorFence, AssignCallbackNodeCursors, &cursorWork, sortFence);
            // The cursor work already waits for the sort, so waiting for it covers both.
            dependency = cursorFence;
        }
        else
        {
            SyncFence(sortFence);
            AssignCallbackNodeCursors(&cursorWork);
        }
    }
    // With graphics jobs the device records the jobs on worker threads (materials then skip their
    // pass cache, which only the main thread may touch); otherwise the base device runs them one
    // after another on this thread.
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && workerCount > 1)
    {
        for (int i = 0; i < jobCount; ++i)
            jobs[i]->passContext.jobifiedRendering = 1;
        device->ExecuteAsync(jobCount, ForwardDrawJob, reinterpret_cast<GfxAsyncCommand**>(jobs), &loop, dependency);
    }
    else if (device != nullptr)
        device->GfxDevice::ExecuteAsync(jobCount, ForwardDrawJob, reinterpret_cast<GfxAsyncCommand**>(jobs), &loop, dependency);
    else
    {
        // The sort may still be using the loop, so it is waited for even though nothing will be
        // drawn.
        SyncFence(sortFence);
        // No device takes the jobs: drop the reference a device drops once it has run one.
        for (int i = 0; i < jobCount; ++i)
            jobs[i]->DropRef();
    }
    // The cursor job reads the job records: it has finished once the device has waited for it.
    SyncFence(cursorFence);
    // Whoever took the dependency waits for the sort, so the fence is cleared without a second
    // wait.
    ClearFenceWithoutSync(sortFence);
    // Drops the reference taken above. A job that the device still holds survives this and is
    // freed by whoever drops the last one.
    for (int i = 0; i < jobCount; ++i)
        if (jobs[i]->DropRef())
            QORVA_DELETE(jobs[i], kMemGfxDevice);
}

void ScheduleForwardDrawJobs(ForwardRenderLoop& loop, int workerCount)
{
    // An empty fence means nothing to wait for, so this form suits a pass list that is already in
    // its final order.
    JobFence none;
    ScheduleForwardDrawJobs(loop, workerCount, none);
}

// ---------------------------------------------------------------------------------------------
// The whole loop

namespace
{
void SortForwardPassesJob(void* data)
{
    ForwardRenderLoop& loop = *static_cast<ForwardRenderLoop*>(data);
    SortForwardPasses(loop, loop.opaque, loop.depthSort);
}

// Returns the number of draw workers. One worker leads to a single job, since a range of
// entryCount + 1 covers the whole list, and is also the condition for dynamic batching in
// DoForwardRenderLoop.
int ForwardDrawWorkerCount(const GfxDevice* device)
{
    // Draw jobs run in parallel only on a threaded device with job workers (graphics jobs).
    if (device == nullptr || !JobSystemExists())
        return 1;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->graphicsJobs)
        return 1;
    return std::max(1, (int)GetJobQueueThreadCount());
}
}  // namespace

// Renders one window of the queue, opaque or transparent, from start to finish. The order of steps
// matters: building the passes collects the shadow receivers, the shadow maps need those, and the
// draw jobs copy the pass context once all global values are in it.
void DoForwardRenderLoop(RenderLoopContext& context, RenderObjectList& objects, bool opaque, bool leftovers, bool clearFirst, int renderFlags)
{
    Camera& camera = *context.camera;
    GfxDevice* device = GetGfxDevice();
    const RenderQualityValues quality = GetRenderQualityValues();
    const RenderLightingFunctions& lighting = GetRenderLightingFunctions();

    ForwardRenderLoop* loop = QORVA_NEW(ForwardRenderLoop, kMemGfxDevice)(context);
    loop->opaque = opaque;
    // A copy, because BuildForwardPasses writes the chosen sub-shaders into it and the draw jobs
    // may read it after the caller's list is gone.
    loop->objects.assign(objects.begin(), objects.end());
    loop->AcquireLightmaps();
    loop->shadowProjection = quality.shadowProjection;
    loop->probeContext.Init();
    loop->spotCookie = lighting.getDefaultSpotCookie();
    loop->attenuation = lighting.getAttenuationTexture();
    const int renderingPath = context.renderingPath;
    // Comes before BuildForwardPasses, which adds each lit object to the shadow receivers.
    BeginForwardShadows(*loop, opaque && camera.CalculateCanDoShadows(), renderingPath);

    BuildForwardPasses(*loop, renderingPath, quality);
    loop->mainShadowedLight = PrepareForwardShadowMaps(*loop);

    // The sort reads this, so it has to be set before the job is scheduled.
    loop->depthSort = camera.GetShouldUseOpaqueDepthSorting();
    JobFence sortFence;
    // The sort runs while this thread goes on with shadow maps, clearing and command buffers.
    // Until its fence has been waited for, loop->passes must not be touched here.
    if (JobSystemExists())
        ScheduleJobIntoFence(sortFence, SortForwardPassesJob, loop);
    else
        SortForwardPassesJob(loop);

    // DrawPasses.
    ShaderPassContext& passContext = GetDefaultPassContext();
    RenderForwardShadowMaps(*loop, renderFlags, passContext);
    const LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
    // Without lightmap settings the decode values fall back to (1, 1, 0, 0).
    SetLightmapDecodeValues(lightmapSettings != nullptr ? lightmapSettings->GetLightmapDecodeValues() : Vector4f(1, 1, 0, 0),
                            LightmapSettings::GetRealtimeLightmapDecodeValues(), passContext);
    if (device != nullptr)
        device->SetViewMatrix(context.worldToCamera);
    if (clearFirst)
        camera.ClearNoSkybox(false);
    if (device != nullptr)
        lighting.setupAmbient(*device, passContext);
    // The VR runtime's hidden-area mesh goes in before the first opaque object.
    if (opaque && (renderFlags & Camera::kRenderFlagDontCopyTarget) == 0)
        if (IVRDevice* vr = GetIVRDevice())
            vr->DrawOcclusionMesh();
    const RenderCameraEventType before = opaque ? kRenderCameraEventBeforeForwardOpaque : kRenderCameraEventBeforeForwardAlpha;
    const RenderCameraEventType after = opaque ? kRenderCameraEventAfterForwardOpaque : kRenderCameraEventAfterForwardAlpha;
    camera.PrepareRenderEventCB(before, passContext, loop->commandBufferQueue);
    camera.InvokeRenderEventCB(before, passContext, loop->commandBufferQueue);

    const BuildSettings* build = GetBuildSettingsPtr();
    const int workers = ForwardDrawWorkerCount(device);
    // Rebuilds the flags from scratch, keeping just the two shadow bits set earlier. Dynamic
    // batching needs a single worker and is left out for leftover objects. The draw jobs read
    // these flags, so they are stored before scheduling.
    uint32_t flags = kForwardLoopInstancing | (loop->flags & (kForwardLoopReceivesShadows | kForwardLoopSoftShadows));
    if (build != nullptr && build->enableDynamicBatching && !leftovers && workers == 1)
        flags |= kForwardLoopDynamicBatching;
    loop->flags = flags;

    ScheduleForwardDrawJobs(*loop, workers, sortFence);

    // Sets the camera's view again after the draws, so the command buffers of the closing event
    // start from it.
    if (device != nullptr)
        device->SetViewMatrix(context.worldToCamera);
    camera.PrepareRenderEventCB(after, passContext, loop->commandBufferQueue);
    camera.InvokeRenderEventCB(after, passContext, loop->commandBufferQueue);
    EndForwardShadows(*loop);

    // The device's jobs hold their own references; the last one frees the loop.
    if (loop->DropRef())
        QORVA_DELETE(loop, kMemGfxDevice);
}
