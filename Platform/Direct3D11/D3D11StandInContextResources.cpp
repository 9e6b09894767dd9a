// The immediate context: mapping, updating, copying, resolving and clearing resources, and tiles.

#include "Platform/Direct3D11/D3D11StandInDevice.h"

namespace d3d11standin
{
// Hands out a pointer into the resource's own memory, so no copy is made here or on Unmap. The
// mapped flag is set only after the checks have passed, so a refused call must not be paired with
// an Unmap.
HRESULT StandInContext::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT, D3D11_MAPPED_SUBRESOURCE* mapped)
{
    Guard guard(*this, "Map");
    ResourceMemory* memory = MemoryOf(resource);
    // The output is cleared before the checks, so a refused call leaves a null pData and zero
    // pitches instead of stale values.
    if (mapped)
        std::memset(mapped, 0, sizeof(*mapped));
    if (memory == nullptr || mapped == nullptr || subresource >= memory->Count())
    {
        Refuse("Map: no resource, no output or subresource %u out of range", subresource);
        return E_INVALIDARG;
    }
    // READ_WRITE sets both flags and so needs both CPU access bits on a staging resource. The two
    // discard and no-overwrite types count as writes.
    const bool read = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
    const bool write = type != D3D11_MAP_READ;
    bool allowed = false;
    switch (memory->usage)
    {
        // A staging resource must have been created with the CPU access bit for each direction
        // asked for: READ on a write-only one is refused.
        case D3D11_USAGE_STAGING:
            allowed = (type == D3D11_MAP_READ || type == D3D11_MAP_WRITE || type == D3D11_MAP_READ_WRITE) &&
                      (!read || (memory->cpu & D3D11_CPU_ACCESS_READ)) && (!write || (memory->cpu & D3D11_CPU_ACCESS_WRITE));
            break;
        // WRITE_DISCARD is accepted for any dynamic resource, WRITE_NO_OVERWRITE only for buffers.
        // Discard does not clear the memory here, so the old bytes are still there until the
        // caller overwrites them.
        case D3D11_USAGE_DYNAMIC:
            allowed = type == D3D11_MAP_WRITE_DISCARD ||
                      (type == D3D11_MAP_WRITE_NO_OVERWRITE && memory->dimension == D3D11_RESOURCE_DIMENSION_BUFFER);
            break;
        // DEFAULT and IMMUTABLE resources end here and cannot be mapped with any map type.
        default:
            allowed = false;
    }
    if (!allowed)
    {
        Refuse("Map: map type %u refused for usage %u", static_cast<unsigned>(type), static_cast<unsigned>(memory->usage));
        return E_INVALIDARG;
    }
    // A subresource holds one mapping at a time. This state error has its own result code, unlike
    // the argument errors above.
    if (memory->mapped[subresource])
    {
        Refuse("Map: subresource %u is mapped already", subresource);
        return DXGI_ERROR_INVALID_CALL;
    }
    memory->mapped[subresource] = 1;
    {
        // gLog is shared state behind gLogMutex; the inner scope releases the lock before the rest
        // of the call goes on.
        std::lock_guard<std::mutex> lock(gLogMutex);
        gLog.lastMapType = type;
    }
    // The pitches come from the stored layout, so callers must step by them and not by a width
    // they computed themselves.
    const SubresourceLayout& s = memory->subresources[subresource];
    mapped->pData = memory->Data(subresource);
    mapped->RowPitch = s.rowPitch;
    mapped->DepthPitch = s.depthPitch;
    DXGIStandInTrace("Map %u type=%u", subresource, static_cast<unsigned>(type));
    return S_OK;
}

// Only the flag has to be undone, since the caller wrote straight into the resource's memory.
void StandInContext::Unmap(ID3D11Resource* resource, UINT subresource)
{
    Guard guard(*this, "Unmap");
    ResourceMemory* memory = MemoryOf(resource);
    // The range test must stand before the flag lookup, which indexes by subresource. A second
    // Unmap in a row is refused, as the first one cleared the flag.
    if (memory == nullptr || subresource >= memory->Count() || !memory->mapped[subresource])
        return Refuse("Unmap: subresource %u is not mapped", subresource);
    memory->mapped[subresource] = 0;
    DXGIStandInTrace("Unmap %u", subresource);
}

