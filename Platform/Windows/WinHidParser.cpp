// The report-descriptor parser behind the HidP_* calls.

#include "Platform/Windows/WinHid.h"

#include <algorithm>
#include <cstring>

namespace hidparse
{
// One caps entry as the parser builds it. AddMainItem makes one or more of these per data item,
// and the HidP_* calls only filter and copy them. Fields of one report type stand in the vector in
// data-index order, because index and entry are handed out together.
struct HidField
{
    int reportType = 0;
    uint8_t reportId = 0;
    // Counted in bits from the start of the report body, separately for each pair of report type
    // and report id.
    uint32_t bitOffset = 0;  // after the report id byte
    uint32_t bitSize = 0;
    // For a list of variable usages this is 1 on each entry but the last, which takes the elements
    // left over. Ranges and arrays carry the item's whole count.
    uint32_t reportCount = 0;
    // True for an array of whatever element width and for 1-bit variable items. It decides whether
    // the entry is listed by HidP_GetButtonCaps or HidP_GetValueCaps.
    bool isButton = false;
    bool isArray = false;
    bool isRange = false;
    bool isAbsolute = true;
    bool hasNull = false;
    USHORT bitField = 0;
    USHORT usagePage = 0;
    USHORT usageMin = 0, usageMax = 0;  // equal when not a range
    USHORT dataIndexMin = 0, dataIndexMax = 0;
    int32_t logicalMin = 0, logicalMax = 0, physicalMin = 0, physicalMax = 0;
    uint32_t units = 0, unitsExp = 0;
    USHORT linkCollection = 0, linkUsage = 0, linkUsagePage = 0;
};

// A collection's position in the vector is the number that fields carry as linkCollection. Nesting
// is not recorded here; during the parse it lives in the stack of open collections.
struct HidCollection
{
    USHORT usage, usagePage;
};

// The global items in force. They persist from one main item to the next until overwritten, and
// push and pop save and restore the whole struct, report id included.
struct GlobalState
{
    USHORT usagePage = 0;
    int32_t logicalMin = 0, logicalMax = 0, physicalMin = 0, physicalMax = 0;
    uint32_t unitsExp = 0, units = 0, reportSize = 0, reportCount = 0;
    uint8_t reportId = 0;
};

// One Usage item waiting for the next main item. The flag comes from the item's length, not its
// value: a four-byte usage whose high half is 0 means page 0, not the current usage page.
struct LocalUsage
{
    uint32_t usage;  // page in the high 16 bits when given with one
    bool extended;
};

// Little-endian and sign-extended from the item's own width, so the single byte 0x81 gives -127
// while the two bytes 81 00 give 129. An item without data bytes reads as 0.
int32_t SignedData(const uint8_t* data, int size)
{
    switch (size)
    {
    case 1: return static_cast<int8_t>(data[0]);
    case 2: return static_cast<int16_t>(data[0] | (data[1] << 8));
    case 4: return static_cast<int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24));
    default: return 0;
    }
}

uint32_t UnsignedData(const uint8_t* data, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(data[i]) << (8 * i);
    return value;
}

// Collects bits from the least significant end: bit 0 of the result is the one at bitOffset. For
// the bytes AB CD, offset 4 and size 8, the low nibble comes from A and the high one from D, which
// gives 0xDA. Bits past the end of the buffer read as 0. The size must not exceed 32, which
// AddMainItem enforces, or the shift of the result bit would be undefined.
uint32_t ExtractBits(const uint8_t* bytes, size_t byteCount, uint32_t bitOffset, uint32_t bitSize)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < bitSize; ++i)
    {
        uint32_t bit = bitOffset + i;
        if (bit / 8 >= byteCount)
            break;
        if (bytes[bit / 8] & (1u << (bit % 8)))
            value |= 1u << i;
    }
    return value;
}
}  // namespace hidparse

using namespace hidparse;

