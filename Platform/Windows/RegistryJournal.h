#pragma once
// The user hive's journal, "HKEY_CURRENT_USER.reg.journal" beside its store: every change is
// appended as one record before the call that made it returns (one write, no sync), so it survives
// a crash or a kill of the process and another process sees it at once.
//
// The file starts with a header: kJournalMagic and a salt drawn at random when the file was made.
// Each record is the two bytes kRecordMark followed by its content escaped: the payload's length,
// its checksum and the payload (a change, or a fold marker), with every kEscape byte written as
// kEscape kEscapedEscape. So the mark occurs nowhere but at a record's start, whatever a value
// holds, and a reader that meets a damaged record goes on at the next mark: nothing inside a
// record's body is ever taken for a record. The checksum is seeded with the salt, so bytes copied
// from another journal (or made to look like a record) never check. A damaged record (bad mark,
// length, escape or checksum) is counted and stepped over; only a torn tail, with nothing whole
// after it (a writer that ended mid-append), is ever cut off, by the next appender or fold.
//
// Journals of the first format ("QREGJRN1": records of a 4-byte magic, the length and an unsalted
// checksum, bodies not escaped) are read and folded; nothing but a fold marker is ever appended to
// one: the first change converts it (it is compacted into the current format).
//
// A fold writes the store whole with the journal's records in it (temporary file, sync, rename) and
// then starts a new journal holding only the records that came after. Before renaming it appends a
// marker naming the new store and the journal bytes it holds, so a reader that finds that store
// replays only what follows them, whenever the fold stopped. A journal that grows past
// kJournalBound (folds failing, a store that cannot be read, changes faster than folds), or that
// holds more than its disk has left, is compacted: rewritten with one record per value (its newest),
// which replays to the same hive.
//
// Locks: "HKEY_CURRENT_USER.reg.journal.lock" (exclusive for appending and for the fold's two short
// steps, shared for reading) and "HKEY_CURRENT_USER.reg.lock" (one fold or compaction at a time).

#include "Platform/Windows/RegistryHiveText.h"

#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>

