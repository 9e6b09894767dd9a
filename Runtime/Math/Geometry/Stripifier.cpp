/*
 * Turns a triangle list into one triangle strip, and strips back into triangle lists. Stripify
 * runs three steps in a fixed order: the adjacency links triangles over shared edges, which it
 * finds by sorting; strips are then grown over those links; and the strips are joined in place by
 * repeated indices that draw nothing. A strip's triangles alternate in facing with their place, so
 * much of the code keeps track of odd and even positions. The Destripify functions at the end work
 * on their own and use none of that state.
 */
#include "Math/Geometry/Stripifier.h"
#include <algorithm>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------------------------
// Radix sorter

ByteRadixSorter::~ByteRadixSorter()
{
    delete[] m_Ranks;
    delete[] m_Ranks2;
}

// Sorts by the least significant byte first, in up to four stable passes over the ranks; the keys
// never move. While the count stays the same, the order left by the last call is the starting
// order, so chained calls sort by several keys and the last one weighs most.
ByteRadixSorter& ByteRadixSorter::Sort(const uint32_t* keys, uint32_t count, bool signedKeys)
{
    // A new size starts from the identity order (a smaller count than last time would leave ranks
    // pointing past the keys).
    if (count > m_Capacity || count != m_Count)
    {
        if (count > m_Capacity)
        {
            delete[] m_Ranks;
            delete[] m_Ranks2;
            m_Ranks = new (std::nothrow) uint32_t[count];
            m_Ranks2 = new (std::nothrow) uint32_t[count];
            m_Capacity = (m_Ranks && m_Ranks2) ? count : 0;
            if (m_Capacity == 0)
                return *this;
        }
        for (uint32_t i = 0; i < count; ++i)
            m_Ranks[i] = i;
        m_Count = count;
    }
    if (count == 0)
        return *this;

    // One scan counts all four bytes. The counts hold for every pass because reordering the keys
    // does not change them.
    uint32_t histogram[4][256] = {};
    bool sorted = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t k = keys[i];
        histogram[0][k & 0xFF]++;
        histogram[1][(k >> 8) & 0xFF]++;
        histogram[2][(k >> 16) & 0xFF]++;
        histogram[3][k >> 24]++;
        if (i > 0 && sorted)
        {
            // The order tested is the one the previous call left, so keys that already agree with
            // it keep their ranks and skip the passes.
            uint32_t prev = keys[m_Ranks[i - 1]], cur = keys[m_Ranks[i]];
            sorted = signedKeys ? int32_t(prev) <= int32_t(cur) : prev <= cur;
        }
    }
    if (sorted)
        return *this;

    for (int pass = 0; pass < 4; ++pass)
    {
        const uint32_t* h = histogram[pass];
        int shift = pass * 8;
        if (h[(keys[0] >> shift) & 0xFF] == count)
            continue;   // every key shares this byte
        uint32_t offsets[256];
        if (pass == 3 && signedKeys)
        {
            // A top byte of 128 to 255 marks a negative key, so those buckets come first: -1 (byte
            // 255) lands before 0 (byte 0).
            uint32_t sum = 0;
            for (int b = 128; b < 256; ++b) { offsets[b] = sum; sum += h[b]; }
            for (int b = 0; b < 128; ++b) { offsets[b] = sum; sum += h[b]; }
        }
        else
        {
            uint32_t sum = 0;
            for (int b = 0; b < 256; ++b) { offsets[b] = sum; sum += h[b]; }
        }
        // Walking in the current rank order makes the pass stable; without that, the work of the
        // lower bytes and of earlier calls would be lost.
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t r = m_Ranks[i];
            m_Ranks2[offsets[(keys[r] >> shift) & 0xFF]++] = r;
        }
        std::swap(m_Ranks, m_Ranks2);
    }
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Adjacency

int StripAdjacency::Triangle::FindEdge(uint32_t a, uint32_t b) const
{
    // Edges are numbered 0 for v[0]-v[1], 1 for v[0]-v[2] and 2 for v[1]-v[2], in either
    // direction. Build and OppositeVertex rely on the same numbering, so all three must change
    // together.
    auto same = [a, b](uint32_t x, uint32_t y) { return (x == a && y == b) || (x == b && y == a); };
    if (same(v[0], v[1])) return 0;
    if (same(v[0], v[2])) return 1;
    if (same(v[1], v[2])) return 2;
    return -1;
}