// What the opaque handle points to: the finished parse, which the HidP_* calls read without
// changing. The three-element arrays are indexed by HIDP_REPORT_TYPE.
struct HidPreparsedData
{
    // Compared by Checked on entry to the calls below and zeroed by HidD_FreePreparsedData just
    // before the block is deleted.
    uint32_t magic = kMagic;
    USHORT usage = 0, usagePage = 0;
    std::vector<HidField> fields;
    std::vector<HidCollection> collections;  // link collections; index 0 is the first top-level one
    // Length of the longest report of the type including the report id byte, or 0 when the type
    // has no reports.
    USHORT reportBytes[3] = {0, 0, 0};
    // While parsing, the next free data index of each type; afterwards, the number of indices.
    // Each field takes at least one index and the total stops at 65,535, so USHORT counts of
    // fields cannot wrap either.
    USHORT dataIndices[3] = {0, 0, 0};
    bool numberedReports = false;
    static constexpr uint32_t kMagic = 0x48494450;  // "HIDP"
};

namespace
{
// Gives null for a null handle or one without the magic number. The magic is read through the
// pointer, so a non-null handle must still point at readable memory.
HidPreparsedData* Checked(PHIDP_PREPARSED_DATA data)
{
    return data != nullptr && data->magic == HidPreparsedData::kMagic ? data : nullptr;
}

// Adds the fields of one Input/Output/Feature item; false when the item is malformed.
bool AddMainItem(HidPreparsedData& parsed, int type, uint32_t flags, const GlobalState& global,
                 const std::vector<LocalUsage>& usages, bool haveMin, bool haveMax, uint32_t usageMin, uint32_t usageMax,
                 bool minExtended, bool maxExtended, USHORT link, std::vector<uint32_t> (&bitsPerReport)[3])
{
    // With at most 32 bits times 65,535 elements, one item adds no more than 2,097,120 bits, so
    // the 32-bit sums below cannot wrap before they are tested. The limit applies when a data item
    // uses the size, not when the Report Size item is read.
    if (global.reportSize > 32 || global.reportCount > 0xFFFF)
        return false;
    std::vector<uint32_t>& bits = bitsPerReport[type];
    // Each report id keeps its own position, so items of different ids may alternate in the
    // descriptor and each report carries on where it left off.
    uint32_t& offset = bits[global.reportId];
    const uint32_t total = global.reportSize * global.reportCount;
    const uint32_t start = offset;
    // The position moves on before the constant test below, so padding still shifts what follows:
    // three 1-bit buttons and a 5-bit constant from bit 0 put the next field at bit 8.
    offset += total;
    if (offset > 0xFFFF * 8u)
        return false;
    if ((flags & 1) != 0 || total == 0)
        return true;  // constant: padding only

    // Holds what all entries of this item share. The branches below copy it and set only usage,
    // position, element count and data index.
    HidField base;
    base.reportType = type;
    base.reportId = global.reportId;
    base.bitSize = global.reportSize;
    base.bitField = static_cast<USHORT>(flags & 0x1FF);
    // Bit 1 of the flags set means variable and bit 2 set means relative, so both tests are for a
    // clear bit. Flags of 0x02 give a variable, absolute field; 0x00 gives an array.
    base.isArray = (flags & 2) == 0;
    base.isAbsolute = (flags & 4) == 0;
    base.hasNull = (flags & 0x40) != 0;
    base.isButton = base.isArray || global.reportSize == 1;
    base.logicalMin = global.logicalMin;
    base.logicalMax = global.logicalMax;
    base.physicalMin = global.physicalMin;
    base.physicalMax = global.physicalMax;
    base.units = global.units;
    base.unitsExp = global.unitsExp;
    base.linkCollection = link;
    // A field outside any collection arrives with link 0. If no collection has been opened yet
    // there is no entry 0 to read, and the link usage stays 0.
    if (link < parsed.collections.size())
    {
        base.linkUsage = parsed.collections[link].usage;
        base.linkUsagePage = parsed.collections[link].usagePage;
    }
    USHORT& nextIndex = parsed.dataIndices[type];

    // A usage given without a page takes the usage page in force at the main item, not the one in
    // force when the Usage item was read.
    auto pageOf = [&](uint32_t usage, bool extended) {
        return extended ? static_cast<USHORT>(usage >> 16) : global.usagePage;
    };
    if (haveMin && haveMax)
    {
        // A range runs over usages of one page. Either end may carry its page in its high half, so
        // the ends are compared as usages of their pages: comparing the whole 32-bit items would
        // let a maximum on a higher page but with a lower usage through as an inverted range.
        const USHORT page = pageOf(usageMin, minExtended);
        const USHORT low = static_cast<USHORT>(usageMin), high = static_cast<USHORT>(usageMax);
        if (pageOf(usageMax, maxExtended) != page || high < low)
            return false;
        HidField field = base;
        field.isRange = true;
        field.usagePage = page;
        field.usageMin = low;
        field.usageMax = high;
        field.bitOffset = start;
        field.reportCount = global.reportCount;
        // Computed in 32 bits because usages 0 to 0xFFFF make 65,536, which a USHORT cannot hold.
        // With next index 3 and usages 1 to 8 the count is 8, the field gets indices 3 to 10 and
        // the next free one is 11.
        const uint32_t count = static_cast<uint32_t>(high) - low + 1u;
        if (nextIndex + count > 0xFFFFu)
            return false;
        field.dataIndexMin = nextIndex;
        field.dataIndexMax = static_cast<USHORT>(nextIndex + count - 1);
        nextIndex = static_cast<USHORT>(nextIndex + count);
        parsed.fields.push_back(field);
        return true;
    }
    if (usages.empty())
        return true;  // a field without usages carries nothing a caller can name
    if (base.isArray)
    {
        // An array over a list of usages: one caps per usage, each element selects one of them.
        for (size_t u = 0; u < usages.size(); ++u)
        {
            // The entries of one array share the same start bit and sit next to each other in the
            // vector. HidP_GetData relies on both to recognise them as one array. Two arrays in a
            // row never share a start, since an item of zero bits returned above.
            HidField field = base;
            field.usagePage = pageOf(usages[u].usage, usages[u].extended);
            field.usageMin = field.usageMax = static_cast<USHORT>(usages[u].usage);
            field.bitOffset = start;
            field.reportCount = global.reportCount;
            if (nextIndex == 0xFFFF)
                return false;
            field.dataIndexMin = field.dataIndexMax = nextIndex++;
            parsed.fields.push_back(field);
        }
        return true;
    }
    // Variable items: element i takes usage i, the last usage covering the rest.
    const size_t caps = std::min<size_t>(usages.size(), global.reportCount);
    // Usages beyond the report count get no entry. With two usages, four elements of 8 bits and
    // start 0, the first entry sits at bit 0 with count 1 and the second at bit 8 with count 3.
    for (size_t u = 0; u < caps; ++u)
    {
        HidField field = base;
        field.usagePage = pageOf(usages[u].usage, usages[u].extended);
        field.usageMin = field.usageMax = static_cast<USHORT>(usages[u].usage);
        field.bitOffset = start + static_cast<uint32_t>(u) * global.reportSize;
        field.reportCount = u + 1 == caps ? global.reportCount - static_cast<uint32_t>(u) : 1;
        if (nextIndex == 0xFFFF)
            return false;
        field.dataIndexMin = field.dataIndexMax = nextIndex++;
        parsed.fields.push_back(field);
    }
    return true;
}
}  // namespace