void StandInContext::UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch,
                                       UINT depthPitch)
{
    Guard guard(*this, "UpdateSubresource");
    ResourceMemory* memory = MemoryOf(destination);
    if (memory == nullptr || data == nullptr || subresource >= memory->Count())
        return Refuse("UpdateSubresource: no resource, no data or subresource %u out of range", subresource);
    // Only DEFAULT, single-sample resources without a depth-stencil binding can be written this
    // way; dynamic and staging ones go through Map.
    if (memory->usage != D3D11_USAGE_DEFAULT || memory->samples > 1 || (memory->bind & D3D11_BIND_DEPTH_STENCIL))
        return Refuse("UpdateSubresource: refused for usage %u, %u samples, bind 0x%x", static_cast<unsigned>(memory->usage),
                      memory->samples, memory->bind);
    // Packed mips go on to the copy below, while UpdateTiles takes the standard mips and refuses
    // the packed ones, so each mip of a tiled texture has one write path.
    if (memory->tiled && !memory->IsPackedSubresource(subresource))
        return Refuse("UpdateSubresource: the standard mips of a tiled texture are written with UpdateTiles here");
    if (!memory->HasBytes(subresource))
    {
        // Writes to unmapped tiles are dropped.
        DXGIStandInTrace("UpdateSubresource %u dropped: its tiles are not mapped", subresource);
        return;
    }
    const SubresourceLayout& s = memory->subresources[subresource];
    // Without a box the whole subresource is written. For a buffer that is its byte width with a
    // height and depth of 1, and it is also the limit a given box is checked against.
    D3D11_BOX full = {0, 0, 0, s.width, s.height, s.depth};
    if (memory->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        full = {0, 0, 0, memory->width, 1, 1};
    const D3D11_BOX b = box ? *box : full;
    // An empty or inverted box, such as left 8 and right 8, is refused and not treated as nothing
    // to do. This also keeps the unsigned subtractions below from wrapping.
    if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back || b.right > full.right || b.bottom > full.bottom ||
        b.back > full.back)
        return Refuse("UpdateSubresource: box (%u,%u,%u)-(%u,%u,%u) outside the subresource", b.left, b.top, b.front, b.right,
                      b.bottom, b.back);
    // For buffers left and right are byte offsets, and the row and depth pitch are ignored. A box
    // from 16 to 48 writes 32 bytes at offset 16.
    if (memory->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        std::memcpy(memory->Data(0) + b.left, data, b.right - b.left);
        DXGIStandInTrace("UpdateSubresource buffer %u bytes", b.right - b.left);
        return;
    }
    const bool blocks = DXGIFormatIsBlockCompressed(memory->format);
    // Block-compressed data can only be replaced in whole 4x4 blocks, except that the right and
    // bottom edges may end where the mip ends. In a mip 10 wide, a box from 8 to 10 is accepted
    // and one from 8 to 9 is refused.
    if (blocks && ((b.left % 4) || (b.top % 4) || ((b.right % 4) && b.right != s.width) || ((b.bottom % 4) && b.bottom != s.height)))
        return Refuse("UpdateSubresource: box not on block boundaries");
    // For block formats rows are rows of blocks, so a box top of 8 starts at stored row 2.
    const UINT firstRow = blocks ? b.top / 4 : b.top;
    const UINT rows = DXGIFormatRowCount(memory->format, b.bottom - b.top);
    // The pitch of a row b.left texels wide doubles as the byte offset of column b.left, which
    // gives block formats the right offset as well.
    const size_t offset = DXGIFormatRowPitch(memory->format, b.left);
    const size_t rowBytes = DXGIFormatRowPitch(memory->format, b.right - b.left);
    const uint8_t* source = static_cast<const uint8_t*>(data);
    // The source starts at the box corner while the destination is addressed from the
    // subresource's start, so with front 2 the first pass reads source slice 0 and writes slice 2.
    // Rows are copied one by one because the caller's pitches may differ from the stored ones.
    for (UINT z = b.front; z < b.back; ++z)
        for (UINT row = 0; row < rows; ++row)
            std::memcpy(memory->Data(subresource) + static_cast<size_t>(z) * s.depthPitch +
                            static_cast<size_t>(firstRow + row) * s.rowPitch + offset,
                        source + static_cast<size_t>(z - b.front) * depthPitch + static_cast<size_t>(row) * rowPitch, rowBytes);
    DXGIStandInTrace("UpdateSubresource %u box=(%u,%u)-(%u,%u)", subresource, b.left, b.top, b.right, b.bottom);
}

void StandInContext::CopyResource(ID3D11Resource* destination, ID3D11Resource* source)
{
    Guard guard(*this, "CopyResource");
    ResourceMemory* to = MemoryOf(destination);
    ResourceMemory* from = MemoryOf(source);
    // Compared by memory and not only by pointer passed in, so copying a resource onto itself is
    // refused.
    if (to == nullptr || from == nullptr || to == from)
        return Refuse("CopyResource: needs two different resources");
    if (to->tiled || from->tiled)
        return Refuse("CopyResource: the in-memory runtime does not copy tiled textures");
    // Every extent and the total byte count must agree, because the copy below takes no account of
    // single subresources. Only the destination is barred from being IMMUTABLE; an immutable
    // source is fine.
    if (to->usage == D3D11_USAGE_IMMUTABLE || to->dimension != from->dimension || to->width != from->width ||
        to->height != from->height || to->depth != from->depth || to->mips != from->mips || to->arraySize != from->arraySize ||
        to->samples != from->samples || !FormatsCompatible(to->format, from->format) || to->bytes.size() != from->bytes.size())
        return Refuse("CopyResource: resources differ in size, layout or format family");
    // Replaces all subresources in one step, row padding included; the vector keeps its size
    // because the sizes were found equal.
    to->bytes = from->bytes;
    DXGIStandInTrace("CopyResource %zu bytes", to->bytes.size());
}