uint32_t StripAdjacency::Triangle::OppositeVertex(uint32_t a, uint32_t b) const
{
    switch (FindEdge(a, b))
    {
        case 0: return v[2];
        case 1: return v[1];
        case 2: return v[0];
        default: return kNoNeighbour;
    }
}

StripAdjacency::~StripAdjacency()
{
    delete[] triangles;
}

// Lists three edges per triangle, smaller vertex first, sorts them so that equal edges lie side by
// side, and links the two owners of each pair. A false return leaves no triangles and a count of
// 0.
bool StripAdjacency::Build(const StripifierInput& input)
{
    delete[] triangles;
    triangles = nullptr;
    triangleCount = 0;
    const uint32_t n = input.triangleCount;
    // A link holds a triangle number in its low 30 bits and an edge number in the top two, which
    // caps the count. Three edges per triangle still fit in 32 bits at that cap.
    if (n == 0 || n > (1u << 30) || (input.indices16 == nullptr && input.indices32 == nullptr))
        return false;

    triangles = new (std::nothrow) Triangle[n];
    uint32_t* smaller = new (std::nothrow) uint32_t[size_t(n) * 3];
    uint32_t* larger = new (std::nothrow) uint32_t[size_t(n) * 3];
    uint32_t* owner = new (std::nothrow) uint32_t[size_t(n) * 3];
    bool ok = triangles && smaller && larger && owner;
    if (ok)
    {
        triangleCount = n;
        for (uint32_t t = 0; t < n; ++t)
        {
            uint32_t v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = input.indices16 ? input.indices16[t * 3 + k] : input.indices32[t * 3 + k];
            Triangle& tri = triangles[t];
            for (int k = 0; k < 3; ++k)
            {
                tri.v[k] = v[k];
                tri.links[k] = kNoNeighbour;
            }
            const uint32_t pairs[3][2] = { { v[0], v[1] }, { v[0], v[2] }, { v[1], v[2] } };
            for (int e = 0; e < 3; ++e)
            {
                smaller[t * 3 + e] = std::min(pairs[e][0], pairs[e][1]);
                larger[t * 3 + e] = std::max(pairs[e][0], pairs[e][1]);
                owner[t * 3 + e] = t;
            }
        }

        const uint32_t edgeCount = n * 3;
        ByteRadixSorter sorter;
        // The result is ordered by larger, then smaller, then owner, so of two triangles sharing
        // an edge the lower number comes first.
        const uint32_t* ranks = sorter.Sort(owner, edgeCount, true).Sort(smaller, edgeCount, true).Sort(larger, edgeCount, true).GetRanks();
        ok = ranks != nullptr;
        for (uint32_t i = 0; ok && i < edgeCount;)
        {
            uint32_t first = ranks[i];
            uint32_t run = 1;
            while (i + run < edgeCount && smaller[ranks[i + run]] == smaller[first] && larger[ranks[i + run]] == larger[first])
                ++run;
            // An edge with a single owner keeps the kNoNeighbour set above. A third owner fails
            // the whole build, since a link can name only one neighbour.
            if (run > 2)
                ok = false;   // an edge shared by more than two triangles
            else if (run == 2)
            {
                uint32_t ta = owner[first], tb = owner[ranks[i + 1]];
                int ea = triangles[ta].FindEdge(smaller[first], larger[first]);
                int eb = triangles[tb].FindEdge(smaller[first], larger[first]);
                if (ea < 0 || eb < 0)
                    ok = false;
                else
                {
                    // For triangles (0, 1, 2) and (2, 1, 3), the edge 1-2 is edge 2 of the first
                    // and edge 0 of the second: triangle 0 gets links[2] = 1 | (0 << 30) and
                    // triangle 1 gets links[0] = 0 | (2 << 30).
                    triangles[ta].links[ea] = tb | (uint32_t(eb) << 30);
                    triangles[tb].links[eb] = ta | (uint32_t(ea) << 30);
                }
            }
            i += run;
        }
    }
    delete[] smaller;
    delete[] larger;
    delete[] owner;
    if (!ok)
    {
        delete[] triangles;
        triangles = nullptr;
        triangleCount = 0;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Strips

namespace
{
// Receives values one at a time into chained blocks (4096 bytes, then doubling).
class GrowableIntBuffer
{
public:
    ~GrowableIntBuffer()
    {
        for (Block* b = m_First; b;)
        {
            // Read before the block that holds it is freed.
            Block* next = b->next;
            delete[] reinterpret_cast<unsigned char*>(b);
            b = next;
        }
        delete[] m_Collapsed;
    }

    bool Add(uint32_t value)
    {
        if (m_Current == nullptr || m_Current->used == m_Current->capacity)
        {
            // The first block holds 1024 values, the next 2048, then 4096. Growing never copies
            // earlier values; Collapse does that once at the end.
            size_t bytes = m_Current ? m_Current->capacity * sizeof(uint32_t) * 2 : 4096;
            unsigned char* memory = new (std::nothrow) unsigned char[sizeof(Block) + bytes];
            if (memory == nullptr)
                return false;
            Block* block = reinterpret_cast<Block*>(memory);
            block->next = nullptr;
            block->used = 0;
            block->capacity = bytes / sizeof(uint32_t);
            (m_Current ? m_Current->next : m_First) = block;
            m_Current = block;
        }
        m_Current->Data()[m_Current->used++] = value;
        ++m_Count;
        return true;
    }

    size_t Count() const { return m_Count; }

    // All values in one array, owned by the buffer until released.
    uint32_t* Collapse()
    {
        delete[] m_Collapsed;
        // An empty buffer still gets one element, so a null return can only mean that memory ran
        // out.
        m_Collapsed = new (std::nothrow) uint32_t[m_Count ? m_Count : 1];
        if (m_Collapsed == nullptr)
            return nullptr;
        size_t at = 0;
        for (Block* b = m_First; b; b = b->next)
        {
            std::memcpy(m_Collapsed + at, b->Data(), b->used * sizeof(uint32_t));
            at += b->used;
        }
        return m_Collapsed;
    }
    // Hands over the array made by the last Collapse, and the caller must delete[] it. Null when
    // there is none or it was already released.
    uint32_t* Release()
    {
        uint32_t* result = m_Collapsed;
        m_Collapsed = nullptr;
        return result;
    }

private:
    // Header at the front of each allocation; the values follow it directly, at this + 1.
    struct Block
    {
        Block* next;
        size_t used;
        size_t capacity;
        uint32_t* Data() { return reinterpret_cast<uint32_t*>(this + 1); }
    };
    Block* m_First = nullptr;
    Block* m_Current = nullptr;
    size_t m_Count = 0;
    uint32_t* m_Collapsed = nullptr;
};

// Strip building over the adjacency; tags: 0 free, 1 in a strip, 2 taken by the candidate being tried.
class StripBuilder
{
public:
    StripBuilder(const StripAdjacency& adjacency, uint8_t* tags) : m_Adj(adjacency), m_Tags(tags) {}

    bool Allocate()
    {
        // A strip of n triangles has n + 2 entries, and BestStripFrom may repeat the first one,
        // which makes n + 3.
        size_t capacity = size_t(m_Adj.triangleCount) + 4;
        for (int j = 0; j < 3; ++j)
        {
            m_Strip[j] = new (std::nothrow) uint32_t[capacity];
            m_Faces[j] = new (std::nothrow) uint32_t[capacity];
            if (!m_Strip[j] || !m_Faces[j])
                return false;
        }
        m_Trial = new (std::nothrow) uint32_t[capacity];
        return m_Trial != nullptr;
    }

    // Also cleans up after an Allocate that stopped halfway, as the pointers start out null.
    ~StripBuilder()
    {
        for (int j = 0; j < 3; ++j)
        {
            delete[] m_Strip[j];
            delete[] m_Faces[j];
        }
        delete[] m_Trial;
    }

    // Returns the number of triangles consumed; the strip goes to the buffers.
    uint32_t BestStripFrom(uint32_t t, GrowableIntBuffer& stripIndices, GrowableIntBuffer& lengths, bool& ok)
    {
        // Tries three strips through t, each grown out of both ends, and keeps the longest. t must
        // be free (tag 0) on entry.
        const StripAdjacency::Triangle& tri = m_Adj.triangles[t];
        // Each pair follows the triangle's own winding, and each makes the forward growth leave t
        // over a different edge: v1-v2, v0-v1, then v2-v0.
        const uint32_t starts[3][2] = { { tri.v[0], tri.v[1] }, { tri.v[2], tri.v[0] }, { tri.v[1], tri.v[2] } };
        uint32_t length[3], forward[3];
        for (int j = 0; j < 3; ++j)
        {
            m_TrialCount = 0;
            uint32_t f = GrowStrip(t, starts[j][0], starts[j][1], m_Strip[j], m_Faces[j], false);
            forward[j] = f;
            // Once reversed, the strip ends on t, so the second growth can start again from t and
            // leave it over the edge of the two start vertices. With t = (0, 1, 2) and neighbour
            // (2, 1, 3), the forward strip 0 1 2 3 becomes 3 2 1 0, and growth resumes at 2 1.
            std::reverse(m_Strip[j], m_Strip[j] + f);
            std::reverse(m_Faces[j], m_Faces[j] + (f - 2));
            uint32_t extra = GrowStrip(t, m_Strip[j][f - 3], m_Strip[j][f - 2], m_Strip[j] + (f - 3), m_Faces[j] + (f - 3), true);
            // The three entries of t are in both counts, so they come off once: f = 4 and extra =
            // 3 give 4.
            length[j] = extra + f - 3;
            // Undo this candidate's private tags.
            for (uint32_t k = 0; k < m_TrialCount; ++k)
                m_Tags[m_Trial[k]] = 0;
        }
        int best = 0;
        for (int j = 1; j < 3; ++j)
            if (length[j] > length[best])
                best = j;

        uint32_t L = length[best];
        uint32_t F = forward[best];
        uint32_t* strip = m_Strip[best];
        // Tag 1 is permanent and is given only to the winner; the three candidates all competed
        // for the same free triangles.
        for (uint32_t k = 0; k + 2 < L; ++k)
            m_Tags[m_Faces[best][k]] = 1;

        // Reversing an odd number of entries turns the facing, so an odd F leaves the whole strip
        // facing the wrong way. With an even F it is already right.
        if (F & 1)
        {
            // With one or two triangles, each of them uses both entries 1 and 2, so this swap
            // turns them all.
            if (L == 3 || L == 4)
                std::swap(strip[1], strip[2]);
            else
            {
                // For an odd L this second reversal turns the facing back and is enough.
                std::reverse(strip, strip + L);
                // F is odd here, so this means an even L, whose reversal keeps the wrong facing.
                // Repeating the first entry moves every triangle one place along, which turns it:
                // F = 5 and L = 6 end up as 7 entries.
                if ((L - F) & 1)
                {
                    std::memmove(strip + 1, strip, L * sizeof(uint32_t));
                    ++L;
                }
            }
        }
        for (uint32_t k = 0; k < L; ++k)
            ok = ok && stripIndices.Add(strip[k]);
        ok = ok && lengths.Add(L);
        // Counts triangles from the length before any repeated entry, because the caller adds this
        // up against the triangle total.
        return length[best] - 2;
    }

private:
    // Walks from t over the edge of the last two entries until that edge has no link, the
    // neighbour is tagged or its winding does not fit. oldest and middle must be an edge of t.
    // Returns the entries written, t's three included.
    uint32_t GrowStrip(uint32_t t, uint32_t oldest, uint32_t middle, uint32_t* strip, uint32_t* faces, bool flip)
    {
        uint32_t length = 2;
        strip[0] = oldest;
        strip[1] = middle;
        for (;;)
        {
            // Triangles with the same facing run their shared edge in opposite directions, and
            // which way the strip runs it alternates. After 0 1 2 the neighbour must run 2 to 1,
            // as (2, 1, 3) does; one step later the roles swap.
            flip = !flip;
            const StripAdjacency::Triangle& tri = m_Adj.triangles[t];
            uint32_t newest = tri.OppositeVertex(oldest, middle);
            strip[length++] = newest;
            *faces++ = t;
            // The second growth meets t with tag 2 already set. Recording it only once keeps the
            // undo list within the triangle count.
            if (m_Tags[t] == 0)
            {
                m_Tags[t] = 2;
                m_Trial[m_TrialCount++] = t;
            }
            int edge = tri.FindEdge(middle, newest);
            if (edge < 0 || tri.links[edge] == StripAdjacency::kNoNeighbour)
                break;
            // Drops the edge number from the top two bits.
            uint32_t n = tri.links[edge] & 0x3FFFFFFFu;
            if (m_Tags[n] != 0)
                break;
            // The neighbour must run the shared edge so that the strip keeps one facing.
            uint32_t from = flip ? newest : middle;
            uint32_t to = flip ? middle : newest;
            const uint32_t* v = m_Adj.triangles[n].v;
            bool holds = (v[0] == from && v[1] == to) || (v[1] == from && v[2] == to) || (v[2] == from && v[0] == to);
            if (!holds)
                break;
            oldest = middle;
            middle = newest;
            t = n;
        }
        return length;
    }

    // The adjacency and the tags belong to the caller and must outlive the builder.
    const StripAdjacency& m_Adj;
    uint8_t* m_Tags;
    uint32_t* m_Strip[3] = {};
    uint32_t* m_Faces[3] = {};
    // Triangles the current candidate has tagged 2, kept so that they can be freed again.
    uint32_t* m_Trial = nullptr;
    uint32_t m_TrialCount = 0;
};
}

StripResult::~StripResult()
{
    delete[] lengths;
    delete[] indices;
}

// Entries of all strips together, the length of indices when the result comes from ComputeStrips
// or JoinStrips.
uint32_t StripResult::TotalLength() const
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < stripCount; ++i)
        total += lengths[i];
    return total;
}