// Walks the items once. Global and local items only change state; a main item consumes that state,
// through AddMainItem for data fields or by opening or closing a collection, and then the locals
// are cleared. The report lengths are worked out after the last item, when the bit positions are
// final. The result is allocated up front, so each failure after that has to delete it.
PHIDP_PREPARSED_DATA PlatformParseReportDescriptor(const uint8_t* descriptor, size_t size)
{
    // Null with size 0 passes here but still ends in a null result, because a descriptor without a
    // collection is rejected after the loop.
    if (descriptor == nullptr && size != 0)
        return nullptr;
    HidPreparsedData* parsed = new HidPreparsedData();
    GlobalState global;
    std::vector<GlobalState> stack;
    std::vector<LocalUsage> usages;
    uint32_t usageMin = 0, usageMax = 0;
    bool haveMin = false, haveMax = false, minExtended = false, maxExtended = false;
    std::vector<USHORT> openCollections;  // link collection numbers
    bool sawTopLevel = false;
    std::vector<uint32_t> bits[3];
    // One bit position per possible report id; slot 0 serves devices that number no reports.
    for (auto& perType : bits)
        perType.assign(256, 0);
    bool ok = true;
    size_t at = 0;
    // Local items describe only the next main item. Without this reset the usages of one field
    // would be attached to the following field or collection as well.
    auto clearLocals = [&] {
        usages.clear();
        haveMin = haveMax = minExtended = maxExtended = false;
        usageMin = usageMax = 0;
    };
    while (ok && at < size)
    {
        const uint8_t prefix = descriptor[at];
        if (prefix == 0xFE)
        {
            // A long item: its data size follows; nothing of it is used.
            if (at + 2 >= size)
            {
                ok = false;
                break;
            }
            at += 3u + descriptor[at + 1];
            if (at > size)
                ok = false;
            continue;
        }
        // The prefix packs size, type and tag. In 0x75 the low two bits give one data byte, the
        // next two type 1 (global) and the high four tag 7, so 75 08 sets the report size to 8. A
        // size code of 3 stands for four bytes.
        const int dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (at + 1 + dataSize > size)
        {
            ok = false;
            break;
        }
        const uint8_t* data = descriptor + at + 1;
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        // Moving on before the item is interpreted lets unknown tags and the reserved type 3 be
        // skipped simply by ignoring them.
        at += 1u + dataSize;
        const uint32_t udata = UnsignedData(data, dataSize);
        if (type == 0)  // main
        {
            switch (tag)
            {
            case 8: case 9: case 11:
            {
                const int reportType = tag == 8 ? HidP_Input : tag == 9 ? HidP_Output : HidP_Feature;
                // A field belongs to the innermost open collection.
                const USHORT link = openCollections.empty() ? 0 : openCollections.back();
                ok = AddMainItem(*parsed, reportType, udata, global, usages, haveMin, haveMax, usageMin, usageMax, minExtended,
                                 maxExtended, link, bits);
                break;
            }
            case 10:  // collection
            {
                // A collection is named by the first usage listed before it, or by the usage
                // minimum when there is no list; with neither, the usage is 0.
                USHORT usage = usages.empty() ? static_cast<USHORT>(usageMin) : static_cast<USHORT>(usages.front().usage);
                USHORT page = usages.empty() || !usages.front().extended ? global.usagePage
                                                                         : static_cast<USHORT>(usages.front().usage >> 16);
                // Only the first top-level collection gives the device its usage and page. Later
                // ones are still numbered as link collections.
                if (openCollections.empty())
                {
                    if (!sawTopLevel)
                    {
                        parsed->usage = usage;
                        parsed->usagePage = page;
                    }
                    sawTopLevel = true;
                }
                // Keeps collection numbers, and the node count reported by HidP_GetCaps, within a
                // USHORT.
                if (parsed->collections.size() >= 0xFFFF)
                {
                    ok = false;
                    break;
                }
                parsed->collections.push_back(HidCollection{usage, page});
                openCollections.push_back(static_cast<USHORT>(parsed->collections.size() - 1));
                break;
            }
            case 12:  // end collection
                // Closing more collections than were opened fails here; leaving one open is caught
                // after the loop.
                if (openCollections.empty())
                    ok = false;
                else
                    openCollections.pop_back();
                break;
            default:
                break;
            }
            clearLocals();
        }
        else if (type == 1)  // global
        {
            switch (tag)
            {
            case 0: global.usagePage = static_cast<USHORT>(udata); break;
            case 1: global.logicalMin = SignedData(data, dataSize); break;
            case 2: global.logicalMax = SignedData(data, dataSize); break;
            case 3: global.physicalMin = SignedData(data, dataSize); break;
            case 4: global.physicalMax = SignedData(data, dataSize); break;
            case 5: global.unitsExp = udata; break;
            case 6: global.units = udata; break;
            case 7: global.reportSize = udata; break;
            case 8:
                // Id 0 is refused because a first byte of 0 marks reports without ids.
                if (udata == 0 || udata > 255)
                    ok = false;
                global.reportId = static_cast<uint8_t>(udata);
                // Kept in the result rather than in the global state, so a later pop can restore
                // an earlier report id but does not undo this.
                parsed->numberedReports = true;
                break;
            case 9: global.reportCount = udata; break;
            case 10:
                if (stack.size() >= 16)
                    ok = false;
                else
                    stack.push_back(global);
                break;
            case 11:
                if (stack.empty())
                    ok = false;
                else
                {
                    global = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        }
        else if (type == 2)  // local
        {
            switch (tag)
            {
            case 0: usages.push_back(LocalUsage{udata, dataSize == 4}); break;
            case 1: usageMin = udata; haveMin = true; minExtended = dataSize == 4; break;
            case 2: usageMax = udata; haveMax = true; maxExtended = dataSize == 4; break;
            default: break;
            }
        }
    }
    if (!ok || !openCollections.empty() || !sawTopLevel)
    {
        delete parsed;
        return nullptr;
    }
    // The length covers the longest report of each type, padding included, and adds the id byte
    // even when reports are not numbered. Input reports of 20 and 9 bits give (20 + 7) / 8 + 1 = 4
    // bytes.
    for (int type = 0; type < 3; ++type)
    {
        uint32_t longest = 0;
        bool any = false;
        for (size_t id = 0; id < 256; ++id)
            if (bits[type][id] > 0)
            {
                any = true;
                longest = std::max(longest, bits[type][id]);
            }
        const uint32_t bytes = any ? (longest + 7) / 8 + 1 : 0;
        // AddMainItem allows a body of 65,535 bytes; the id byte would make that 65,536, so such a
        // report is refused here before the cast could cut it to 0.
        if (bytes > 0xFFFF)
        {
            delete parsed;
            return nullptr;
        }
        parsed->reportBytes[type] = static_cast<USHORT>(bytes);
    }
    return parsed;
}

bool PlatformReportDescriptorNumbersReports(PHIDP_PREPARSED_DATA data)
{
    HidPreparsedData* parsed = Checked(data);
    return parsed != nullptr && parsed->numberedReports;
}

// Returns FALSE for a null handle or one without the magic number, and deletes nothing then.
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data)
{
    HidPreparsedData* parsed = Checked(data);
    if (parsed == nullptr)
        return FALSE;
    parsed->magic = 0;
    delete parsed;
    return TRUE;
}

// Totals are counted from the field list on each call. A null caps pointer yields the same status
// as a bad handle.
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps)
{
    HidPreparsedData* parsed = Checked(data);
    if (parsed == nullptr || caps == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    std::memset(caps, 0, sizeof(*caps));
    caps->Usage = parsed->usage;
    caps->UsagePage = parsed->usagePage;
    caps->InputReportByteLength = parsed->reportBytes[HidP_Input];
    caps->OutputReportByteLength = parsed->reportBytes[HidP_Output];
    caps->FeatureReportByteLength = parsed->reportBytes[HidP_Feature];
    caps->NumberLinkCollectionNodes = static_cast<USHORT>(parsed->collections.size());
    // The order of the pointers must match HIDP_REPORT_TYPE, since the loop below picks the
    // counter by the field's report type.
    USHORT* buttons[3] = {&caps->NumberInputButtonCaps, &caps->NumberOutputButtonCaps, &caps->NumberFeatureButtonCaps};
    USHORT* values[3] = {&caps->NumberInputValueCaps, &caps->NumberOutputValueCaps, &caps->NumberFeatureValueCaps};
    for (const HidField& field : parsed->fields)
        ++*(field.isButton ? buttons : values)[field.reportType];
    caps->NumberInputDataIndices = parsed->dataIndices[HidP_Input];
    caps->NumberOutputDataIndices = parsed->dataIndices[HidP_Output];
    caps->NumberFeatureDataIndices = parsed->dataIndices[HidP_Feature];
    return HIDP_STATUS_SUCCESS;
}

namespace
{
// A template because button and value caps share these member names but not their layout. It
// clears the whole struct first, so members not set here, such as IsAlias and IsStringRange, come
// out as 0.
template <class Caps>
void FillCommon(const HidField& field, Caps& caps)
{
    std::memset(&caps, 0, sizeof(caps));
    caps.UsagePage = field.usagePage;
    caps.ReportID = field.reportId;
    caps.BitField = field.bitField;
    caps.LinkCollection = field.linkCollection;
    caps.LinkUsage = field.linkUsage;
    caps.LinkUsagePage = field.linkUsagePage;
    caps.IsRange = field.isRange;
    caps.IsAbsolute = field.isAbsolute;
    // Both union members lay usage and data index at the same places. For a single usage the slot
    // of UsageMax stays 0, so callers have to look at IsRange before reading the range.
    if (field.isRange)
    {
        caps.Range.UsageMin = field.usageMin;
        caps.Range.UsageMax = field.usageMax;
        caps.Range.DataIndexMin = field.dataIndexMin;
        caps.Range.DataIndexMax = field.dataIndexMax;
    }
    else
    {
        caps.NotRange.Usage = field.usageMin;
        caps.NotRange.DataIndex = field.dataIndexMin;
    }
}

// Shared by the two caps calls: it counts the matching fields first, then writes them in
// descriptor order, so a buffer that is too small is left untouched. A null caps pointer serves as
// a size query: it stores the count and returns HIDP_STATUS_BUFFER_TOO_SMALL, even if the count is
// 0.
template <class Caps, class Fill>
NTSTATUS GetCapsOfKind(HIDP_REPORT_TYPE type, Caps* caps, USHORT* length, PHIDP_PREPARSED_DATA data, bool buttons, Fill fill)
{
    HidPreparsedData* parsed = Checked(data);
    if (parsed == nullptr || length == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (type < HidP_Input || type > HidP_Feature)
        return HIDP_STATUS_INVALID_REPORT_TYPE;
    USHORT count = 0;
    for (const HidField& field : parsed->fields)
        if (field.reportType == type && field.isButton == buttons)
            ++count;
    if (caps == nullptr || *length < count)
    {
        *length = count;
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    }
    USHORT written = 0;
    for (const HidField& field : parsed->fields)
        if (field.reportType == type && field.isButton == buttons)
            fill(field, caps[written++]);
    *length = written;
    return HIDP_STATUS_SUCCESS;
}
}  // namespace

NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, USHORT* length, PHIDP_PREPARSED_DATA data)
{
    return GetCapsOfKind(type, caps, length, data, true, [](const HidField& field, HIDP_BUTTON_CAPS& out) { FillCommon(field, out); });
}

NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, USHORT* length, PHIDP_PREPARSED_DATA data)
{
    return GetCapsOfKind(type, caps, length, data, false, [](const HidField& field, HIDP_VALUE_CAPS& out) {
        // Has to come before the assignments below, because FillCommon zeroes the whole struct.
        FillCommon(field, out);
        out.HasNull = field.hasNull;
        out.BitSize = static_cast<USHORT>(field.bitSize);
        out.ReportCount = static_cast<USHORT>(field.reportCount);
        out.UnitsExp = field.unitsExp;
        out.Units = field.units;
        out.LogicalMin = field.logicalMin;
        out.LogicalMax = field.logicalMax;
        out.PhysicalMin = field.physicalMin;
        out.PhysicalMax = field.physicalMax;
    });
}

