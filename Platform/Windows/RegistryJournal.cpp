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
#include <unistd.h>

namespace registry
{
const char kJournalMagic[8] = {'Q', 'R', 'E', 'G', 'J', 'R', 'N', '1'};

namespace
{
constexpr BYTE kFoldMarkerKind = 0xF0;
std::atomic<int> gReadFaultError{0};
std::atomic<bool> gReadFaultShort{false};
std::atomic<int> gAppendFault{0};
} // namespace

QorvaStr JournalPath(const QorvaStr& store) { return store + ".journal"; }
QorvaStr JournalLockPath(const QorvaStr& store) { return store + ".journal.lock"; }
QorvaStr FoldLockPath(const QorvaStr& store) { return store + ".lock"; }
QorvaStr FolderOf(const QorvaStr& path) { return path.substr(0, path.rfind('/')); }

static uint32_t Checksum(const BYTE* data, size_t size)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; i++)
        h = (h ^ data[i]) * 16777619u;
    return h;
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

static void AppendRecord(Bytes& out, const Bytes& payload)
{
    PutU32(out, kRecordMagic);
    PutU32(out, static_cast<uint32_t>(payload.size()));
    PutU32(out, Checksum(payload.data(), payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

void AppendChangeRecord(Bytes& out, const RecordedChange& c)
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
    AppendRecord(out, payload);
}

void AppendMarkerRecord(Bytes& out, const FileSignature& store, off_t covers)
{
    Bytes payload;
    payload.push_back(kFoldMarkerKind);
    PutU64(payload, static_cast<uint64_t>(store.device));
    PutU64(payload, static_cast<uint64_t>(store.inode));
    PutU64(payload, static_cast<uint64_t>(store.size));
    PutU64(payload, static_cast<uint64_t>(store.modifiedNs));
    PutU64(payload, static_cast<uint64_t>(covers));
    AppendRecord(out, payload);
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

// Walks the whole records of `data` (journal bytes starting at the journal offset `base`) from
// index `from`: onChange(change) for changes, onMarker(marker, start, end) for fold markers, with

// The record at `pos` when it is whole (framed, checked and decodable): the index after it, else 0.
static size_t WholeRecordAt(const Bytes& data, size_t pos, RecordedChange& change, FoldMarker& marker, bool& isMarker)
{
    if (data.size() - pos < kRecordHeaderSize)
        return 0;
    const BYTE* header = data.data() + pos;
    const uint32_t length = GetU32(header + 4);
    if (GetU32(header) != kRecordMagic || length == 0 || length > kMaxRecordPayload || data.size() - pos - kRecordHeaderSize < length)
        return 0;
    const BYTE* payload = header + kRecordHeaderSize;
    if (Checksum(payload, length) != GetU32(header + 8))
        return 0;
    PayloadReader r{payload, payload + length};
    isMarker = payload[0] == kFoldMarkerKind;
    if (isMarker ? !DecodeMarker(r, marker) : !DecodeChange(r, change))
        return 0;
    return pos + kRecordHeaderSize + length;
}

JournalScan ScanJournal(const Bytes& data, size_t from, off_t base, const ChangeVisitor& onChange, const MarkerVisitor& onMarker)
{
    static const BYTE kMagicBytes[4] = {static_cast<BYTE>(kRecordMagic), static_cast<BYTE>(kRecordMagic >> 8),
                                        static_cast<BYTE>(kRecordMagic >> 16), static_cast<BYTE>(kRecordMagic >> 24)};
    JournalScan scan;
    size_t pos = from;
    RecordedChange change;
    FoldMarker marker;
    bool isMarker = false;
    while (pos < data.size())
    {
        size_t end = WholeRecordAt(data, pos, change, marker, isMarker);
        if (end == 0)
        {
            // A damaged record, or a torn tail: the next whole record goes on, if there is one.
            size_t next = pos + 1;
            while (next < data.size())
            {
                const void* found = std::memchr(data.data() + next, kMagicBytes[0], data.size() - next);
                if (found == nullptr)
                {
                    next = data.size();
                    break;
                }
                next = static_cast<size_t>(static_cast<const BYTE*>(found) - data.data());
                if (data.size() - next >= 4 && std::memcmp(data.data() + next, kMagicBytes, 4) == 0 &&
                    (end = WholeRecordAt(data, next, change, marker, isMarker)) != 0)
                    break;
                next++;
            }
            if (end == 0)
                break; // nothing whole follows: a torn tail
            scan.skipped++;
            pos = next;
        }
        if (isMarker)
        {
            if (onMarker)
                onMarker(marker, base + static_cast<off_t>(pos), base + static_cast<off_t>(end));
        }
        else if (onChange)
            onChange(change);
        pos = end;
    }
    scan.end = pos;
    return scan;
}

size_t ReplayStart(const Bytes& journal, const FileSignature& store)
{
    size_t start = kJournalHeaderSize;
    ScanJournal(journal, kJournalHeaderSize, 0, ChangeVisitor(), [&](const FoldMarker& m, off_t, off_t) {
        if (m.store.SameContent(store) && m.covers >= kJournalHeaderSize && static_cast<size_t>(m.covers) <= journal.size())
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

void ChangeSet::AppendRecords(Bytes& out) const
{
    for (const Entry& e : mEntries)
        if (e.live)
            AppendChangeRecord(out, e.change);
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

bool HasJournalMagic(const Bytes& data)
{
    return data.size() >= static_cast<size_t>(kJournalHeaderSize) && std::memcmp(data.data(), kJournalMagic, kJournalHeaderSize) == 0;
}


bool AppendToJournalFile(int fd, off_t size, const Bytes& bytes)
{
    const int fault = gAppendFault.load();
    if (fault != 0)
    {
        errno = fault;
        return false;
    }
    if (WriteAll(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        return true;
    const int error = errno != 0 ? errno : ENOSPC;
    if (ftruncate(fd, size) != 0) // no torn record is left behind
    {
    }
    errno = error;
    return false;
}

void SetReadFault(int openError, bool readShort)
{
    gReadFaultError.store(openError);
    gReadFaultShort.store(readShort);
}

void SetAppendFault(int error) { gAppendFault.store(error); }

bool CompactJournal(const QorvaStr& storePath, int& fd, struct stat& st, int& skipped)
{
    // A fold running now rewrites the journal itself; the two never meet.
    int foldFd = LockFile(FoldLockPath(storePath), LOCK_EX, 0.0);
    if (foldFd < 0)
        return false;
    struct stat now;
    Bytes journal;
    bool ok = fstat(fd, &now) == 0 && now.st_size >= kJournalHeaderSize;
    if (ok)
    {
        journal.resize(static_cast<size_t>(now.st_size));
        ok = ReadAll(fd, journal.data(), journal.size(), 0) && HasJournalMagic(journal);
    }
    if (!ok)
    {
        Unlock(foldFd);
        return false;
    }
    ChangeSet changes;
    skipped = ScanJournal(journal, kJournalHeaderSize, 0, [&](const RecordedChange& c) { changes.Add(c); }).skipped;
    journal.clear();
    journal.shrink_to_fit();
    Bytes fresh(kJournalMagic, kJournalMagic + kJournalHeaderSize);
    changes.AppendRecords(fresh);
    const QorvaStr path = JournalPath(storePath);
    const QorvaStr temporary = path + ".tmp";
    // Synced before it replaces the journal: the journal may be all there is of these changes.
    int freshFd = open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    ok = freshFd >= 0 && WriteAll(freshFd, reinterpret_cast<const char*>(fresh.data()), fresh.size()) && fsync(freshFd) == 0 &&
         fstat(freshFd, &st) == 0 && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
    {
        if (freshFd >= 0)
            close(freshFd);
        unlink(temporary.c_str());
        Unlock(foldFd);
        return false;
    }
    close(fd);
    fd = freshFd;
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
        if (!read || !HasJournalMagic(journal))
        {
            Unlock(foldFd);
            return ERROR_SUCCESS; // nothing to fold
        }
    }
    const size_t start = ReplayStart(journal, base);
    int records = 0;
    const size_t covered = ScanJournal(journal, start, 0, [&](const RecordedChange& c) {
        ApplyChange(root, c);
        records++;
    }).end;
    if (covered <= static_cast<size_t>(kJournalHeaderSize))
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
            AppendMarkerRecord(marker, written, static_cast<off_t>(covered));
            int fd = open(journalPath.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
            struct stat markedStat;
            // The marker goes into the journal that was folded only (a journal made anew since holds
            // nothing it covers).
            const bool same = fd >= 0 && fstat(fd, &markedStat) == 0 && markedStat.st_ino == journalStat.st_ino &&
                              markedStat.st_dev == journalStat.st_dev;
            // A torn record at the end (a writer that ended mid-append) would hide the marker: cut it off.
            Bytes tail;
            struct stat tailStat;
            if (same && ReadJournalFrom(journalPath, static_cast<off_t>(covered), tail, tailStat))
            {
                const size_t whole = ScanJournal(tail, 0, 0, ChangeVisitor()).end;
                if (whole < tail.size() && ftruncate(fd, static_cast<off_t>(covered + whole)) != 0)
                {
                }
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
            Bytes fresh(kJournalMagic, kJournalMagic + kJournalHeaderSize);
            ScanJournal(now, 0, static_cast<off_t>(covered), [&](const RecordedChange& c) { AppendChangeRecord(fresh, c); });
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
                    hive.FollowJournal(freshStat, static_cast<off_t>(fresh.size()));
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