// Starts at the free triangle with the fewest links, lets BestStripFrom take a strip through it,
// and repeats until none is free. Each round uses up at least its start triangle, so the loop
// ends.
bool Stripifier::ComputeStrips(const StripAdjacency& adjacency, StripResult& strips)
{
    const uint32_t n = adjacency.triangleCount;
    if (n == 0)
        return false;
    uint8_t* tags = new (std::nothrow) uint8_t[n]();
    uint32_t* connectivity = new (std::nothrow) uint32_t[n];
    bool ok = tags && connectivity;
    GrowableIntBuffer stripIndices, stripLengths;
    if (ok)
    {
        for (uint32_t t = 0; t < n; ++t)
        {
            uint32_t c = 0;
            for (uint32_t link : adjacency.triangles[t].links)
                c += link != StripAdjacency::kNoNeighbour;
            connectivity[t] = c;
        }
        ByteRadixSorter sorter;
        const uint32_t* order = sorter.Sort(connectivity, n, true).GetRanks();
        StripBuilder builder(adjacency, tags);
        ok = order != nullptr && builder.Allocate();
        uint32_t consumed = 0, cursor = 0, count = 0;
        while (ok && consumed < n)
        {
            // Tag 1 is never cleared and no tag 2 survives a round, so the cursor never has to go
            // back.
            while (cursor < n && tags[order[cursor]])
                ++cursor;
            if (cursor == n)
                break;
            consumed += builder.BestStripFrom(order[cursor], stripIndices, stripLengths, ok);
            ++count;
        }
        if (ok)
        {
            // The old result goes only after all strips are built; a failure before this point
            // leaves it as it was.
            delete[] strips.lengths;
            delete[] strips.indices;
            strips.lengths = strips.indices = nullptr;
            ok = stripLengths.Collapse() && stripIndices.Collapse();
            if (ok)
            {
                strips.stripCount = count;
                strips.lengths = stripLengths.Release();
                strips.indices = stripIndices.Release();
            }
        }
    }
    delete[] tags;
    delete[] connectivity;
    return ok;
}