void StandInContext::CopySubresourceRegion(ID3D11Resource* destination, UINT dstSub, UINT x, UINT y, UINT z, ID3D11Resource* source, UINT srcSub,
                                           const D3D11_BOX* box)
{
    Guard guard(*this, "CopySubresourceRegion");
    ResourceMemory* to = MemoryOf(destination);
    ResourceMemory* from = MemoryOf(source);
    if (to == nullptr || from == nullptr || dstSub >= to->Count() || srcSub >= from->Count())
        return Refuse("CopySubresourceRegion: no resource or subresource out of range");
    if (to->tiled || from->tiled)
        return Refuse("CopySubresourceRegion: the in-memory runtime does not copy tiled textures");
    // The element sizes must match because the row length is worked out once from the source
    // format and used for both sides.
    if (to->usage == D3D11_USAGE_IMMUTABLE || to->samples != from->samples || !FormatsCompatible(to->format, from->format) ||
        DXGIFormatBitsPerElement(to->format) != DXGIFormatBitsPerElement(from->format))
        return Refuse("CopySubresourceRegion: formats, samples or usage do not allow the copy");
    // Two different mips or slices of one resource may be copied to each other, but a copy within
    // one subresource is refused even if the areas do not overlap.
    if (to == from && dstSub == srcSub)
        return Refuse("CopySubresourceRegion: source and destination are the same subresource");
    const SubresourceLayout& s = from->subresources[srcSub];
    const SubresourceLayout& d = to->subresources[dstSub];
    D3D11_BOX b = box ? *box : D3D11_BOX{0, 0, 0, s.width, s.height, s.depth};
    if (from->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        // As in UpdateSubresource, the default range of a buffer is taken from its byte width.
        if (!box)
            b = {0, 0, 0, from->width, 1, 1};
        // Only left, right and x matter for buffers, all in bytes; the other box fields and y and
        // z are not looked at.
        if (b.right > from->width || b.left >= b.right || x + (b.right - b.left) > to->width)
            return Refuse("CopySubresourceRegion: buffer range outside a buffer");
        std::memmove(to->Data(0) + x, from->Data(0) + b.left, b.right - b.left);
        DXGIStandInTrace("CopySubresourceRegion buffer %u bytes", b.right - b.left);
        return;
    }
    // The box is checked against the source and its size, moved to x, y, z, against the
    // destination. A box 16 wide placed at x 48 passes for a destination 64 wide and fails for one
    // 60 wide.
    if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back || b.right > s.width || b.bottom > s.height || b.back > s.depth ||
        x + (b.right - b.left) > d.width || y + (b.bottom - b.top) > d.height || z + (b.back - b.front) > d.depth)
        return Refuse("CopySubresourceRegion: box (%u,%u)-(%u,%u) to (%u,%u) outside a subresource", b.left, b.top, b.right, b.bottom, x,
                      y);
    const bool blocks = DXGIFormatIsBlockCompressed(from->format);
    // OR-ing the coordinates tests them together: a low bit set in any of them survives. Left 4,
    // top 8, x 0 and y 2 give 14, and 14 % 4 is 2, so the box is refused.
    if (blocks && ((b.left | b.top | x | y) % 4) != 0)
        return Refuse("CopySubresourceRegion: box not on block boundaries");
    const UINT rows = DXGIFormatRowCount(from->format, b.bottom - b.top);
    // The samples of a pixel lie next to each other in a row, so lengths and offsets scale with
    // the sample count: 10 pixels of 4 bytes at 4 samples are 160 bytes.
    const size_t rowBytes = DXGIFormatRowPitch(from->format, b.right - b.left) * from->samples;
    const size_t srcOffset = DXGIFormatRowPitch(from->format, b.left) * from->samples;
    const size_t dstOffset = DXGIFormatRowPitch(to->format, x) * to->samples;
    // Both start rows are converted to block rows separately, as the box top and y may differ.
    const UINT srcRow = blocks ? b.top / 4 : b.top;
    const UINT dstRow = blocks ? y / 4 : y;
    // Slices and rows count from 0 and are added to each side's own start, since source and
    // destination positions and pitches are independent.
    for (UINT slice = 0; slice < b.back - b.front; ++slice)
        for (UINT row = 0; row < rows; ++row)
            std::memmove(to->Data(dstSub) + static_cast<size_t>(z + slice) * d.depthPitch + static_cast<size_t>(dstRow + row) * d.rowPitch +
                             dstOffset,
                         from->Data(srcSub) + static_cast<size_t>(b.front + slice) * s.depthPitch +
                             static_cast<size_t>(srcRow + row) * s.rowPitch + srcOffset,
                         rowBytes);
    DXGIStandInTrace("CopySubresourceRegion %u <- %u (%u,%u)-(%u,%u) at (%u,%u)", dstSub, srcSub, b.left, b.top, b.right, b.bottom, x, y);
}

