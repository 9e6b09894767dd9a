#include "Platform/Windows/RegistryJournal.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace registry
{
const char kJournalMagic[8] = {'Q', 'R', 'E', 'G', 'J', 'R', 'N', '2'};
const char kJournalMagicV1[8] = {'Q', 'R', 'E', 'G', 'J', 'R', 'N', '1'};

namespace
{
constexpr BYTE kFoldMarkerKind = 0xF0;
constexpr uint32_t kFnvOffset = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;
// The header after the magic: the salt and its checksum, twice, so that one damaged copy leaves the other.
constexpr size_t kSaltCopySize = 12;
std::atomic<int> gReadFaultError{0};
std::atomic<bool> gReadFaultShort{false};
std::atomic<int> gAppendFault{0};
std::atomic<size_t> gAppendFaultTorn{0};
std::atomic<int> gCutFault{0};
} // namespace

QorvaStr JournalPath(const QorvaStr& store) { return store + ".journal"; }
QorvaStr JournalLockPath(const QorvaStr& store) { return store + ".journal.lock"; }
QorvaStr FoldLockPath(const QorvaStr& store) { return store + ".lock"; }
QorvaStr FolderOf(const QorvaStr& path) { return path.substr(0, path.rfind('/')); }

static uint32_t Fnv(uint32_t h, const BYTE* data, size_t size)
{
    for (size_t i = 0; i < size; i++)
        h = (h ^ data[i]) * kFnvPrime;
    return h;
}

static void PutU32(BYTE* out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<BYTE>(v >> (8 * i));
}

static void PutU32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

static void PutU64(Bytes& out, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

static void PutWide(Bytes& out, const WStr& s)
{
    PutU32(out, static_cast<uint32_t>(s.size()));
    for (WCHAR c : s)
    {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
}

static uint32_t GetU32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

static uint64_t GetU64(const BYTE* p) { return GetU32(p) | (static_cast<uint64_t>(GetU32(p + 4)) << 32); }

// The current format's checksum of a record: the journal's salt, the payload's length and the payload.
static uint32_t SaltedChecksum(uint64_t salt, uint32_t length, const BYTE* payload, size_t size)
{
    BYTE prefix[12];
    PutU32(prefix, static_cast<uint32_t>(salt));
    PutU32(prefix + 4, static_cast<uint32_t>(salt >> 32));
    PutU32(prefix + 8, length);
    return Fnv(Fnv(kFnvOffset, prefix, sizeof(prefix)), payload, size);
}

// --- the header -----------------------------------------------------------------------------------

JournalFormat NewJournalFormat()
{
    JournalFormat format;
    format.version = 2;
    uint64_t salt = 0;
    if (getrandom(&salt, sizeof(salt), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(salt)))
    {
        // No entropy to be had: the clock, the process and a count, mixed (splitmix64).
        static std::atomic<uint64_t> count{0};
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        uint64_t z = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec) +
                     (static_cast<uint64_t>(getpid()) << 40) + (count.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        salt = z ^ (z >> 31);
    }
    format.salt = salt;
    return format;
}

void AppendJournalHeader(Bytes& out, const JournalFormat& format)
{
    if (format.version == 1)
    {
        out.insert(out.end(), kJournalMagicV1, kJournalMagicV1 + kJournalHeaderSizeV1);
        return;
    }
    out.insert(out.end(), kJournalMagic, kJournalMagic + sizeof(kJournalMagic));
    for (int copy = 0; copy < 2; copy++)
    {
        const size_t at = out.size();
        PutU64(out, format.salt);
        PutU32(out, Fnv(kFnvOffset, out.data() + at, 8));
    }
}

bool ReadJournalHeader(const BYTE* data, size_t size, JournalFormat& format)
{
    if (size >= static_cast<size_t>(kJournalHeaderSize))
    {
        // A damaged byte or two of the magic, or one damaged copy of the salt, still leaves a journal:
        // a salt copy whose checksum holds is not there by chance.
        int same = 0;
        for (size_t i = 0; i < sizeof(kJournalMagic); i++)
            same += data[i] == static_cast<BYTE>(kJournalMagic[i]) ? 1 : 0;
        if (same >= 6)
            for (int copy = 0; copy < 2; copy++)
            {
                const BYTE* salt = data + sizeof(kJournalMagic) + copy * kSaltCopySize;
                if (Fnv(kFnvOffset, salt, 8) == GetU32(salt + 8))
                {
                    format.version = 2;
                    format.salt = GetU64(salt);
                    return true;
                }
            }
    }
    if (size >= static_cast<size_t>(kJournalHeaderSizeV1) && std::memcmp(data, kJournalMagicV1, kJournalHeaderSizeV1) == 0)
    {
        format.version = 1;
        format.salt = 0;
        return true;
    }
    return false;
}

// --- records --------------------------------------------------------------------------------------

struct PayloadReader
{
    const BYTE* p;
    const BYTE* end;
    bool ok = true;

    bool Need(size_t n)
    {
        if (!ok || static_cast<size_t>(end - p) < n)
            ok = false;
        return ok;
    }
    uint32_t U32()
    {
        if (!Need(4))
            return 0;
        uint32_t v = GetU32(p);
        p += 4;
        return v;
    }
    uint64_t U64()
    {
        uint64_t lo = U32();
        return lo | (static_cast<uint64_t>(U32()) << 32);
    }
    BYTE Byte()
    {
        if (!Need(1))
            return 0;
        return *p++;
    }
    void Wide(WStr& out, size_t maxUnits)
    {
        uint32_t units = U32();
        if (units > maxUnits || !Need(static_cast<size_t>(units) * 2))
        {
            ok = false;
            return;
        }
        out.resize(units);
        for (uint32_t i = 0; i < units; i++)
            out[i] = static_cast<WCHAR>(p[2 * i] | (p[2 * i + 1] << 8));
        p += static_cast<size_t>(units) * 2;
    }
};

// Appends the bytes with every kEscape written as kEscape kEscapedEscape.
static void AppendEscaped(Bytes& out, const BYTE* data, size_t size)
{
    const BYTE* p = data;
    const BYTE* const end = data + size;
    while (p < end)
    {
        const BYTE* escape = static_cast<const BYTE*>(std::memchr(p, kEscape, static_cast<size_t>(end - p)));
        if (escape == nullptr)
        {
            out.insert(out.end(), p, end);
            return;
        }
        out.insert(out.end(), p, escape + 1);
        out.push_back(kEscapedEscape);
        p = escape + 1;
    }
}

static void AppendRecord(Bytes& out, const JournalFormat& format, const Bytes& payload)
{
    const uint32_t length = static_cast<uint32_t>(payload.size());
    if (format.version == 1)
    {
        PutU32(out, kRecordMagic);
        PutU32(out, length);
        PutU32(out, Fnv(kFnvOffset, payload.data(), payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
        return;
    }
    BYTE fields[kRecordFieldsSize];
    PutU32(fields, length);
    PutU32(fields + 4, SaltedChecksum(format.salt, length, payload.data(), payload.size()));
    out.insert(out.end(), kRecordMark, kRecordMark + kRecordMarkSize);
    AppendEscaped(out, fields, sizeof(fields));
    AppendEscaped(out, payload.data(), payload.size());
}

void AppendChangeRecord(Bytes& out, const JournalFormat& format, const RecordedChange& c)
{
    Bytes payload;
    payload.push_back(static_cast<BYTE>(c.kind));
    payload.push_back(c.tree ? 1 : 0);
    PutU32(payload, static_cast<uint32_t>(c.baseDepth));
    PutU32(payload, static_cast<uint32_t>(c.path.size()));
    for (const WStr& component : c.path)
        PutWide(payload, component);
    PutWide(payload, c.name);
    PutU32(payload, c.type);
    PutU32(payload, static_cast<uint32_t>(c.data.size()));
    payload.insert(payload.end(), c.data.begin(), c.data.end());
    AppendRecord(out, format, payload);
}

void AppendMarkerRecord(Bytes& out, const JournalFormat& format, const FileSignature& store, off_t covers)
{
    Bytes payload;
    payload.push_back(kFoldMarkerKind);
    PutU64(payload, static_cast<uint64_t>(store.device));
    PutU64(payload, static_cast<uint64_t>(store.inode));
    PutU64(payload, static_cast<uint64_t>(store.size));
    PutU64(payload, static_cast<uint64_t>(store.modifiedNs));
    PutU64(payload, static_cast<uint64_t>(covers));
    AppendRecord(out, format, payload);
}

static bool DecodeChange(PayloadReader& r, RecordedChange& c)
{
    BYTE kind = r.Byte();
    if (kind > RecordedChange::kDeleteKey)
        return false;
    c.kind = static_cast<RecordedChange::Kind>(kind);
    c.tree = r.Byte() != 0;
    c.baseDepth = r.U32();
    uint32_t depth = r.U32();
    if (!r.ok || depth > static_cast<uint32_t>(kMaxKeyDepth) || c.baseDepth > depth)
        return false;
    c.path.resize(depth);
    for (WStr& component : c.path)
        r.Wide(component, kMaxKeyNameUnits);
    r.Wide(c.name, kMaxValueNameUnits);
    c.type = r.U32();
    uint32_t size = r.U32();
    if (!r.ok || size > kRegistryMaxValueSize || !r.Need(size))
        return false;
    c.data.assign(r.p, r.p + size);
    r.p += size;
    if (c.kind == RecordedChange::kDeleteKey && c.path.empty())
        return false;
    return r.ok && r.p == r.end;
}

static bool DecodeMarker(PayloadReader& r, FoldMarker& m)
{
    r.Byte();
    m.store.valid = true;
    m.store.device = static_cast<dev_t>(r.U64());
    m.store.inode = static_cast<ino_t>(r.U64());
    m.store.size = static_cast<off_t>(r.U64());
    m.store.modifiedNs = static_cast<long long>(r.U64());
    m.covers = static_cast<off_t>(r.U64());
    return r.ok && r.p == r.end;
}

namespace
{
// What the scan reads a record into, and its buffers.
struct RecordReader
{
    const Bytes& data;
    const JournalFormat& format;
    Bytes payload; // the current format's unescaped payload
    RecordedChange change;
    FoldMarker marker;
    bool isMarker = false;
    // Bytes the first format's search for a damaged length may still hash in this scan: a journal
    // of many damaged records in a row costs no more than a few times its size.
    size_t lengthSearchBudget = 64u << 20;

    bool Decode(const BYTE* p, size_t length)
    {
        PayloadReader r{p, p + length};
        isMarker = p[0] == kFoldMarkerKind;
        return isMarker ? DecodeMarker(r, marker) : DecodeChange(r, change);
    }

    // Reads `count` escaped bytes from data[p] into `out`: the index after them, or 0 when they are
    // not there whole (cut short, a bad escape, or a record's mark among them).
    size_t Unescape(size_t p, size_t count, BYTE* out) const
    {
        const size_t size = data.size();
        while (count > 0)
        {
            if (p >= size)
                return 0;
            const size_t available = std::min(count, size - p);
            const BYTE* from = data.data() + p;
            const BYTE* escape = static_cast<const BYTE*>(std::memchr(from, kEscape, available));
            const size_t run = escape == nullptr ? available : static_cast<size_t>(escape - from);
            std::memcpy(out, from, run);
            out += run;
            p += run;
            count -= run;
            if (escape == nullptr)
                continue;
            if (p + 1 >= size || data[p + 1] != kEscapedEscape)
                return 0;
            *out++ = kEscape;
            p += 2;
            count--;
        }
        return p;
    }

    // The current format: the index after the content of the record whose mark is at `pos` (its
    // mark not looked at), or 0 when the content is not there whole; `checks` tells whether its
    // checksum holds (the payload is then in `payload`).
    size_t ContentEnd(size_t pos, bool& checks)
    {
        checks = false;
        if (data.size() - pos < kRecordMarkSize + kRecordFieldsSize)
            return 0;
        BYTE fields[kRecordFieldsSize];
        size_t p = Unescape(pos + kRecordMarkSize, sizeof(fields), fields);
        if (p == 0)
            return 0;
        const uint32_t length = GetU32(fields);
        if (length == 0 || length > kMaxRecordPayload || data.size() - p < length)
            return 0;
        payload.resize(length);
        if ((p = Unescape(p, length, payload.data())) == 0)
            return 0;
        checks = SaltedChecksum(format.salt, length, payload.data(), length) == GetU32(fields + 4);
        return p;
    }

    bool HasMark(size_t pos) const
    {
        return data.size() - pos >= kRecordMarkSize && data[pos] == kRecordMark[0] && data[pos + 1] == kRecordMark[1];
    }

    // The first format: the payload's length and stored checksum of the record at `pos`, when its
    // header is there and the length is one a record can have.
    bool HeaderV1(size_t pos, uint32_t& length, uint32_t& checksum) const
    {
        if (data.size() - pos < kRecordHeaderSize)
            return false;
        length = GetU32(data.data() + pos + 4);
        checksum = GetU32(data.data() + pos + 8);
        return length != 0 && length <= kMaxRecordPayload;
    }

    bool MagicV1(size_t pos) const { return data.size() - pos >= 4 && GetU32(data.data() + pos) == kRecordMagic; }

    // The record at `pos` when it is whole (framed, checked and decodable): the index after it, else 0.
    size_t WholeAt(size_t pos)
    {
        if (format.version == 1)
        {
            uint32_t length, checksum;
            if (!MagicV1(pos) || !HeaderV1(pos, length, checksum) || data.size() - pos - kRecordHeaderSize < length)
                return 0;
            const BYTE* body = data.data() + pos + kRecordHeaderSize;
            if (Fnv(kFnvOffset, body, length) != checksum || !Decode(body, length))
                return 0;
            return pos + kRecordHeaderSize + length;
        }
        bool checks;
        const size_t end = HasMark(pos) ? ContentEnd(pos, checks) : 0;
        return end != 0 && checks && Decode(payload.data(), payload.size()) ? end : 0;
    }

    // Where the record after the damaged one at `pos` starts (at most the data's size). It is looked
    // for past the damaged record's own bytes wherever they can be told, so nothing inside a body
    // is taken for a record.
    size_t NextStart(size_t pos)
    {
        const size_t size = data.size();
        if (format.version != 1)
        {
            // Marks occur only at records' starts. A record whose content checks had a damaged mark
            // or a payload this reader cannot decode: it ends where its content does.
            bool checks;
            const size_t end = ContentEnd(pos, checks);
            if (end != 0 && checks)
                return end;
            for (size_t p = pos + 1; p + 1 < size;)
            {
                const BYTE* escape = static_cast<const BYTE*>(std::memchr(data.data() + p, kEscape, size - p));
                if (escape == nullptr)
                    break;
                p = static_cast<size_t>(escape - data.data());
                if (p + 1 < size && data[p + 1] == kRecordMark[1])
                    return p;
                p++;
            }
            return size;
        }
        // The first format's bodies are not escaped: a value may hold bytes that make a whole record.
        // Each single damage is told from the header: a checksum that holds over the stated length
        // (the magic was damaged), one that holds over a shorter or longer length followed by a
        // record's magic (the length was damaged), or a stated length followed by a record's magic
        // (the body or the checksum was damaged).
        uint32_t length = 0, checksum = 0;
        const bool header = HeaderV1(pos, length, checksum);
        const size_t body = pos + kRecordHeaderSize;
        if (header && size - body >= length && Fnv(kFnvOffset, data.data() + body, length) == checksum)
            return body + length;
        if (data.size() - pos >= kRecordHeaderSize)
        {
            uint32_t h = kFnvOffset;
            const size_t last = std::min(size, body + std::min<size_t>(kMaxRecordPayload, lengthSearchBudget));
            for (size_t i = body; i < last; i++)
            {
                h = (h ^ data[i]) * kFnvPrime;
                if (h == checksum && MagicV1(i + 1))
                {
                    lengthSearchBudget -= i + 1 - body;
                    return i + 1;
                }
            }
            lengthSearchBudget -= last > body ? last - body : 0;
        }
        if (header && size - body > length && MagicV1(body + length))
            return body + length;
        // Two damages at once: the next whole record past the stated length when the magic is
        // whole, else past the damaged magic. (A value that holds a record of this format can be
        // taken for one here.)
        size_t p = header && MagicV1(pos) ? std::min(size, body + length) : pos + 1;
        static const BYTE kMagicBytes[4] = {static_cast<BYTE>(kRecordMagic), static_cast<BYTE>(kRecordMagic >> 8),
                                            static_cast<BYTE>(kRecordMagic >> 16), static_cast<BYTE>(kRecordMagic >> 24)};
        while (p < size)
        {
            const void* found = std::memchr(data.data() + p, kMagicBytes[0], size - p);
            if (found == nullptr)
                break;
            p = static_cast<size_t>(static_cast<const BYTE*>(found) - data.data());
            if (MagicV1(p) && WholeAt(p) != 0)
                return p;
            p++;
        }
        return size;
    }
};
} // namespace

JournalScan ScanJournal(const Bytes& data, size_t from, off_t base, const JournalFormat& format, const ChangeVisitor& onChange,
                        const MarkerVisitor& onMarker)
{
    JournalScan scan;
    RecordReader reader{data, format};
    size_t pos = from;
    while (pos < data.size())
    {
        size_t end = reader.WholeAt(pos);
        if (end == 0)
        {
            // A damaged record, or a torn tail: the scan goes on at the next whole record, counting
            // the damaged ones on the way; with nothing whole after them they are the tail.
            int damaged = 0;
            size_t at = pos;
            while (end == 0)
            {
                damaged++;
                at = reader.NextStart(at);
                if (at >= data.size())
                    break;
                end = reader.WholeAt(at);
            }
            if (end == 0)
                break;
            scan.skipped += damaged;
            pos = at;
        }
        if (reader.isMarker)
        {
            if (onMarker)
                onMarker(reader.marker, base + static_cast<off_t>(pos), base + static_cast<off_t>(end));
        }
        else if (onChange)
            onChange(reader.change);
        pos = end;
    }
    scan.end = pos;
    return scan;
}

size_t ReplayStart(const Bytes& journal, const JournalFormat& format, const FileSignature& store)
{
    const size_t header = static_cast<size_t>(format.HeaderSize());
    size_t start = header;
    ScanJournal(journal, header, 0, format, ChangeVisitor(), [&](const FoldMarker& m, off_t, off_t) {
        if (m.store.SameContent(store) && m.covers >= static_cast<off_t>(header) && static_cast<size_t>(m.covers) <= journal.size())
            start = static_cast<size_t>(m.covers);
    });
    return start;
}

// --- the change set -------------------------------------------------------------------------------

// A value's path and name with case folded; components hold no backslash and are never empty, so
// the two backslashes end the path.
static std::u16string PathKey(const KeyPath& path)
{
    std::u16string key;
    for (const WStr& component : path)
    {
        for (WCHAR ch : component)
            key += FoldCase(ch);
        key += u'\\';
    }
    return key;
}

static std::u16string ValueKey(const RecordedChange& c)
{
    std::u16string key = PathKey(c.path);
    key += u"\\\\";
    for (WCHAR ch : c.name)
        key += FoldCase(ch);
    return key;
}

// Whether `path` is `prefix` or below it.
static bool AtOrBelow(const KeyPath& path, const KeyPath& prefix)
{
    if (path.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); i++)
        if (!NamesEqual(path[i], prefix[i]))
            return false;
    return true;
}

void ChangeSet::Kill(size_t index)
{
    Entry& e = mEntries[index];
    if (!e.live)
        return;
    e.live = false;
    e.change = RecordedChange(); // its data goes now
    mLive--;
}

// Keeps the earliest creation of each key: a later one of the same key makes nothing new.
bool ChangeSet::KeepCreation(size_t index)
{
    RecordedChange& c = mEntries[index].change;
    auto [it, inserted] = mCreations.emplace(PathKey(c.path), index);
    if (inserted)
        return true;
    Entry& other = mEntries[it->second];
    if (!other.live || other.change.kind != RecordedChange::kCreateKey || it->second == index ||
        PathKey(other.change.path) != it->first) // a creation cut short since stands for another key
    {
        it->second = index;
        return true;
    }
    size_t keep = std::min(it->second, index), drop = std::max(it->second, index);
    mEntries[keep].change.baseDepth = std::min(mEntries[keep].change.baseDepth, mEntries[drop].change.baseDepth);
    Kill(drop);
    it->second = keep;
    return keep == index;
}

void ChangeSet::Add(const RecordedChange& c)
{
    if (c.kind == RecordedChange::kSetValue || c.kind == RecordedChange::kDeleteValue)
    {
        std::u16string key = ValueKey(c);
        auto it = mValues.find(key);
        if (it != mValues.end())
            Kill(it->second);
        mValues[std::move(key)] = mEntries.size();
    }
    else if (c.kind == RecordedChange::kDeleteKey)
    {
        for (size_t i = 0; i < mEntries.size(); i++)
        {
            Entry& e = mEntries[i];
            if (!e.live || !AtOrBelow(e.change.path, c.path))
                continue;
            if (e.change.kind == RecordedChange::kCreateKey && c.path.size() > 1)
            {
                // What it made above the deleted key stays made.
                e.change.path.resize(c.path.size() - 1);
                e.change.baseDepth = std::min(e.change.baseDepth, e.change.path.size());
                KeepCreation(i);
            }
            else
                Kill(i);
        }
    }
    mEntries.push_back(Entry{c, true});
    mLive++;
    if (c.kind == RecordedChange::kCreateKey)
        KeepCreation(mEntries.size() - 1);
    if (mEntries.size() > 2 * mLive + 64)
        Pack();
}

void ChangeSet::Pack()
{
    size_t kept = 0;
    mValues.clear();
    mCreations.clear();
    for (size_t i = 0; i < mEntries.size(); i++)
    {
        if (!mEntries[i].live)
            continue;
        if (kept != i)
            mEntries[kept] = std::move(mEntries[i]);
        const RecordedChange& c = mEntries[kept].change;
        if (c.kind == RecordedChange::kSetValue || c.kind == RecordedChange::kDeleteValue)
            mValues[ValueKey(c)] = kept;
        else if (c.kind == RecordedChange::kCreateKey)
            mCreations[PathKey(c.path)] = kept;
        kept++;
    }
    mEntries.resize(kept);
}

void ChangeSet::Clear()
{
    mEntries.clear();
    mValues.clear();
    mCreations.clear();
    mLive = 0;
}

void ChangeSet::ForEach(const ChangeVisitor& visit) const
{
    for (const Entry& e : mEntries)
        if (e.live)
            visit(e.change);
}

void ChangeSet::AppendRecords(Bytes& out, const JournalFormat& format) const
{
    for (const Entry& e : mEntries)
        if (e.live)
            AppendChangeRecord(out, format, e.change);
}

// --- files ----------------------------------------------------------------------------------------

void MakeFolders(const QorvaStr& folder)
{
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1))
    {
        QorvaStr part = folder.substr(0, slash);
        mkdir(part.c_str(), 0700);
        if (slash == QorvaStr::npos)
            break;
    }
}

FileSignature SignatureOf(const struct stat& st)
{
    FileSignature s;
    s.valid = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}

// Reads the machine's processor facts into the machine hive, as Windows keeps them.

double MonotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}




int OpenLockFile(const QorvaStr& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ENOENT)
    {
        MakeFolders(FolderOf(path));
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    return fd;
}

bool TakeLock(int fd, int operation, double seconds)
{
    const double deadline = MonotonicSeconds() + seconds;
    while (flock(fd, operation | LOCK_NB) != 0)
    {
        if ((errno != EWOULDBLOCK && errno != EINTR) || MonotonicSeconds() >= deadline)
        {
            if (errno == EWOULDBLOCK)
                errno = ETIMEDOUT;
            return false;
        }
        usleep(100);
    }
    return true;
}

int LockFile(const QorvaStr& path, int operation, double seconds)
{
    int fd = OpenLockFile(path);
    if (fd < 0)
        return -1;
    if (!TakeLock(fd, operation, seconds))
    {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void Unlock(int fd)
{
    if (fd >= 0)
        close(fd); // closing the only descriptor of the lock file lets go of the lock
}

bool ReadAll(int fd, BYTE* data, size_t size, off_t offset)
{
    size_t got = 0;
    while (got < size)
    {
        ssize_t n = pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads the store whole. kReadFailed, with the reason, for a store that exists and cannot be read
// whole (no access, an input error, no descriptor left, too large, read short): such a store is never
// taken for a missing one. The signature is the file's when it could be looked at.
ReadOutcome ReadStore(const QorvaStr& path, QorvaStr& text, FileSignature& signature, QorvaStr& reason)
{
    signature = FileSignature();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int fault = gReadFaultError.load();
    if (fd >= 0 && fault != 0)
    {
        close(fd);
        fd = -1;
        errno = fault;
    }
    struct stat st;
    if (fd < 0)
    {
        const int error = errno;
        if (error == ENOENT)
            return kReadMissing;
        if (stat(path.c_str(), &st) == 0)
            signature = SignatureOf(st);
        reason = std::strerror(error);
        return kReadFailed;
    }
    if (fstat(fd, &st) != 0)
    {
        reason = std::strerror(errno);
        close(fd);
        return kReadFailed;
    }
    signature = SignatureOf(st);
    if (st.st_size > kMaxHiveFileSize)
    {
        reason = Format("it is larger than %d MB", static_cast<int>(kMaxHiveFileSize >> 20));
        close(fd);
        return kReadFailed;
    }
    text.resize(static_cast<size_t>(st.st_size));
    const size_t wanted = gReadFaultShort.load() && !text.empty() ? text.size() - 1 : text.size();
    const bool whole = ReadAll(fd, reinterpret_cast<BYTE*>(text.data()), wanted, 0) && wanted == text.size();
    close(fd);
    if (!whole)
    {
        reason = "it was read short";
        return kReadFailed;
    }
    return kReadDone;
}

// Reads the journal from `offset` to its end, with its identity. False when it is missing or unreadable.
bool ReadJournalFrom(const QorvaStr& path, off_t offset, Bytes& out, struct stat& st)
{
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fstat(fd, &st) == 0;
    if (ok && st.st_size > offset)
    {
        out.resize(static_cast<size_t>(st.st_size - offset));
        ok = ReadAll(fd, out.data(), out.size(), offset);
    }
    close(fd);
    return ok;
}

bool CutJournalFile(int fd, off_t size)
{
    const int fault = gCutFault.load();
    if (fault != 0)
    {
        errno = fault;
        return false;
    }
    while (ftruncate(fd, size) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool AppendToJournalFile(int fd, off_t size, const Bytes& bytes, bool& cutFailed)
{
    cutFailed = false;
    const int fault = gAppendFault.load();
    bool written;
    if (fault != 0)
    {
        const size_t torn = std::min(gAppendFaultTorn.load(), bytes.size());
        if (torn > 0 && !WriteAll(fd, reinterpret_cast<const char*>(bytes.data()), torn))
        {
        }
        errno = fault;
        written = false;
    }
    else
        written = WriteAll(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (written)
        return true;
    const int error = errno != 0 ? errno : ENOSPC;
    // No torn record is left behind; when it cannot be cut off, the caller cuts it before its next append.
    cutFailed = !CutJournalFile(fd, size);
    errno = error;
    return false;
}

bool IsNoSpaceError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

void SetReadFault(int openError, bool readShort)
{
    gReadFaultError.store(openError);
    gReadFaultShort.store(readShort);
}

void SetAppendFault(int error, size_t tornBytes)
{
    gAppendFaultTorn.store(tornBytes);
    gAppendFault.store(error);
}

void SetCutFault(int error) { gCutFault.store(error); }

bool CompactJournal(const QorvaStr& storePath, int& fd, struct stat& st, JournalFormat& format, int& skipped)
{
    // A fold running now rewrites the journal itself; the two never meet.
    int foldFd = LockFile(FoldLockPath(storePath), LOCK_EX, 0.0);
    if (foldFd < 0)
    {
        if (errno == ETIMEDOUT)
            errno = EAGAIN;
        return false;
    }
    struct stat now;
    Bytes journal;
    JournalFormat old;
    bool ok = fstat(fd, &now) == 0;
    if (ok)
    {
        journal.resize(static_cast<size_t>(now.st_size));
        ok = ReadAll(fd, journal.data(), journal.size(), 0);
        if (ok && !ReadJournalHeader(journal, old))
        {
            ok = false;
            errno = EINVAL;
        }
    }
    if (!ok)
    {
        const int error = errno;
        Unlock(foldFd);
        errno = error;
        return false;
    }
    ChangeSet changes;
    skipped = ScanJournal(journal, static_cast<size_t>(old.HeaderSize()), 0, old, [&](const RecordedChange& c) { changes.Add(c); }).skipped;
    journal.clear();
    journal.shrink_to_fit();
    const JournalFormat fresher = NewJournalFormat();
    Bytes fresh;
    AppendJournalHeader(fresh, fresher);
    changes.AppendRecords(fresh, fresher);
    const QorvaStr path = JournalPath(storePath);
    const QorvaStr temporary = path + ".tmp";
    // Synced before it replaces the journal: the journal may be all there is of these changes. (The
    // write fault of the tests stands for a full disk: it fails this write too.)
    int freshFd = open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    const int fault = gAppendFault.load();
    if (fault != 0)
        errno = fault;
    ok = freshFd >= 0 && fault == 0 && WriteAll(freshFd, reinterpret_cast<const char*>(fresh.data()), fresh.size()) &&
         fsync(freshFd) == 0 && fstat(freshFd, &st) == 0 && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
    {
        const int error = errno;
        if (freshFd >= 0)
            close(freshFd);
        unlink(temporary.c_str());
        Unlock(foldFd);
        errno = error;
        return false;
    }
    close(fd);
    fd = freshFd;
    format = fresher;
    Unlock(foldFd);
    return true;
}

void SyncFolder(const QorvaStr& folder)
{
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        fsync(dirFd);
        close(dirFd);
    }
}

LSTATUS FoldUserHive(const QorvaStr& path, QorvaStr& failure, FoldListener& hive)
{
    const QorvaStr folder = FolderOf(path);
    MakeFolders(folder);
    int foldFd = LockFile(FoldLockPath(path), LOCK_EX, 10.0);
    if (foldFd < 0)
    {
        failure = std::strerror(errno);
        return ERROR_CANTWRITE;
    }
    // Only a fold changes the store or replaces the journal, so both stay as read until this one does.
    QorvaStr text, reason;
    FileSignature base;
    ReadOutcome outcome = ReadStore(path, text, base, reason);
    if (outcome == kReadFailed)
    {
        Unlock(foldFd);
        failure = reason;
        return ERROR_BADDB;
    }
    RegKey root;
    if (outcome == kReadDone)
    {
        Parser parser{path.c_str()};
        parser.quiet = true;
        parser.Parse(text, "HKEY_CURRENT_USER", root);
    }
    const QorvaStr journalPath = JournalPath(path);
    Bytes journal;
    struct stat journalStat;
    JournalFormat format;
    {
        int lockFd = LockFile(JournalLockPath(path), LOCK_SH, 2.0);
        if (lockFd < 0)
        {
            failure = std::strerror(errno);
            Unlock(foldFd);
            return ERROR_CANTWRITE;
        }
        const bool read = ReadJournalFrom(journalPath, 0, journal, journalStat);
        Unlock(lockFd);
        if (!read || !ReadJournalHeader(journal, format))
        {
            Unlock(foldFd);
            return ERROR_SUCCESS; // nothing to fold
        }
    }
    const size_t start = ReplayStart(journal, format, base);
    int records = 0;
    const size_t covered = ScanJournal(journal, start, 0, format, [&](const RecordedChange& c) {
        ApplyChange(root, c);
        records++;
    }).end;
    if (covered <= static_cast<size_t>(format.HeaderSize()))
    {
        Unlock(foldFd);
        return ERROR_SUCCESS;
    }

    FileSignature written = base;
    const QorvaStr temporary = path + ".tmp";
    if (records > 0)
    {
        const QorvaStr out = StoreText("HKEY_CURRENT_USER", root);
        if (static_cast<int64_t>(out.size()) > kMaxHiveFileSize)
        {
            // No start would read it: the store and the journal stay as they are.
            failure = Format("the store would be larger than %d MB", static_cast<int>(kMaxHiveFileSize >> 20));
            Unlock(foldFd);
            return ERROR_CANTWRITE;
        }
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool ok = fd >= 0 && WriteAll(fd, out.data(), out.size()) && fsync(fd) == 0;
        struct stat st;
        ok = ok && fstat(fd, &st) == 0;
        if (ok)
            written = SignatureOf(st);
        if (fd >= 0)
            ok = close(fd) == 0 && ok;
        if (!ok)
        {
            failure = std::strerror(errno);
            unlink(temporary.c_str());
            Unlock(foldFd);
            return ERROR_CANTWRITE;
        }
    }

    // Step one: the marker, then the new store. The in-memory hive keeps its tree when it was read
    // from the store this fold started with (it then holds everything the new store holds).
    {
        // The registry lock first, as every other thread takes the two.
        const bool locked = hive.Lock(0.5);
        int lockFd = LockFile(JournalLockPath(path), LOCK_EX, 5.0);
        if (lockFd < 0)
        {
            failure = std::strerror(errno);
            if (locked)
                hive.Unlock();
            unlink(temporary.c_str());
            Unlock(foldFd);
            return ERROR_CANTWRITE;
        }
        const bool adopt = locked && hive.ReadFromStore(path, base);
        if (records > 0)
        {
            Bytes marker;
            AppendMarkerRecord(marker, format, written, static_cast<off_t>(covered));
            int fd = open(journalPath.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
            struct stat markedStat;
            // The marker goes into the journal that was folded only (a journal made anew since holds
            // nothing it covers).
            bool same = fd >= 0 && fstat(fd, &markedStat) == 0 && markedStat.st_ino == journalStat.st_ino &&
                              markedStat.st_dev == journalStat.st_dev;
            // A torn record at the end (a writer that ended mid-append) would hide the marker: cut it off.
            Bytes tail;
            struct stat tailStat;
            if (same && ReadJournalFrom(journalPath, static_cast<off_t>(covered), tail, tailStat))
            {
                const size_t whole = ScanJournal(tail, 0, 0, format, ChangeVisitor()).end;
                // Cut off, or the marker is not appended (it would sit behind the torn record).
                if (whole < tail.size() && !CutJournalFile(fd, static_cast<off_t>(covered + whole)))
                    same = false;
            }
            bool ok = fd >= 0 && (!same || WriteAll(fd, reinterpret_cast<const char*>(marker.data()), marker.size()));
            if (fd >= 0)
                close(fd);
            ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
            if (!ok)
            {
                failure = std::strerror(errno);
                unlink(temporary.c_str());
                if (locked)
                    hive.Unlock();
                Unlock(lockFd);
                Unlock(foldFd);
                return ERROR_CANTWRITE;
            }
        }
        if (adopt)
            hive.AdoptStore(path);
        if (locked)
            hive.Unlock();
        Unlock(lockFd);
    }
    // The store is durable before the journal loses what it holds.
    SyncFolder(folder);

    // Step two: the journal starts anew with the records that came after the folded ones.
    {
        const bool locked = hive.Lock(0.5);
        int lockFd = LockFile(JournalLockPath(path), LOCK_EX, 5.0);
        if (lockFd < 0)
        {
            if (locked)
                hive.Unlock();
            Unlock(foldFd);
            return ERROR_SUCCESS; // the marker keeps the journal right until the next fold
        }
        Bytes now;
        struct stat st;
        // Only what came after the folded records is read: appenders only append, and only a fold
        // (this one, holding the fold lock) replaces the journal.
        if (ReadJournalFrom(journalPath, static_cast<off_t>(covered), now, st) && st.st_ino == journalStat.st_ino &&
            st.st_dev == journalStat.st_dev && st.st_size >= static_cast<off_t>(covered))
        {
            const JournalFormat fresher = NewJournalFormat();
            Bytes fresh;
            AppendJournalHeader(fresh, fresher);
            ScanJournal(now, 0, static_cast<off_t>(covered), format,
                        [&](const RecordedChange& c) { AppendChangeRecord(fresh, fresher, c); });
            const QorvaStr journalTemporary = journalPath + ".tmp";
            int fd = open(journalTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            bool ok = fd >= 0 && WriteAll(fd, reinterpret_cast<const char*>(fresh.data()), fresh.size());
            struct stat freshStat;
            ok = ok && fstat(fd, &freshStat) == 0;
            if (fd >= 0)
                ok = close(fd) == 0 && ok;
            const bool follow = locked && hive.ReadWholeJournal(path, st);
            if (ok && rename(journalTemporary.c_str(), journalPath.c_str()) == 0)
            {
                if (follow)
                    hive.FollowJournal(freshStat, static_cast<off_t>(fresh.size()), fresher);
            }
            else
                unlink(journalTemporary.c_str());
        }
        if (locked)
            hive.Unlock();
        Unlock(lockFd);
    }
    Unlock(foldFd);
    return ERROR_SUCCESS;
}

} // namespace registry