// Links strips by repeating the last entry of one and the first of the next; the triangles in
// between have two equal corners and draw nothing. Strips 1 2 3 and 7 8 9 become 1 2 3 3 7 7 7 8
// 9.
bool Stripifier::JoinStrips(StripResult& strips)
{
    GrowableIntBuffer joined;
    bool ok = true;
    uint32_t total = 0;
    const uint32_t* src = strips.indices;
    uint32_t last = 0;
    for (uint32_t s = 0; s < strips.stripCount && ok; ++s)
    {
        const uint32_t* strip = src;
        uint32_t length = strips.lengths[s];
        src += length;
        if (s > 0)
        {
            ok = ok && joined.Add(last) && joined.Add(strip[0]);
            total += 2;
            // A strip has to begin at an even place to keep its facing. Above, 3 + 2 = 5 is odd,
            // so a third linking entry is added and 7 8 9 begins at place 6.
            if (total & 1)
            {
                // A strip such as a a b c already starts with a repeat. Dropping one a leaves b
                // and c at places of the right parity and saves an entry.
                if (length > 1 && strip[1] == strip[0])
                {
                    ++strip;
                    --length;
                }
                else
                {
                    ok = ok && joined.Add(strip[0]);
                    total += 1;
                }
            }
        }
        for (uint32_t k = 0; k < length; ++k)
            ok = ok && joined.Add(strip[k]);
        total += length;
        if (length > 0)
            last = strip[length - 1];
    }
    // Nothing in strips has changed yet, so this failure keeps the separate strips.
    if (!ok || !joined.Collapse())
        return false;
    delete[] strips.lengths;
    delete[] strips.indices;
    strips.lengths = new (std::nothrow) uint32_t[1];
    if (strips.lengths == nullptr)
    {
        strips.indices = nullptr;
        strips.stripCount = 0;
        return false;
    }
    strips.lengths[0] = total;
    strips.indices = joined.Release();
    strips.stripCount = 1;
    return true;
}