void StandInContext::ResolveSubresource(ID3D11Resource* destination, UINT dstSub, ID3D11Resource* source, UINT srcSub, DXGI_FORMAT format)
{
    Guard guard(*this, "ResolveSubresource");
    ResourceMemory* to = MemoryOf(destination);
    ResourceMemory* from = MemoryOf(source);
    if (to == nullptr || from == nullptr || dstSub >= to->Count() || srcSub >= from->Count() || to->tiled)
        return Refuse("ResolveSubresource: no resource or subresource out of range");
    const SubresourceLayout& s = from->subresources[srcSub];
    const SubresourceLayout& d = to->subresources[dstSub];
    // The caller's format must be compatible with both resources, and it is this format, not
    // theirs, that decides how the samples are read and averaged.
    if (from->samples < 2 || to->samples != 1 || s.width != d.width || s.height != d.height ||
        !FormatsCompatible(format, from->format) || !FormatsCompatible(format, to->format))
        return Refuse("ResolveSubresource: needs a multisampled source and a single-sample destination of its size and format");
    const size_t pixel = static_cast<size_t>(DXGIFormatBitsPerElement(format) / 8);
    for (UINT row = 0; row < s.height; ++row)
        for (UINT col = 0; col < s.width; ++col)
        {
            // The source advances by all samples of a pixel and the destination by one pixel. With
            // 4-byte pixels and 4 samples, column 3 is read at byte 48 and written at byte 12 of
            // its row.
            const uint8_t* samples = from->Data(srcSub) + static_cast<size_t>(row) * s.rowPitch + col * pixel * from->samples;
            uint8_t* out = to->Data(dstSub) + static_cast<size_t>(row) * d.rowPitch + col * pixel;
            // A failure ends the call at once; pixels resolved before it keep their new values.
            if (!AverageSamples(format, samples, from->samples, out))
                return Refuse("ResolveSubresource: format %u cannot be resolved", static_cast<unsigned>(format));
        }
    DXGIStandInTrace("ResolveSubresource %u <- %u format=%u", dstSub, srcSub, static_cast<unsigned>(format));
}

void StandInContext::GenerateMips(ID3D11ShaderResourceView* view)
{
    Guard guard(*this, "GenerateMips");
    DXGIStandInTrace("GenerateMips %s", view ? "view" : "null");
}

void StandInContext::CopyStructureCount(ID3D11Buffer* destination, UINT offset, ID3D11UnorderedAccessView* source)
{
    Guard guard(*this, "CopyStructureCount");
    ResourceMemory* memory = MemoryOf(destination);
    // A view that is not a StandInUAV comes out null and is refused below, as is a null source.
    StandInUAV* uav = source ? dynamic_cast<StandInUAV*>(source) : nullptr;
    // Other views are refused because only append and counter views have a count to copy.
    if (memory == nullptr || uav == nullptr || !(uav->Description().Buffer.Flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER)))
        return Refuse("CopyStructureCount: needs a buffer and an append or counter view");
    // The sum is made in 64 bits because offset 0xFFFFFFFC plus 4 would wrap to 0 in 32 bits and
    // pass the test.
    if ((offset % 4) != 0 || static_cast<uint64_t>(offset) + 4 > memory->width)
        return Refuse("CopyStructureCount: 4 bytes at %u outside the %u-byte buffer", offset, memory->width);
    std::memcpy(memory->Data(0) + offset, &uav->counter, 4);
    DXGIStandInTrace("CopyStructureCount %u at %u", uav->counter, offset);
}