ULONG HidP_MaxDataListLength(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA data)
{
    HidPreparsedData* parsed = Checked(data);
    if (parsed == nullptr || type < HidP_Input || type > HidP_Feature)
        return 0;
    // Indices run from 0 without gaps, so the parser's next free index is also their number.
    return parsed->dataIndices[type];
}

// Decodes in two passes, first variable items and usage-range arrays, then arrays over usage
// lists. The results are gathered in a vector and sorted by data index, and the caller's buffer is
// written only once the count is known to fit.
NTSTATUS HidP_GetData(HIDP_REPORT_TYPE type, HIDP_DATA* dataList, ULONG* dataLength, PHIDP_PREPARSED_DATA data,
                      const char* report, ULONG reportLength)
{
    HidPreparsedData* parsed = Checked(data);
    if (parsed == nullptr || dataLength == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (type < HidP_Input || type > HidP_Feature)
        return HIDP_STATUS_INVALID_REPORT_TYPE;
    // The test for 0 matters for a type without reports: its stored length is 0 too, so an empty
    // buffer would match and the id byte would be read from nothing.
    if (report == nullptr || reportLength == 0 || reportLength != parsed->reportBytes[type])
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(report);
    const uint8_t reportId = bytes[0];
    const uint8_t* body = bytes + 1;
    const size_t bodySize = reportLength - 1;

    std::vector<HIDP_DATA> found;
    bool idExists = false;
    for (const HidField& field : parsed->fields)
    {
        if (field.reportType != type || field.reportId != reportId)
            continue;
        // Set by fields only. A report id whose items are all constant or without usages made none
        // and ends in HIDP_STATUS_REPORT_DOES_NOT_EXIST.
        idExists = true;
        if (field.isArray)
        {
            // Each element names one usage (its value counted from the logical minimum), or none.
            for (uint32_t e = 0; e < field.reportCount; ++e)
            {
                uint32_t raw = ExtractBits(body, bodySize, field.bitOffset + e * field.bitSize, field.bitSize);
                // Done in 64 bits so that a full 32-bit element minus a negative minimum cannot
                // overflow. With logical minimum 1 and usages 1 to 8, an element of 0 gives -1 and
                // names nothing, while 3 gives 2, which is usage 3 at the field's third data
                // index.
                int64_t selected = static_cast<int64_t>(raw) - field.logicalMin;
                if (selected < 0)
                    continue;
                if (field.isRange)
                {
                    int64_t usage = field.usageMin + selected;
                    if (usage > field.usageMax)
                        continue;
                    HIDP_DATA item{};
                    item.DataIndex = static_cast<USHORT>(field.dataIndexMin + selected);
                    item.On = TRUE;
                    found.push_back(item);
                }
                else
                {
                    // A list-of-usages array: the caps of the list's n-th usage answers value n.
                    (void)selected;
                }
            }
            continue;
        }
        if (field.isButton)
        {
            // The loop stops at the smaller of usages and elements: a range of 8 usages over 5
            // elements tests 5 bits. A non-array button is one bit wide, so element i is simply i
            // bits further on. Buttons that are off add no entry.
            const uint32_t count = field.isRange ? static_cast<uint32_t>(field.dataIndexMax - field.dataIndexMin + 1) : 1;
            for (uint32_t i = 0; i < count && i < field.reportCount; ++i)
                if (ExtractBits(body, bodySize, field.bitOffset + i, 1) != 0)
                {
                    HIDP_DATA item{};
                    item.DataIndex = static_cast<USHORT>(field.dataIndexMin + i);
                    item.On = TRUE;
                    found.push_back(item);
                }
            continue;
        }
        // Unlike buttons, values are reported even when they are 0.
        const uint32_t count = field.isRange ? static_cast<uint32_t>(field.dataIndexMax - field.dataIndexMin + 1) : 1;
        for (uint32_t i = 0; i < count && i < field.reportCount; ++i)
        {
            HIDP_DATA item{};
            item.DataIndex = static_cast<USHORT>(field.dataIndexMin + i);
            // The bits are not sign-extended: an 8-bit element of 0xFF is returned as 255 even if
            // the logical minimum is negative. The caller has to apply BitSize and LogicalMin.
            item.RawValue = ExtractBits(body, bodySize, field.bitOffset + i * field.bitSize, field.bitSize);
            found.push_back(item);
        }
    }
    // Arrays over usage lists: element values select the n-th caps of the run of caps the array made.
    for (size_t f = 0; f < parsed->fields.size(); ++f)
    {
        // The parser split such an array into one entry per usage, all covering the same bits.
        // Each run is therefore decoded once, from its first entry; decoding every entry would
        // report the same element several times.
        const HidField& first = parsed->fields[f];
        if (first.reportType != type || first.reportId != reportId || !first.isArray || first.isRange)
            continue;
        if (f > 0 && parsed->fields[f - 1].isArray && !parsed->fields[f - 1].isRange &&
            parsed->fields[f - 1].bitOffset == first.bitOffset && parsed->fields[f - 1].reportId == first.reportId &&
            parsed->fields[f - 1].reportType == first.reportType)
            continue;  // not the first caps of its run
        size_t runEnd = f;
        while (runEnd < parsed->fields.size() && parsed->fields[runEnd].isArray && !parsed->fields[runEnd].isRange &&
               parsed->fields[runEnd].bitOffset == first.bitOffset && parsed->fields[runEnd].reportType == first.reportType &&
               parsed->fields[runEnd].reportId == first.reportId)
            ++runEnd;
        for (uint32_t e = 0; e < first.reportCount; ++e)
        {
            uint32_t raw = ExtractBits(body, bodySize, first.bitOffset + e * first.bitSize, first.bitSize);
            int64_t selected = static_cast<int64_t>(raw) - first.logicalMin;
            // For a run of three entries with logical minimum 1, an element of 2 selects the
            // second entry, while 0 and 4 fall outside and are skipped.
            if (selected < 0 || static_cast<size_t>(selected) >= runEnd - f)
                continue;
            HIDP_DATA item{};
            item.DataIndex = parsed->fields[f + static_cast<size_t>(selected)].dataIndexMin;
            item.On = TRUE;
            found.push_back(item);
        }
    }
    // Returns before the caller's length is touched, so *dataLength keeps its value on this
    // status.
    if (!idExists)
        return HIDP_STATUS_REPORT_DOES_NOT_EXIST;
    // Needed because array elements come in report order, not index order, and the second pass
    // appends after the first. Entries with equal indices keep the order in which they were found.
    std::stable_sort(found.begin(), found.end(), [](const HIDP_DATA& a, const HIDP_DATA& b) { return a.DataIndex < b.DataIndex; });
    // On a short or null buffer nothing is copied, and *dataLength receives the number of entries
    // this particular report needs.
    if (dataList == nullptr || *dataLength < found.size())
    {
        *dataLength = static_cast<ULONG>(found.size());
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    }
    std::copy(found.begin(), found.end(), dataList);
    *dataLength = static_cast<ULONG>(found.size());
    return HIDP_STATUS_SUCCESS;
}