bool Stripify(const uint32_t* indices, uint32_t indexCount, dynamic_array<uint32_t>& out)
{
    // Cleared before any check, so each false return leaves it empty.
    out.clear();
    if (indexCount == 0)
        return false;
    StripifierInput input;
    // One or two leftover indices are ignored; fewer than three in total make a count of 0, which
    // Build refuses.
    input.triangleCount = indexCount / 3;
    input.indices32 = indices;
    StripAdjacency adjacency;
    if (!adjacency.Build(input))
        return false;
    StripResult strips;
    if (!Stripifier::ComputeStrips(adjacency, strips) || !Stripifier::JoinStrips(strips))
        return false;
    out.assign(strips.indices, strips.indices + strips.lengths[0]);
    return true;
}

namespace
{
// Must skip exactly the triangles that WriteStripTriangles skips, because AppendStripTriangles
// sizes its output by this count.
template<class S>
size_t CountStripTriangles(const S* strip, size_t indexCount)
{
    size_t count = 0;
    // Written as i + 2 because indexCount - 2 would wrap round for a count of 0 or 1.
    for (size_t i = 0; i + 2 < indexCount; ++i)
    {
        const S a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a != b && a != c && b != c)
            ++count;
    }
    return count;
}

// The place in the strip decides the facing, not the number of triangles written, so skipped ones
// still count: 0 1 2 3 gives 0 1 2 and 2 1 3.
template<class S, class D>
void WriteStripTriangles(const S* strip, size_t indexCount, D* out)
{
    for (size_t i = 0; i + 2 < indexCount; ++i)
    {
        const S a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || a == c || b == c)
            continue;
        if ((i & 1) == 0)
        {
            *out++ = D(a);
            *out++ = D(b);
        }
        else
        {
            *out++ = D(b);
            *out++ = D(a);
        }
        *out++ = D(c);
    }
}