// Turns the regions into a list of resource tiles and the ranges into a list of pool tiles of the
// same length, then pairs them by position. All checks come before the first change, so a refused
// call leaves the old mappings and pool in place.
HRESULT StandInContext::UpdateTileMappings(ID3D11Resource* resource, UINT regionCount, const D3D11_TILED_RESOURCE_COORDINATE* starts,
                                           const D3D11_TILE_REGION_SIZE* sizes, ID3D11Buffer* pool, UINT rangeCount, const UINT* rangeFlags,
                                           const UINT* poolOffsets, const UINT* rangeCounts, UINT flags)
{
    Guard guard(*this, "UpdateTileMappings");
    ResourceMemory* memory = MemoryOf(resource);
    if (m_Device.Shared()->profile.tiledResourcesTier == 0)
    {
        Refuse("UpdateTileMappings: tiled resources are not supported by this adapter");
        return E_INVALIDARG;
    }
    // NO_OVERWRITE is the only flag accepted, and it does not alter how the mapping is done here.
    if (memory == nullptr || !memory->tiled || (flags & ~static_cast<UINT>(D3D11_TILE_MAPPING_NO_OVERWRITE)) != 0)
    {
        Refuse("UpdateTileMappings: not a tiled resource, or flags 0x%x", flags);
        return E_INVALIDARG;
    }
    std::vector<int64_t> tiles;
    if (!RegionTiles(*memory, regionCount, starts, sizes, tiles, "UpdateTileMappings"))
        return E_INVALIDARG;
    // A null pool is allowed: the pool then counts 0 tiles, and only NULL and SKIP ranges get
    // through the checks below.
    ResourceMemory* poolMemory = MemoryOf(pool);
    if (pool && (poolMemory == nullptr || !(poolMemory->misc & D3D11_RESOURCE_MISC_TILE_POOL)))
    {
        Refuse("UpdateTileMappings: the pool is not a tile pool");
        return E_INVALIDARG;
    }
    // Capacity in whole 64 KB tiles: a pool of 262144 bytes has 4.
    const int64_t poolTiles = poolMemory ? static_cast<int64_t>(poolMemory->width / D3D11_TILED_RESOURCE_TILE_SIZE_IN_BYTES) : 0;
    // The new pool tile of each tile (-2 leaves it as it is), checked whole before any is changed.
    std::vector<int64_t> values;
    for (UINT r = 0; r < rangeCount; ++r)
    {
        const UINT rangeFlag = rangeFlags ? rangeFlags[r] : 0;
        // Without counts a single range covers all the region tiles. With several ranges each
        // counts as 0, so the length check after the loop refuses the call unless there are no
        // tiles at all.
        const UINT count = rangeCounts ? rangeCounts[r] : rangeCount == 1 ? static_cast<UINT>(tiles.size()) : 0;
        if (rangeFlag != 0 && rangeFlag != D3D11_TILE_RANGE_NULL && rangeFlag != D3D11_TILE_RANGE_SKIP &&
            rangeFlag != D3D11_TILE_RANGE_REUSE_SINGLE_TILE)
        {
            Refuse("UpdateTileMappings: range flags 0x%x", rangeFlag);
            return E_INVALIDARG;
        }
        const bool usesPool = rangeFlag == 0 || rangeFlag == D3D11_TILE_RANGE_REUSE_SINGLE_TILE;
        const int64_t start = usesPool && poolOffsets ? poolOffsets[r] : 0;
        // A plain range needs count tiles in a row, a reused one just a single tile. In a 4-tile
        // pool, start 3 with count 2 reaches 5 and is refused, while the same range with
        // REUSE_SINGLE_TILE reaches 4 and is accepted.
        if (usesPool && (pool == nullptr || poolOffsets == nullptr ||
                         start + (rangeFlag == 0 ? static_cast<int64_t>(count) : 1) > poolTiles))
        {
            Refuse("UpdateTileMappings: range %u of %u tiles at pool tile %lld is outside the %lld-tile pool", r, count,
                   static_cast<long long>(start), static_cast<long long>(poolTiles));
            return E_INVALIDARG;
        }
        // For start 2 and count 3 a plain range adds 2, 3, 4 and a reused tile 2, 2, 2; a NULL
        // range adds -1 each, the mark of an unmapped tile.
        for (UINT i = 0; i < count; ++i)
            values.push_back(rangeFlag == D3D11_TILE_RANGE_NULL   ? -1
                             : rangeFlag == D3D11_TILE_RANGE_SKIP ? -2
                             : rangeFlag == 0                     ? start + i
                                                                  : start);
    }
    // The two lists are indexed together below, so they must be equally long.
    if (values.size() != tiles.size())
    {
        Refuse("UpdateTileMappings: the ranges hold %zu tiles, the regions %zu", values.size(), tiles.size());
        return E_INVALIDARG;
    }
    // A resource's tiles are mapped into one pool at a time.
    bool mappedElsewhere = false;
    // Any entry of 0 or more is a live mapping. These numbers mean something only within the
    // current pool, which is why the pool can change only once all tiles are unmapped.
    for (int64_t tile : memory->tileMap)
        mappedElsewhere |= tile >= 0;
    if (pool && memory->tilePool != pool && mappedElsewhere && memory->tilePool)
    {
        Refuse("UpdateTileMappings: the resource's tiles are mapped into another pool");
        return E_INVALIDARG;
    }
    // The resource holds one reference on its pool. The new pool's is taken before the old one's
    // is given up, and the reference stays even when all tiles are later unmapped.
    if (pool && memory->tilePool != pool)
    {
        pool->AddRef();
        if (memory->tilePool)
            memory->tilePool->Release();
        memory->tilePool = pool;
    }
    // Applied in order, so if regions overlap, the last value given for a tile wins.
    for (size_t i = 0; i < tiles.size(); ++i)
        if (values[i] != -2)
            memory->tileMap[static_cast<size_t>(tiles[i])] = values[i];
    DXGIStandInTrace("UpdateTileMappings regions=%u tiles=%zu ranges=%u flags=%u", regionCount, tiles.size(), rangeCount, flags);
    return S_OK;
}