namespace registry
{
// The current format: the magic, then twice the salt (8 bytes, little-endian) and its checksum (4).
extern const char kJournalMagic[8];
constexpr off_t kJournalHeaderSize = 32;
constexpr BYTE kEscape = 0xC1; // never in UTF-8 text, rare in UTF-16
constexpr BYTE kEscapedEscape = 0x3C;
constexpr BYTE kRecordMark[2] = {kEscape, 0xC3}; // differs from an escape in all bits of its second byte
constexpr size_t kRecordMarkSize = 2;
constexpr size_t kRecordFieldsSize = 8; // the length and the checksum, before escaping
// The first format: the magic alone, then records of kRecordMagic, the length and the checksum.
extern const char kJournalMagicV1[8];
constexpr off_t kJournalHeaderSizeV1 = 8;
constexpr uint32_t kRecordMagic = 0x4A524751u;
constexpr size_t kRecordHeaderSize = 12;
constexpr uint32_t kMaxRecordPayload = 4u << 20;

// Which format a journal file is written in, read from its header.
struct JournalFormat
{
    int version = 2; // 1: the first format; 2: salted, escaped records
    uint64_t salt = 0;
    off_t HeaderSize() const { return version == 1 ? kJournalHeaderSizeV1 : kJournalHeaderSize; }
    bool operator==(const JournalFormat& o) const { return version == o.version && salt == o.salt; }
};
// The current format with a fresh random salt, for a journal about to be made.
JournalFormat NewJournalFormat();
void AppendJournalHeader(Bytes& out, const JournalFormat& format);
// Reads the header at the start of a journal: false when it is no journal of a known format (or is
// cut short).
bool ReadJournalHeader(const BYTE* data, size_t size, JournalFormat& format);
inline bool ReadJournalHeader(const Bytes& data, JournalFormat& format) { return ReadJournalHeader(data.data(), data.size(), format); }
// Past this size the journal is compacted (when it has grown to twice its last compacted size).
constexpr off_t kJournalBound = 4 << 20;

QorvaStr JournalPath(const QorvaStr& store);
QorvaStr JournalLockPath(const QorvaStr& store);
QorvaStr FoldLockPath(const QorvaStr& store);
QorvaStr FolderOf(const QorvaStr& path);

struct FileSignature
{
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0; // a change of mode shows here only
    bool operator==(const FileSignature& o) const
    {
        return valid == o.valid && device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
               changedNs == o.changedNs;
    }
    bool operator!=(const FileSignature& o) const { return !(*this == o); }
    // The same file content: what a fold marker names (a rename changes the change time only).
    bool SameContent(const FileSignature& o) const
    {
        return valid && o.valid && device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
    }
};
FileSignature SignatureOf(const struct stat& st);

// --- records ---

// The store a fold wrote and the journal bytes (from the start) it holds.
struct FoldMarker
{
    FileSignature store;
    off_t covers = 0;
};

void AppendChangeRecord(Bytes& out, const JournalFormat& format, const RecordedChange& c);
void AppendMarkerRecord(Bytes& out, const JournalFormat& format, const FileSignature& store, off_t covers);

struct JournalScan
{
    size_t end = 0;  // the index after the last whole record (what follows is a torn tail)
    int skipped = 0; // damaged records stepped over (a torn tail is not counted)
};
typedef std::function<void(const RecordedChange&)> ChangeVisitor;
typedef std::function<void(const FoldMarker&, off_t start, off_t end)> MarkerVisitor;
// Walks the whole records of `data` (bytes of a journal in `format`, starting at the journal offset
// `base`) from index `from`, where a record starts: onChange for changes, onMarker (may be empty)
// for fold markers, with journal offsets. A damaged record is counted and stepped over to the next
// whole one; nothing inside it is read.
JournalScan ScanJournal(const Bytes& data, size_t from, off_t base, const JournalFormat& format, const ChangeVisitor& onChange,
                        const MarkerVisitor& onMarker = MarkerVisitor());
// Where replay starts in a whole journal over the store with this signature: after what the last
// marker naming that store holds, else at the first record.
size_t ReplayStart(const Bytes& journal, const JournalFormat& format, const FileSignature& store);

// Changes kept in order with one entry per value: a value's newest set or deletion replaces its
// older ones, and a key's deletion drops what was changed below it. Replayed over any tree it gives
// what the whole sequence gives; it holds as many entries as values and keys changed.
class ChangeSet
{
public:
    void Add(const RecordedChange& c);
    bool Empty() const { return mLive == 0; }
    size_t Size() const { return mLive; }
    void Clear();
    void ForEach(const ChangeVisitor& visit) const;
    // The journal records of the changes, in order.
    void AppendRecords(Bytes& out, const JournalFormat& format) const;

private:
    struct Entry
    {
        RecordedChange change;
        bool live = true;
    };
    void Kill(size_t index);
    bool KeepCreation(size_t index);
    void Pack();
    std::vector<Entry, stl_allocator<Entry, kMemUtility>> mEntries;
    std::unordered_map<std::u16string, size_t> mValues;    // a value's folded path and name -> its entry
    std::unordered_map<std::u16string, size_t> mCreations; // a key's folded path -> the entry creating it
    size_t mLive = 0;
};

// --- files ---

void MakeFolders(const QorvaStr& folder);
void SyncFolder(const QorvaStr& folder);
double MonotonicSeconds();
// Opens (creating, with its folder) a lock file; -1 when it cannot.
int OpenLockFile(const QorvaStr& path);
// Takes `operation` (LOCK_SH, LOCK_EX) on an open lock file, giving up after `seconds` (a process
// stopped while holding it must not stop this one); false with errno ETIMEDOUT then.
bool TakeLock(int fd, int operation, double seconds);
// Opens the lock file and takes the lock: the descriptor, or -1. Unlock closes it.
int LockFile(const QorvaStr& path, int operation, double seconds);
void Unlock(int fd);
bool ReadAll(int fd, BYTE* data, size_t size, off_t offset);
bool WriteAll(int fd, const char* data, size_t size);

enum ReadOutcome
{
    kReadMissing,
    kReadDone,
    kReadFailed
};
// Reads the store whole. kReadFailed, with the reason, for a store that exists and cannot be read
// whole (no access, an input error, no descriptor left, too large, read short): such a store is never
// taken for a missing one. The signature is the file's when it could be looked at.
ReadOutcome ReadStore(const QorvaStr& path, QorvaStr& text, FileSignature& signature, QorvaStr& reason);
// Reads the journal from `offset` to its end, with its identity. False when it is missing or unreadable.
bool ReadJournalFrom(const QorvaStr& path, off_t offset, Bytes& out, struct stat& st);
// Cuts the open journal back to `size` bytes. False with errno when it cannot be.
bool CutJournalFile(int fd, off_t size);
// Appends `bytes` to the open journal of `size` bytes in one write. A failed write is cut off again
// (no torn record behind); when that cut fails too, `cutFailed` is set (the file then ends with
// part of a record past `size`, which the next append must cut off first). False with errno on
// failure.
bool AppendToJournalFile(int fd, off_t size, const Bytes& bytes, bool& cutFailed);
// Whether a failed write failed for want of room (a full disk or quota, a file too large).
bool IsNoSpaceError(int error);

// For tests: reading the store fails with this errno (0: it does not) or reads one byte short;
// writing the journal (an append, after writing `tornBytes` of it, or a compacted copy) fails with
// this errno (0: it does not); cutting the journal back fails with this errno (0: it does not).
void SetReadFault(int openError, bool readShort);
void SetAppendFault(int error, size_t tornBytes = 0);
void SetCutFault(int error);

// Rewrites the journal `path` (open as `fd`, whose exclusive lock the caller holds) with one record
// per value in the current format, unless a fold is running. On success `fd` is the new journal's
// descriptor (read-write, appending), `st` its identity and `format` its format; `skipped` tells
// the damaged records left out. False with errno (EAGAIN while a fold runs).
bool CompactJournal(const QorvaStr& storePath, int& fd, struct stat& st, JournalFormat& format, int& skipped);

// What the in-memory hive does during a fold; the registry gives it.
struct FoldListener
{
    // Takes the registry lock, waiting at most `seconds`; false when it was not had (the hive is then
    // left alone and reads the files anew when it finds them changed).
    virtual bool Lock(double seconds) = 0;
    virtual void Unlock() = 0;
    // With both locks held, before the new store is in place: whether the hive holds the tree read
    // from the store the fold started with (it then holds everything the new store holds).
    virtual bool ReadFromStore(const QorvaStr& path, const FileSignature& base) = 0;
    // With both locks held, after the new store is in place, for a hive that ReadFromStore.
    virtual void AdoptStore(const QorvaStr& path) = 0;
    // With both locks held, before the journal `st` is replaced: whether the hive has read it whole.
    virtual bool ReadWholeJournal(const QorvaStr& path, const struct stat& st) = 0;
    // After the journal was replaced by `fresh` (of `size` bytes, in `format`), for a hive that
    // ReadWholeJournal.
    virtual void FollowJournal(const struct stat& fresh, off_t size, const JournalFormat& format) = 0;

protected:
    ~FoldListener() = default;
};

// Folds the journal into the store of `path`: reads both, writes the store whole (temporary file,
// sync, rename) and starts the journal anew with what came after. Runs on any thread, without
// holding the registry lock. ERROR_BADDB when the store exists and cannot be read (it is left as
// it is), ERROR_CANTWRITE (with the reason) when it cannot be written.
LSTATUS FoldUserHive(const QorvaStr& path, QorvaStr& failure, FoldListener& hive);
} // namespace registry