// Adds behind what out already holds. The resize leaves the new entries unset, and the write fills
// every one of them.
template<class S, class D>
void AppendStripTriangles(const S* strip, size_t indexCount, dynamic_array<D>& out)
{
    const size_t triangles = CountStripTriangles(strip, indexCount);
    const size_t start = out.size();
    out.resize_uninitialized(start + 3 * triangles);
    if (triangles != 0)
        WriteStripTriangles(strip, indexCount, out.data() + start);
}
} // namespace

void Destripify(const uint16_t* strip, size_t indexCount, dynamic_array<uint16_t>& out) { AppendStripTriangles(strip, indexCount, out); }
void Destripify(const uint16_t* strip, size_t indexCount, dynamic_array<uint32_t>& out) { AppendStripTriangles(strip, indexCount, out); }
void Destripify(const uint32_t* strip, size_t indexCount, dynamic_array<uint32_t>& out) { AppendStripTriangles(strip, indexCount, out); }
// Checks no size: out needs room for three times CountTrianglesInStrip entries.
void DestripifyToBuffer(const uint16_t* strip, size_t indexCount, uint16_t* out) { WriteStripTriangles(strip, indexCount, out); }
size_t CountTrianglesInStrip(const uint16_t* strip, size_t indexCount) { return CountStripTriangles(strip, indexCount); }