void StandInContext::UpdateTiles(ID3D11Resource* resource, const D3D11_TILED_RESOURCE_COORDINATE* start, const D3D11_TILE_REGION_SIZE* size,
                                 const void* source, UINT flags)
{
    Guard guard(*this, "UpdateTiles");
    ResourceMemory* memory = MemoryOf(resource);
    if (m_Device.Shared()->profile.tiledResourcesTier == 0)
        return Refuse("UpdateTiles: tiled resources are not supported by this adapter");
    if (memory == nullptr || !memory->tiled || start == nullptr || size == nullptr || source == nullptr ||
        (flags & ~static_cast<UINT>(D3D11_TILE_COPY_NO_OVERWRITE)) != 0)
        return Refuse("UpdateTiles: not a tiled resource, no region or data, or flags 0x%x", flags);
    // This looks at the start subresource only.
    if (memory->IsPackedSubresource(start->Subresource))
        return Refuse("UpdateTiles: packed mips have no tile layout; they are written with UpdateSubresource");
    std::vector<int64_t> tiles;
    // RegionTiles has already reported the refusal when it returns false, so nothing more is
    // logged here.
    if (!RegionTiles(*memory, 1, start, size, tiles, "UpdateTiles"))
        return;
    ResourceMemory* pool = MemoryOf(memory->tilePool);
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    const size_t tileBytes = D3D11_TILED_RESOURCE_TILE_SIZE_IN_BYTES;
    int written = 0;
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        // Writes to unmapped tiles are dropped.
        const int64_t poolTile = memory->tileMap[static_cast<size_t>(tiles[i])];
        // The pool may have been shrunk by ResizeTilePool after the tile was mapped, so the end of
        // the tile is checked against the present size. With the pool cut to 2 tiles, a tile
        // mapped to pool tile 3 needs 4 and is skipped.
        if (pool == nullptr || poolTile < 0 || static_cast<size_t>(poolTile + 1) * tileBytes > pool->bytes.size())
            continue;
        // The source holds one full tile per region tile, in region order. A skipped tile still
        // uses up its place, so later tiles keep their offset of i times the tile size.
        std::memcpy(pool->bytes.data() + static_cast<size_t>(poolTile) * tileBytes, bytes + i * tileBytes, tileBytes);
        ++written;
    }
    DXGIStandInTrace("UpdateTiles %u (%u,%u) tiles=%zu written=%d", start->Subresource, start->X, start->Y, tiles.size(), written);
}

// Tile mappings of resources that use the pool are not touched; writers such as UpdateTiles have
// to check them against the new size.
HRESULT StandInContext::ResizeTilePool(ID3D11Buffer* pool, uint64_t newSize)
{
    Guard guard(*this, "ResizeTilePool");
    ResourceMemory* memory = MemoryOf(pool);
    // The size must be a non-zero whole number of tiles and at most 134217728 bytes (128 MiB),
    // which also makes the casts to UINT below lossless.
    if (memory == nullptr || !(memory->misc & D3D11_RESOURCE_MISC_TILE_POOL) || newSize == 0 ||
        newSize % D3D11_TILED_RESOURCE_TILE_SIZE_IN_BYTES != 0 || newSize > (128u << 20))
    {
        Refuse("ResizeTilePool: not a tile pool, or %llu bytes", static_cast<unsigned long long>(newSize));
        return E_INVALIDARG;
    }
    StandInBuffer* buffer = static_cast<StandInBuffer*>(pool);
    // The size is kept in the description, the memory record, the byte vector and the one
    // subresource layout. All of them must change together, or later range checks would disagree
    // with the storage.
    buffer->desc.ByteWidth = static_cast<UINT>(newSize);
    memory->width = static_cast<UINT>(newSize);
    // Growing keeps the contents and adds zeroed tiles; shrinking drops the tail. The vector may
    // move its storage when it grows, so earlier pointers into the pool must not be used
    // afterwards.
    memory->bytes.resize(static_cast<size_t>(newSize), 0);
    memory->subresources[0].rowPitch = memory->subresources[0].depthPitch = memory->width;
    memory->subresources[0].width = memory->width;
    memory->subresources[0].size = memory->width;
    DXGIStandInTrace("ResizeTilePool %llu", static_cast<unsigned long long>(newSize));
    return S_OK;
}

void StandInContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4])
{
    Guard guard(*this, "ClearRenderTargetView");
    StandInRTV* rtv = view ? dynamic_cast<StandInRTV*>(view) : nullptr;
    if (rtv == nullptr || color == nullptr)
        return Refuse("ClearRenderTargetView: no view or colour");
    ResourceMemory* memory = MemoryOf(rtv->Target());
    const D3D11_RENDER_TARGET_VIEW_DESC& desc = rtv->Description();
    // Sixteen bytes hold the largest colour pixel, four 32-bit channels.
    uint8_t pixel[16];
    size_t size = 0;
    if (!EncodeColor(desc.Format, color, pixel, &size))
        return Refuse("ClearRenderTargetView: format %u has no clear", static_cast<unsigned>(desc.Format));
    // The view's own format was encoded, not the resource's. An ArraySize of 0 is taken as one
    // slice, and the keep mask of 0 replaces whole pixels.
    FillView(*memory, desc.Range.MostDetailedMip, desc.Range.FirstArraySlice, std::max(1u, desc.Range.ArraySize), pixel, size, 0, 0);
    DXGIStandInTrace("ClearRenderTargetView (%g,%g,%g,%g)", color[0], color[1], color[2], color[3]);
}

void StandInContext::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil)
{
    Guard guard(*this, "ClearDepthStencilView");
    StandInDSV* dsv = view ? dynamic_cast<StandInDSV*>(view) : nullptr;
    if (dsv == nullptr)
        return Refuse("ClearDepthStencilView: no view");
    if ((flags & (D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL)) == 0)
        return Refuse("ClearDepthStencilView: no clear flags");
    ResourceMemory* memory = MemoryOf(dsv->Target());
    const D3D11_DEPTH_STENCIL_VIEW_DESC& desc = dsv->Description();
    uint8_t pixel[8] = {};
    size_t size = 0;
    uint64_t keepMask = 0;  // bits of the pixel the clear leaves alone
    // Clamps to 0..1, and the argument order matters: with 0.0f first, a NaN depth compares false
    // and becomes 0.
    const float d = std::min(1.0f, std::max(0.0f, depth));
    switch (desc.Format)
    {
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
        {
            // Depth fills the low 24 bits and stencil the top 8: depth 1.0 with stencil 0x80 gives
            // 0x80FFFFFF.
            const uint32_t v = static_cast<uint32_t>(std::lround(d * 16777215.0f)) | (static_cast<uint32_t>(stencil) << 24);
            std::memcpy(pixel, &v, 4);
            size = 4;
            // Each part not named in the flags is kept: a depth-only clear gives 0xFF000000, so
            // the stencil byte survives.
            keepMask = (flags & D3D11_CLEAR_DEPTH ? 0 : 0x00FFFFFFull) | (flags & D3D11_CLEAR_STENCIL ? 0 : 0xFF000000ull);
            break;
        }
        case DXGI_FORMAT_D32_FLOAT:
            std::memcpy(pixel, &d, 4);
            size = 4;
            // With no stencil in this format, a stencil-only clear keeps all bits and changes
            // nothing; D16 below works the same way.
            keepMask = flags & D3D11_CLEAR_DEPTH ? 0 : 0xFFFFFFFFull;
            break;
        case DXGI_FORMAT_D16_UNORM:
        {
            const uint16_t v = static_cast<uint16_t>(std::lround(d * 65535.0f));
            std::memcpy(pixel, &v, 2);
            size = 2;
            keepMask = flags & D3D11_CLEAR_DEPTH ? 0 : 0xFFFFull;
            break;
        }
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
            std::memcpy(pixel, &d, 4);
            // Stencil is the byte after the 4-byte float. The 3 bytes behind it are unused and not
            // in the keep mask, so a clear sets them to 0.
            pixel[4] = stencil;
            size = 8;
            keepMask = (flags & D3D11_CLEAR_DEPTH ? 0 : 0xFFFFFFFFull) | (flags & D3D11_CLEAR_STENCIL ? 0 : 0xFF00000000ull);
            break;
        default:
            return Refuse("ClearDepthStencilView: format %u", static_cast<unsigned>(desc.Format));
    }
    FillView(*memory, desc.Range.MostDetailedMip, desc.Range.FirstArraySlice, std::max(1u, desc.Range.ArraySize), pixel, size,
             keepMask, 1);
    DXGIStandInTrace("ClearDepthStencilView flags=%u depth=%g stencil=%u", flags, depth, stencil);
}

// The resource's tile indices of tile regions in order: no start coordinates (one region) is the
// whole resource; a region without a box is that many tiles on from its start in the resource's
// tile order; a box is its tiles row by row (standard mips only). No sizes: one tile a region.
bool StandInContext::RegionTiles(const ResourceMemory& memory, UINT regionCount, const D3D11_TILED_RESOURCE_COORDINATE* starts,
                                 const D3D11_TILE_REGION_SIZE* sizes, std::vector<int64_t>& tiles, const char* call)
{
    if (starts == nullptr)
    {
        // The whole resource is one region, so more regions, or a size without a start, make no
        // sense and are refused.
        if (regionCount != 1 || sizes != nullptr)
        {
            Refuse("%s: regions without start coordinates", call);
            return false;
        }
        // Takes every entry of the tile map.
        for (size_t i = 0; i < memory.tileMap.size(); ++i)
            tiles.push_back(static_cast<int64_t>(i));
        return true;
    }
    for (UINT r = 0; r < regionCount; ++r)
    {
        const D3D11_TILED_RESOURCE_COORDINATE& c = starts[r];
        const D3D11_TILE_REGION_SIZE size = sizes ? sizes[r] : D3D11_TILE_REGION_SIZE{1, FALSE, 0, 0, 0};
        // A negative index means the coordinate lies outside the resource.
        const int64_t first = memory.TileIndex(c.X, c.Y, c.Z, c.Subresource);
        bool ok = first >= 0 && size.NumTiles > 0;
        if (ok && !size.bUseBox)
        {
            // Only the end of the tile map limits the run, so it may go on past its subresource
            // into the next. The sum is in 64 bits, so a huge NumTiles cannot wrap.
            ok = first + size.NumTiles <= static_cast<int64_t>(memory.tileMap.size());
            for (UINT i = 0; ok && i < size.NumTiles; ++i)
                tiles.push_back(first + i);
        }
        else if (ok)
        {
            // NumTiles must agree with the box: 3 by 2 tiles needs exactly 6. The product is made
            // in 64 bits so that two large 16-bit sides do not overflow.
            ok = !memory.IsPackedSubresource(c.Subresource) && size.Depth == 1 &&
                 static_cast<uint64_t>(size.Width) * size.Height * size.Depth == size.NumTiles;
            for (UINT y = 0; ok && y < size.Height; ++y)
                for (UINT x = 0; ok && x < size.Width; ++x)
                {
                    const int64_t tile = memory.TileIndex(c.X + x, c.Y + y, c.Z, c.Subresource);
                    // Each tile is looked up by itself, so a box reaching over the edge of the mip
                    // is caught here. The bad index has then been added to the list, which the
                    // callers drop on false.
                    ok = tile >= 0;
                    tiles.push_back(tile);
                }
        }
        if (!ok)
        {
            Refuse("%s: region %u at (%u,%u,%u) of subresource %u (%u tiles) is outside the resource", call, r, c.X, c.Y, c.Z,
                   c.Subresource, size.NumTiles);
            return false;
        }
    }
    return true;
}

// Writes a pixel value into every pixel and sample of the mip of the slices given; the bits set in
// keepMask keep their old value (depth-only or stencil-only clears).
void StandInContext::FillView(ResourceMemory& memory, UINT mip, UINT firstSlice, UINT slices, const uint8_t* pixel, size_t size, uint64_t keepMask,
                              int)
{
    // A 3D texture has no array slices, so each mip is one subresource and the slice range is
    // replaced by slice 0.
    if (memory.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
    {
        firstSlice = 0;
        slices = 1;
    }
    // Slices beyond the array are left out: first slice 4 with 4 slices in an array of 6 fills 4
    // and 5.
    for (UINT slice = firstSlice; slice < firstSlice + slices && slice < memory.arraySize; ++slice)
    {
        // Subresources are numbered mip first: mip 1 of slice 2 with 4 mips is 1 + 2 * 4 = 9.
        const UINT sub = D3D11CalcSubresource(mip, slice, memory.mips);
        if (sub >= memory.Count())
            continue;
        uint8_t* data = memory.Data(sub);
        // Counts pixel-sized units over the whole subresource, so all samples of a multisampled
        // target are filled without a loop of their own.
        const size_t count = memory.subresources[sub].size / size;
        for (size_t i = 0; i < count; ++i)
        {
            uint8_t* out = data + i * size;
            if (keepMask == 0)
                std::memcpy(out, pixel, size);
            else
                for (size_t b = 0; b < size; ++b)
                {
                    // Byte b of the pixel takes bits 8b to 8b+7 of the mask, the lowest byte
                    // first. With 0xFF000000, bytes 0 to 2 are replaced and byte 3 keeps its old
                    // value.
                    const uint8_t keep = static_cast<uint8_t>(keepMask >> (8 * b));
                    out[b] = static_cast<uint8_t>((out[b] & keep) | (pixel[b] & ~keep));
                }
        }
    }
}

}  // namespace d3d11standin
