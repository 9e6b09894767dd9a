#include "Platform/Windows/Registry.h"

#include "Platform/Windows/CodePages.h"
#include "Platform/Windows/RegistryHiveText.h"
#include "Platform/Windows/RegistryJournal.h"
#include "Platform/Windows/WinKernel.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/ThreadStart.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace registry;

enum HiveIndex
{
    kClassesRoot = 0,
    kCurrentUser = 1,
    kLocalMachine = 2,
    kHiveCount = 3
};
const char* const kHiveNames[kHiveCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

// Appends that failed are tried again after this wait, doubling up to the longest.
constexpr double kFirstAppendRetrySeconds = 0.05;
constexpr double kMaxAppendRetrySeconds = 2.0;
// A journal that holds more than its disk has left beyond the store and this margin is compacted,
// so that compaction and the fold still find room: once it has grown past twice its last compacted
// size and this much more (each compaction then costs what the journal grew by since the last), its
// disk looked at every kSpaceCheckBytes of growth.
constexpr int64_t kSpaceMargin = 64 << 10;
constexpr off_t kSpaceCompactionGrowth = 32 << 10;
constexpr off_t kSpaceCheckBytes = 4 << 10;

struct Hive
{
    RegKey root;
    int64_t textSize = 0;    // the size of the store text the tree makes (HKEY_CURRENT_USER only)
    QorvaStr filePath;       // HKEY_CURRENT_USER only
    FileSignature signature; // of the store file the tree was read from (invalid: there was none)
    // The store exists but could not be read: it is never written over; the tree holds what the
    // journal holds until the store can be read again.
    bool unreadable = false;
    bool unreadableLogged = false;
    bool loaded = false; // the files were read once
    // The journal beside the store and its lock file, kept open between changes; the journal's
    // identity, how many of its bytes the tree holds and where its last whole record ends.
    int journalFd = -1;
    int lockFd = -1;
    dev_t journalDevice = 0;
    ino_t journalInode = 0;
    off_t journalConsumed = 0;
    JournalFormat journalFormat; // read from the journal's header once journalConsumed reaches it
    off_t compactedSize = 0; // the journal's size after this process last compacted it
    off_t spaceCheckedAt = 0; // the journal's size when its disk's free space was last looked at
    // The free space when a compaction for want of room last failed (-1: none failed since an
    // append succeeded); it is tried again once there is more.
    int64_t spaceCompactionFailedFree = -1;
    // Bytes past journalConsumed that could not be cut off (a failed write whose cut failed too, or
    // a torn record found): nothing is appended behind them until they are.
    bool uncutTail = false;
    int uncutError = 0;
    bool cutFailureLogged = false;
    dev_t damageLoggedDevice = 0;
    ino_t damageLoggedInode = 0;
    // Changes that could not be appended to the journal yet, one per value; appended in one write
    // when the retry's wait is over.
    ChangeSet unjournaled;
    bool appendFailureLogged = false;
    int appendError = 0; // of the last append that failed, while changes wait
    double appendRetryAt = 0;
    double appendBackoff = 0;
    // Appends succeed again after failing (or a compaction made room): the next tick asks for a
    // fold at once, whatever the last failed fold's wait.
    bool foldWanted = false;
    bool refusalLogged = false;
    double dirtySince = 0; // monotonic seconds since the journal has held records not folded into the store
};

constexpr uint32_t kKeyHandleMagic = 0x59454B52; // "RKEY"

struct KeyHandle
{
    uint32_t magic;
    int hive;
    KeyPath path; // components below the hive root
    REGSAM access;
};

std::recursive_mutex gRegistryLock;
Hive* gHives[kHiveCount] = {};
typedef std::vector<KeyHandle*, stl_allocator<KeyHandle*, kMemUtility>> HandleList;
HandleList* gHandles = nullptr;
double gFlushInterval = kRegistryFlushIntervalSeconds;

// --- hives ----------------------------------------------------------------------------------------

QorvaStr UserHiveFolder()
{
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return QorvaStr(config) + "/qorva";
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return QorvaStr(home) + "/.config/qorva";
    return QorvaStr();
}

void SeedMachineHive(RegKey& root)
{
    QorvaStr name;
    double mhz = 0;
    if (FILE* f = std::fopen("/proc/cpuinfo", "r"))
    {
        char line[512];
        while (std::fgets(line, sizeof(line), f))
        {
            const char* colon = std::strchr(line, ':');
            if (colon == nullptr)
                continue;
            QorvaStr field(line, static_cast<size_t>(colon - line));
            while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
                field.pop_back();
            QorvaStr value(colon + 1);
            while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
                value.pop_back();
            if (name.empty() && field == "model name")
                name = value;
            else if (mhz == 0 && field == "cpu MHz")
                mhz = std::atof(value.c_str());
        }
        std::fclose(f);
    }
    if (name.empty())
    {
        struct utsname u;
        if (uname(&u) == 0)
            name = u.machine;
    }
    std::vector<WStr, stl_allocator<WStr, kMemUtility>> path;
    SplitPath(WideFromPointer(u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"), path);
    bool created;
    RegKey* cpu = CreateKeyPath(root, path, created);
    WStr wide = WideFromUtf8(name.c_str(), name.size());
    wide.push_back(0);
    SetValue(*cpu, WideFromPointer(u"ProcessorNameString"), REG_SZ, reinterpret_cast<const BYTE*>(wide.data()), wide.size() * 2);
    uint32_t m = static_cast<uint32_t>(std::lround(mhz));
    BYTE bytes[4] = {static_cast<BYTE>(m), static_cast<BYTE>(m >> 8), static_cast<BYTE>(m >> 16), static_cast<BYTE>(m >> 24)};
    SetValue(*cpu, WideFromPointer(u"~MHz"), REG_DWORD, bytes, 4);
}

void RegistryPrepareFork();
void RegistryAfterForkInParent();
void RegistryAfterForkInChild();

Hive& GetHive(int index)
{
    if (gHives[index] == nullptr)
    {
        // A child process must not share the journal's open files (and their lock) with this one.
        static bool forkHandlersInstalled = false;
        if (!forkHandlersInstalled)
        {
            forkHandlersInstalled = true;
            pthread_atfork(RegistryPrepareFork, RegistryAfterForkInParent, RegistryAfterForkInChild);
        }
        gHives[index] = QORVA_NEW(Hive, kMemUtility)();
        if (index == kLocalMachine)
            SeedMachineHive(gHives[index]->root);
    }
    return *gHives[index];
}


void FlushAtExit();

void RegisterExitFlush()
{
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        atexit(FlushAtExit);
    }
}

void LogUnreadable(Hive& hive, const QorvaStr& reason)
{
    if (hive.unreadableLogged)
        return;
    hive.unreadableLogged = true;
    ErrorString(Format("Registry file '%s' could not be read (%s); it is left untouched, and this run's changes are "
                       "kept in '%s' until it can be read",
                       hive.filePath.c_str(), reason.c_str(), JournalPath(hive.filePath).c_str()));
}

// One line per journal that held damaged records.
void LogDamage(Hive& hive, int skipped)
{
    if (skipped == 0 || (hive.damageLoggedInode == hive.journalInode && hive.damageLoggedDevice == hive.journalDevice))
        return;
    hive.damageLoggedDevice = hive.journalDevice;
    hive.damageLoggedInode = hive.journalInode;
    ErrorString(Format("Registry journal '%s': %d damaged record%s skipped; every whole record after %s is kept",
                       JournalPath(hive.filePath).c_str(), skipped, skipped == 1 ? " was" : "s were", skipped == 1 ? "it" : "them"));
}

void ForgetJournal(Hive& hive)
{
    if (hive.journalFd >= 0)
        close(hive.journalFd);
    hive.journalFd = -1;
    hive.journalDevice = 0;
    hive.journalInode = 0;
    hive.journalConsumed = 0;
    hive.journalFormat = JournalFormat();
    hive.uncutTail = false;
}

// Whether the journal the tree follows holds records beyond its header.
bool HasRecords(const Hive& hive) { return hive.journalConsumed > hive.journalFormat.HeaderSize(); }

// Cuts the journal back to `size`; a cut that fails is logged once and leaves `uncutTail` set, so
// that nothing is appended behind what it should have cut off.
bool CutJournal(Hive& hive, off_t size)
{
    if (CutJournalFile(hive.journalFd, size))
    {
        hive.uncutTail = false;
        hive.cutFailureLogged = false;
        return true;
    }
    hive.uncutTail = true;
    hive.uncutError = errno;
    if (!hive.cutFailureLogged)
        ErrorString(Format("Registry journal '%s': a record cut short could not be cut off (%s); changes wait in memory "
                           "until it can be",
                           JournalPath(hive.filePath).c_str(), std::strerror(hive.uncutError)));
    hive.cutFailureLogged = true;
    return false;
}

void CloseHiveFiles(Hive& hive)
{
    ForgetJournal(hive);
    if (hive.lockFd >= 0)
        close(hive.lockFd);
    hive.lockFd = -1;
}

// Takes the journal's lock through the lock file the hive keeps open.
bool LockJournal(Hive& hive, int operation, double seconds)
{
    if (hive.lockFd < 0 && (hive.lockFd = OpenLockFile(JournalLockPath(hive.filePath))) < 0)
        return false;
    return TakeLock(hive.lockFd, operation, seconds);
}

void UnlockJournal(Hive& hive)
{
    if (hive.lockFd >= 0)
        flock(hive.lockFd, LOCK_UN);
}

// Opens the journal now at its path (read-write when it may be written); -1 when there is none.
int OpenJournal(const QorvaStr& path)
{
    int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd;
}

// Reads the user hive anew: the store, then what its journal holds beyond it, then this process's
// changes that are not in the journal yet.
void LoadUserHive(Hive& hive)
{
    const bool locked = LockJournal(hive, LOCK_SH, 1.0); // read unlocked if it can't be had
    hive.root = RegKey();
    hive.unreadable = false;
    ForgetJournal(hive);
    hive.loaded = true;
    QorvaStr text, reason;
    ReadOutcome outcome = ReadStore(hive.filePath, text, hive.signature, reason);
    if (outcome == kReadFailed)
    {
        hive.unreadable = true;
        LogUnreadable(hive, reason);
    }
    else
    {
        hive.unreadableLogged = false;
        if (outcome == kReadDone)
        {
            Parser parser{hive.filePath.c_str()};
            parser.Parse(text, kHiveNames[kCurrentUser], hive.root);
        }
    }
    text = QorvaStr();
    hive.journalFd = OpenJournal(JournalPath(hive.filePath));
    struct stat st;
    if (hive.journalFd >= 0 && fstat(hive.journalFd, &st) == 0)
    {
        hive.journalDevice = st.st_dev;
        hive.journalInode = st.st_ino;
        Bytes journal(static_cast<size_t>(st.st_size));
        if (ReadAll(hive.journalFd, journal.data(), journal.size(), 0) && ReadJournalHeader(journal, hive.journalFormat))
        {
            const JournalFormat& format = hive.journalFormat;
            const size_t start = hive.unreadable ? static_cast<size_t>(format.HeaderSize()) : ReplayStart(journal, format, hive.signature);
            const JournalScan scan = ScanJournal(journal, start, 0, format, [&](const RecordedChange& c) { ApplyChange(hive.root, c); });
            hive.journalConsumed = static_cast<off_t>(scan.end);
            LogDamage(hive, scan.skipped);
        }
    }
    if (locked)
        UnlockJournal(hive);
    hive.unjournaled.ForEach([&](const RecordedChange& c) { ApplyChange(hive.root, c); });
    hive.textSize = StoreTextSize(kHiveNames[kCurrentUser], hive.root);
    // Records an earlier run left (a killed one) are folded at this one's exit at the latest.
    if (HasRecords(hive))
        RegisterExitFlush();
}

// Applies what other processes appended to the journal since the tree last read it. False when the
// journal is not the one the tree read (another process's fold replaced it): the caller reads anew.
// With the exclusive lock held, a torn last record (a writer that ended mid-append) is cut off.
bool CatchUpJournal(Hive& hive, bool holdsExclusiveLock)
{
    const bool hadRecords = HasRecords(hive);
    struct stat st;
    // Most calls find the journal as the tree last read it: one look at the open file is enough then.
    bool looked = hive.journalFd >= 0 && fstat(hive.journalFd, &st) == 0;
    if (looked && st.st_nlink == 0)
    {
        // Another process replaced (or removed) it: the one at the path now.
        close(hive.journalFd);
        hive.journalFd = -1;
        looked = false;
    }
    if (hive.journalFd < 0)
    {
        hive.journalFd = OpenJournal(JournalPath(hive.filePath));
        if (hive.journalFd < 0)
        {
            if (errno != ENOENT)
                return true; // nothing more can be read now
            hive.journalDevice = 0;
            hive.journalInode = 0;
            hive.journalConsumed = 0;
            return !hadRecords;
        }
        looked = fstat(hive.journalFd, &st) == 0;
    }
    if (!looked)
        return true;
    if (st.st_ino == hive.journalInode && st.st_dev == hive.journalDevice && st.st_size == hive.journalConsumed)
        return true;
    if (hive.journalInode != st.st_ino || hive.journalDevice != st.st_dev)
    {
        if (hadRecords)
            return false;
        hive.journalConsumed = 0;
    }
    hive.journalDevice = st.st_dev;
    hive.journalInode = st.st_ino;
    if (st.st_size < hive.journalConsumed)
        return false;
    if (st.st_size == hive.journalConsumed)
        return true;
    const int fd = hive.journalFd;
    Bytes bytes(static_cast<size_t>(st.st_size - hive.journalConsumed));
    if (!ReadAll(fd, bytes.data(), bytes.size(), hive.journalConsumed))
        return true;
    size_t from = 0;
    if (hive.journalConsumed == 0)
    {
        if (!ReadJournalHeader(bytes, hive.journalFormat))
        {
            // Not a journal (or a header cut short): it holds nothing, and the next append starts it anew.
            if (holdsExclusiveLock)
                CutJournal(hive, 0);
            return true;
        }
        from = static_cast<size_t>(hive.journalFormat.HeaderSize());
    }
    bool applied = false;
    const JournalScan scan = ScanJournal(bytes, from, hive.journalConsumed, hive.journalFormat, [&](const RecordedChange& c) {
        ApplyCountedChange(kHiveNames[kCurrentUser], hive.root, c, hive.textSize);
        applied = true;
    });
    LogDamage(hive, scan.skipped);
    // Nothing whole follows `end`: what is there is a torn tail.
    if (scan.end < bytes.size() && holdsExclusiveLock)
        CutJournal(hive, hive.journalConsumed + static_cast<off_t>(scan.end));
    hive.journalConsumed += static_cast<off_t>(scan.end);
    // This process's unwritten changes come after what the others wrote.
    if (applied)
        hive.unjournaled.ForEach([&](const RecordedChange& c) { ApplyCountedChange(kHiveNames[kCurrentUser], hive.root, c, hive.textSize); });
    return true;
}

enum AppendOutcome
{
    kAppended,
    kAppendFailed,
    kAppendReadAnew,  // another process's fold replaced the journal: read it anew and append again
    kAppendAfterFold, // a fold runs, and the journal must be rewritten first: append once it is done
};

// Appends that meet a replaced journal (or a running fold) go again this many times before their
// changes wait: a process that saves every frame replaces the journal every frame.
constexpr int kAppendAttempts = 16;

// Rewrites the journal with one record per value in the current format (the caller holds its
// exclusive lock and has caught up with it). False with errno when it could not be.
bool CompactHiveJournal(Hive& hive)
{
    struct stat st;
    int skipped = 0;
    JournalFormat format;
    if (hive.journalFd < 0 || !CompactJournal(hive.filePath, hive.journalFd, st, format, skipped))
        return false;
    // The damage it left out was told when the journal was read.
    const bool damageTold = hive.damageLoggedInode == hive.journalInode && hive.damageLoggedDevice == hive.journalDevice;
    hive.journalDevice = st.st_dev;
    hive.journalInode = st.st_ino;
    if (damageTold)
    {
        hive.damageLoggedDevice = st.st_dev;
        hive.damageLoggedInode = st.st_ino;
    }
    hive.journalConsumed = st.st_size;
    hive.journalFormat = format;
    hive.compactedSize = st.st_size;
    hive.spaceCheckedAt = st.st_size;
    hive.uncutTail = false;
    LogDamage(hive, skipped);
    return true;
}

void (*gBeforeAppendForTests)() = nullptr;

// Appends the unjournaled changes to the journal in one write; the tree already holds them.
AppendOutcome AppendToJournal(Hive& hive, int& error)
{
    if (gBeforeAppendForTests != nullptr)
        gBeforeAppendForTests();
    if (!LockJournal(hive, LOCK_EX, 2.0))
    {
        error = errno;
        return kAppendFailed;
    }
    if (!CatchUpJournal(hive, true))
    {
        UnlockJournal(hive);
        return kAppendReadAnew;
    }
    if (hive.journalFd < 0)
    {
        const QorvaStr path = JournalPath(hive.filePath);
        hive.journalFd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (hive.journalFd < 0 && errno == ENOENT)
        {
            MakeFolders(FolderOf(path));
            hive.journalFd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        }
        struct stat st;
        if (hive.journalFd < 0 || fstat(hive.journalFd, &st) != 0)
        {
            error = errno;
            ForgetJournal(hive);
            UnlockJournal(hive);
            return kAppendFailed;
        }
        hive.journalDevice = st.st_dev;
        hive.journalInode = st.st_ino;
        hive.journalConsumed = 0;
    }
    // The catch-up left the file ending at its last whole record, unless that cut failed: then
    // nothing goes behind the bytes it should have cut off.
    if (hive.uncutTail && !CutJournal(hive, hive.journalConsumed))
    {
        error = hive.uncutError;
        UnlockJournal(hive);
        return kAppendFailed;
    }
    Bytes out;
    off_t size = hive.journalConsumed;
    if (size < hive.journalFormat.HeaderSize())
    {
        if (!CutJournal(hive, 0))
        {
            error = hive.uncutError;
            UnlockJournal(hive);
            return kAppendFailed;
        }
        size = 0;
        hive.journalConsumed = 0;
        hive.journalFormat = NewJournalFormat();
        AppendJournalHeader(out, hive.journalFormat);
    }
    else if (hive.journalFormat.version == 1 && !CompactHiveJournal(hive))
    {
        // A journal of the first format takes no values (its bodies are not escaped): it is rewritten
        // in the current one first; a fold that runs now rewrites it itself.
        error = errno;
        UnlockJournal(hive);
        return error == EAGAIN ? kAppendAfterFold : kAppendFailed;
    }
    else
        size = hive.journalConsumed;
    hive.unjournaled.AppendRecords(out, hive.journalFormat);
    bool cutFailed = false;
    const bool ok = AppendToJournalFile(hive.journalFd, size, out, cutFailed);
    if (!ok)
    {
        error = errno;
        if (cutFailed)
            CutJournal(hive, size); // tried once more, and logged
    }
    else
        hive.journalConsumed = size + static_cast<off_t>(out.size());
    UnlockJournal(hive);
    return ok ? kAppended : kAppendFailed;
}

// Free bytes on the journal's file system; -1 when they cannot be told.
int64_t FreeSpace(const Hive& hive)
{
    struct statvfs fs;
    if (hive.journalFd < 0 || fstatvfs(hive.journalFd, &fs) != 0)
        return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

// Compacts the journal now (its exclusive lock taken here); false when it was not.
bool CompactNow(Hive& hive)
{
    if (!LockJournal(hive, LOCK_EX, 0.5))
        return false;
    const bool done = CatchUpJournal(hive, true) && CompactHiveJournal(hive);
    UnlockJournal(hive);
    return done;
}

// A journal past its bound (folds failing, or a store that cannot be read) is rewritten with one
// record per value; it is left to grow to twice its compacted size before the next rewrite. So is
// one that holds more than its disk has left (the disk would fill before the fold finds room).
void BoundJournal(Hive& hive)
{
    const off_t size = hive.journalConsumed;
    if (size <= 2 * hive.compactedSize)
        return;
    bool due = size > kJournalBound;
    if (!due && size > 2 * hive.compactedSize + kSpaceCompactionGrowth &&
        (size < hive.spaceCheckedAt || size - hive.spaceCheckedAt >= kSpaceCheckBytes))
    {
        hive.spaceCheckedAt = size;
        const int64_t free = FreeSpace(hive);
        due = free >= 0 && free < static_cast<int64_t>(size) + hive.textSize + kSpaceMargin;
    }
    if (due)
        CompactNow(hive);
}

// After an append failed for want of room: compacts the journal when that may make some (it holds
// more than its last compacted size, and there is more room than when this last failed).
bool CompactForRoom(Hive& hive)
{
    if (!HasRecords(hive) || hive.journalConsumed <= hive.compactedSize)
        return false;
    const int64_t free = FreeSpace(hive);
    if (hive.spaceCompactionFailedFree >= 0 && free <= hive.spaceCompactionFailedFree)
        return false;
    if (CompactNow(hive))
    {
        hive.spaceCompactionFailedFree = -1;
        return true;
    }
    hive.spaceCompactionFailedFree = free;
    return false;
}

// Gets the changes the journal does not hold yet into it. A failure keeps them in memory, one per
// value, and is logged once until an append succeeds; the next try waits (doubling up to
// kMaxAppendRetrySeconds) unless `now` asks for it at once.
void JournalPending(Hive& hive, bool now = false)
{
    if (hive.unjournaled.Empty() || hive.filePath.empty())
        return;
    RegisterExitFlush();
    const double time = MonotonicSeconds();
    if (!now && time < hive.appendRetryAt)
        return;
    int error = 0;
    // A change is in the journal when the call that made it returns: an append that finds the
    // journal replaced by another process's fold reads it anew and goes again, and one that waits
    // for a running fold goes again once the fold is done (neither holds the journal's lock then).
    auto append = [&] {
        AppendOutcome outcome = AppendToJournal(hive, error);
        for (int attempt = 1; attempt < kAppendAttempts && (outcome == kAppendReadAnew || outcome == kAppendAfterFold); attempt++)
        {
            if (outcome == kAppendAfterFold)
                Unlock(LockFile(FoldLockPath(hive.filePath), LOCK_EX, 2.0));
            LoadUserHive(hive);
            outcome = AppendToJournal(hive, error);
        }
        if (outcome != kAppended && outcome != kAppendFailed)
        {
            outcome = kAppendFailed;
            error = EAGAIN;
        }
        return outcome;
    };
    AppendOutcome outcome = append();
    // A journal that filled its disk is compacted then: one record per value is all a fold needs.
    if (outcome == kAppendFailed && IsNoSpaceError(error) && CompactForRoom(hive))
        outcome = append();
    if (outcome == kAppended)
    {
        if (hive.appendBackoff != 0)
            hive.foldWanted = true;
        hive.unjournaled.Clear();
        hive.appendFailureLogged = false;
        hive.appendError = 0;
        hive.appendBackoff = 0;
        hive.appendRetryAt = 0;
        hive.spaceCompactionFailedFree = -1;
        if (hive.dirtySince == 0)
            hive.dirtySince = time;
        BoundJournal(hive);
        return;
    }
    hive.appendError = error;
    hive.appendBackoff = hive.appendBackoff == 0 ? kFirstAppendRetrySeconds : std::min(hive.appendBackoff * 2, kMaxAppendRetrySeconds);
    hive.appendRetryAt = time + hive.appendBackoff;
    if (!hive.appendFailureLogged)
    {
        ErrorString(Format("Registry file '%s': changes could not be written to '%s' (%s); they are kept in memory and "
                           "written as soon as it can be",
                           hive.filePath.c_str(), JournalPath(hive.filePath).c_str(), std::strerror(error)));
        hive.appendFailureLogged = true;
    }
}

// Brings the user hive up to date with its files (other processes append and fold). A new folder
// (the configuration folder changed) starts a new hive; the old one's changes are in its journal.
void RefreshUserHive(Hive& hive)
{
    QorvaStr folder = UserHiveFolder();
    QorvaStr path = folder.empty() ? QorvaStr() : folder + "/HKEY_CURRENT_USER.reg";
    if (path != hive.filePath)
    {
        JournalPending(hive, true);
        CloseHiveFiles(hive);
        hive = Hive();
        hive.filePath = path;
    }
    if (path.empty())
        return;
    struct stat st;
    FileSignature now;
    bool lookFailed = false;
    if (stat(path.c_str(), &st) == 0)
        now = SignatureOf(st);
    else
        lookFailed = errno != ENOENT;
    if (!hive.loaded || now != hive.signature || (lookFailed && !hive.unreadable))
    {
        LoadUserHive(hive);
        return;
    }
    if (!CatchUpJournal(hive, false))
        LoadUserHive(hive);
}

// Brings the hive up to date for reading.
Hive& ReadHive(int index)
{
    Hive& hive = GetHive(index);
    if (index == kCurrentUser)
        RefreshUserHive(hive);
    return hive;
}

// Applies a change to a hive. A change of the user hive is in its journal when this returns (or
// waits in memory while the journal cannot be written). A change that would make the user hive's
// store larger than a start reads is refused.
LSTATUS ChangeHive(int index, const RecordedChange& change, bool* created = nullptr)
{
    Hive& hive = GetHive(index);
    if (index != kCurrentUser)
        return ApplyChange(hive.root, change, created).status;
    RefreshUserHive(hive);
    if (hive.filePath.empty())
        return ApplyChange(hive.root, change, created).status;
    const int64_t delta = ChangeTextDelta(kHiveNames[kCurrentUser], hive.root, change);
    if (delta > 0 && hive.textSize + delta > kMaxStoreTextSize)
    {
        if (!hive.refusalLogged)
            ErrorString(Format("Registry file '%s': a change was refused: it would make the store larger than %d MB, "
                               "more than a start reads",
                               hive.filePath.c_str(), static_cast<int>(kMaxStoreTextSize >> 20)));
        hive.refusalLogged = true;
        return ERROR_NOT_ENOUGH_QUOTA;
    }
    ChangeResult result = ApplyChange(hive.root, change, created);
    if (result.changed)
    {
        hive.textSize += delta;
        hive.unjournaled.Add(change);
        JournalPending(hive);
    }
    return result.status;
}

// --- the fold -------------------------------------------------------------------------------------

// Takes the registry lock, waiting at most `seconds` (a thread stuck while holding it must not stop
// the fold, which then leaves the in-memory hive to read the files anew).
bool TryLockRegistry(double seconds)
{
    const double deadline = MonotonicSeconds() + seconds;
    while (!gRegistryLock.try_lock())
    {
        if (MonotonicSeconds() >= deadline)
            return false;
        usleep(100);
    }
    return true;
}

// The in-memory user hive's side of a fold.
struct HiveFoldListener final : FoldListener
{
    bool Lock(double seconds) override { return TryLockRegistry(seconds); }
    void Unlock() override { gRegistryLock.unlock(); }
    Hive* UserHive(const QorvaStr& path) const
    {
        Hive* hive = gHives[kCurrentUser];
        return hive != nullptr && hive->filePath == path && hive->loaded ? hive : nullptr;
    }
    bool ReadFromStore(const QorvaStr& path, const FileSignature& base) override
    {
        Hive* hive = UserHive(path);
        return hive != nullptr && !hive->unreadable && (hive->signature.SameContent(base) || (!hive->signature.valid && !base.valid));
    }
    void AdoptStore(const QorvaStr& path) override
    {
        Hive* hive = UserHive(path);
        struct stat st;
        if (hive != nullptr && CatchUpJournal(*hive, true) && stat(path.c_str(), &st) == 0)
            hive->signature = SignatureOf(st);
    }
    bool ReadWholeJournal(const QorvaStr& path, const struct stat& st) override
    {
        Hive* hive = UserHive(path);
        following = hive != nullptr && hive->journalInode == st.st_ino && hive->journalDevice == st.st_dev &&
                    CatchUpJournal(*hive, true) && hive->journalConsumed == st.st_size;
        return following;
    }
    void FollowJournal(const struct stat& fresh, off_t size, const JournalFormat& format) override
    {
        Hive* hive = gHives[kCurrentUser];
        if (!following || hive == nullptr)
            return;
        ForgetJournal(*hive);
        hive->journalFd = OpenJournal(JournalPath(hive->filePath));
        struct stat st;
        if (hive->journalFd >= 0 && fstat(hive->journalFd, &st) == 0 && st.st_ino == fresh.st_ino && st.st_dev == fresh.st_dev)
        {
            hive->journalDevice = fresh.st_dev;
            hive->journalInode = fresh.st_ino;
            hive->journalConsumed = size;
            hive->journalFormat = format;
        }
        hive->compactedSize = 0;
        hive->spaceCheckedAt = 0;
    }
    bool following = false;
};

LSTATUS FoldUserHive(const QorvaStr& path, QorvaStr& failure)
{
    HiveFoldListener listener;
    return registry::FoldUserHive(path, failure, listener);
}

// --- the background fold --------------------------------------------------------------------------

// The thread that folds the journal while the game runs, so that the whole store's write and sync
// never happen in a frame. A failed fold waits longer before the next (doubling, up to a minute).
struct FoldWorker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::thread* thread = nullptr;
    bool requested = false;
    bool stop = false;
    bool busy = false;
    bool exited = false;
    QorvaStr path;
    double interval = kRegistryFlushIntervalSeconds;
    double retryAt = 0;
    double backoff = 0;
    bool failureLogged = false;
};
FoldWorker* gWorker = nullptr;
constexpr double kMaxFoldBackoffSeconds = 60.0;

void LogFoldFailure(const QorvaStr& path, const QorvaStr& reason, bool& logged)
{
    if (!logged)
        ErrorString(Format("Registry file '%s' could not be written: %s", path.c_str(), reason.c_str()));
    logged = true;
}

void RunFoldWorker(FoldWorker* w)
{
    // The process's termination signals are the main thread's to take.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE})
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::unique_lock<std::mutex> lock(w->mutex);
    for (;;)
    {
        w->wake.wait(lock, [w] { return w->requested || w->stop; });
        if (w->stop)
            break;
        w->requested = false;
        w->busy = true;
        const QorvaStr path = w->path;
        lock.unlock();
        QorvaStr failure;
        const LSTATUS status = FoldUserHive(path, failure);
        lock.lock();
        w->busy = false;
        if (status == ERROR_SUCCESS)
        {
            w->backoff = 0;
            w->retryAt = 0;
            w->failureLogged = false;
        }
        else
        {
            w->backoff = w->backoff == 0 ? std::max(w->interval, 0.25) : std::min(w->backoff * 2, kMaxFoldBackoffSeconds);
            w->retryAt = MonotonicSeconds() + w->backoff;
            if (status == ERROR_CANTWRITE)
                LogFoldFailure(path, failure, w->failureLogged);
        }
        w->done.notify_all();
    }
    w->exited = true;
    w->done.notify_all();
}

void RegistryPrepareFork() { gRegistryLock.lock(); }
void RegistryAfterForkInParent() { gRegistryLock.unlock(); }
void RegistryAfterForkInChild()
{
    // The lock was taken by the parent's thread, whose id this process does not have: a fresh one.
    new (&gRegistryLock) std::recursive_mutex();
    gWorker = nullptr; // the parent's thread does not run here; a new one starts when needed
    // The journal's descriptions are shared with the parent (its lock with them): this process opens its own.
    if (Hive* hive = gHives[kCurrentUser])
    {
        CloseHiveFiles(*hive);
        hive->loaded = false;
    }
}

// Asks the worker for a fold unless one is running or the last failure's wait is not over (with
// `now` true, that wait is forgotten: what made the fold fail has gone). Answers whether a fold is
// asked for or running.
bool RequestFold(const QorvaStr& path, double time, bool now = false)
{
    if (gWorker == nullptr)
        gWorker = new FoldWorker();
    FoldWorker* w = gWorker;
    std::lock_guard<std::mutex> lock(w->mutex);
    if (w->stop)
        return false;
    if (w->busy || w->requested)
        return w->requested;
    if (now)
    {
        w->retryAt = 0;
        w->backoff = 0;
    }
    if (time < w->retryAt)
        return false;
    if (w->thread == nullptr)
        w->thread = new std::thread(StartEngineThread("QorvaRegistry", [w] { RunFoldWorker(w); }));
    w->requested = true;
    w->path = path;
    w->interval = gFlushInterval;
    w->wake.notify_one();
    return true;
}

// Ends the worker, waiting at most `seconds` for a fold it is in; answers whether it ended.
bool StopFoldWorker(double seconds)
{
    FoldWorker* w = gWorker;
    if (w == nullptr)
        return true;
    std::unique_lock<std::mutex> lock(w->mutex);
    if (w->thread == nullptr)
        return true;
    w->stop = true;
    w->wake.notify_all();
    const bool ended = w->done.wait_for(lock, std::chrono::duration<double>(seconds), [w] { return w->exited; });
    std::thread* thread = w->thread;
    w->thread = nullptr;
    lock.unlock();
    if (ended)
    {
        thread->join();
        delete thread;
    }
    else
        thread->detach(); // left to the process's end; the fold below waits for its file lock
    return ended;
}

// Journals what is left and folds the user hive on the calling thread; the registry lock must not
// be held. ERROR_CANTWRITE also when changes could not be journaled.
LSTATUS FoldNow(double registryWaitSeconds)
{
    if (!TryLockRegistry(registryWaitSeconds))
        return ERROR_CANTWRITE;
    Hive* hive = gHives[kCurrentUser];
    // The store of the configuration folder as it is now (the hive follows it at its next use).
    const QorvaStr path = PlatformRegistryUserHivePath();
    bool unjournaled = false;
    if (hive != nullptr)
    {
        JournalPending(*hive, true);
        unjournaled = hive->filePath == path && !hive->unjournaled.Empty();
    }
    gRegistryLock.unlock();
    if (path.empty())
        return ERROR_SUCCESS;
    QorvaStr failure;
    LSTATUS status = FoldUserHive(path, failure);
    static bool failureLogged = false;
    if (status == ERROR_CANTWRITE)
        LogFoldFailure(path, failure, failureLogged);
    else if (status == ERROR_SUCCESS)
        failureLogged = false;
    // The fold started the journal anew, which may have made the room the changes lacked.
    if (unjournaled && status == ERROR_SUCCESS && TryLockRegistry(registryWaitSeconds))
    {
        hive = gHives[kCurrentUser];
        if (hive != nullptr && hive->filePath == path)
        {
            JournalPending(*hive, true);
            unjournaled = !hive->unjournaled.Empty();
        }
        gRegistryLock.unlock();
    }
    if (status == ERROR_SUCCESS && unjournaled)
        status = ERROR_CANTWRITE;
    return status;
}

void FlushAtExit()
{
    // A thread stuck while holding the registry (a hung main thread at a forced exit) must not keep
    // the process from ending: every wait here is bounded.
    StopFoldWorker(5.0);
    FoldNow(2.0);
}

// --- handles --------------------------------------------------------------------------------------

int PredefinedHive(HKEY key)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(key);
    if (v >= 0x80000000u && v <= 0x80000002u)
        return static_cast<int>(v - 0x80000000u);
    return -1;
}

KeyHandle* AsHandle(HKEY key)
{
    if (gHandles == nullptr)
        return nullptr;
    KeyHandle* h = reinterpret_cast<KeyHandle*>(key);
    if (std::find(gHandles->begin(), gHandles->end(), h) == gHandles->end())
        return nullptr;
    return h;
}

// The hive and path a key handle (predefined or opened) stands for.
bool ResolveBase(HKEY key, int& hive, std::vector<WStr, stl_allocator<WStr, kMemUtility>>& path, REGSAM& access)
{
    int predefined = PredefinedHive(key);
    if (predefined >= 0)
    {
        hive = predefined;
        path.clear();
        access = KEY_ALL_ACCESS;
        return true;
    }
    KeyHandle* h = AsHandle(key);
    if (h == nullptr)
        return false;
    hive = h->hive;
    path = h->path;
    access = h->access;
    return true;
}

HKEY MakeHandle(int hive, const std::vector<WStr, stl_allocator<WStr, kMemUtility>>& path, REGSAM access)
{
    KeyHandle* h = QORVA_NEW(KeyHandle, kMemUtility)();
    h->magic = kKeyHandleMagic;
    h->hive = hive;
    h->path = path;
    h->access = access;
    if (gHandles == nullptr)
        gHandles = QORVA_NEW(HandleList, kMemUtility)();
    gHandles->push_back(h);
    return reinterpret_cast<HKEY>(h);
}


LSTATUS OpenKey(HKEY key, const WStr& subKey, REGSAM access, HKEY* result)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    KeyPath path;
    REGSAM baseAccess;
    if (!ResolveBase(key, hive, path, baseAccess))
        return ERROR_INVALID_HANDLE;
    if (!SplitPath(subKey, path))
        return ERROR_BADKEY;
    RegKey* found = FindKey(ReadHive(hive).root, path);
    if (found == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // The handle keeps the stored case of each name.
    RegKey* k = &GetHive(hive).root;
    for (WStr& name : path)
    {
        k = FindChild(*k, name);
        name = k->name;
    }
    *result = MakeHandle(hive, path, access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY));
    return ERROR_SUCCESS;
}

LSTATUS CreateKey(HKEY key, const WStr& subKey, REGSAM access, HKEY* result, DWORD* disposition)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    KeyPath path;
    REGSAM baseAccess;
    if (!ResolveBase(key, hive, path, baseAccess))
        return ERROR_INVALID_HANDLE;
    const size_t baseDepth = path.size();
    if (!SplitPath(subKey, path))
        return ERROR_BADKEY;
    for (size_t i = baseDepth; i < path.size(); i++)
        for (WCHAR c : path[i])
            if (c < 0x20)
                return ERROR_BADKEY;
    RecordedChange change;
    change.kind = RecordedChange::kCreateKey;
    change.path = path;
    change.baseDepth = baseDepth;
    bool created = false;
    LSTATUS status = ChangeHive(hive, change, &created);
    if (status != ERROR_SUCCESS)
        return status;
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = MakeHandle(hive, path, access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY));
    return ERROR_SUCCESS;
}

// Copies data out with the registry's size rules.
LSTATUS CopyOut(DWORD valueType, const BYTE* bytes, size_t size, DWORD* type, BYTE* data, DWORD* dataSize)
{
    if (type != nullptr)
        *type = valueType;
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (dataSize == nullptr)
        return ERROR_SUCCESS;
    if (data == nullptr)
    {
        *dataSize = static_cast<DWORD>(size);
        return ERROR_SUCCESS;
    }
    if (*dataSize < size)
    {
        *dataSize = static_cast<DWORD>(size);
        return ERROR_MORE_DATA;
    }
    if (size > 0)
        std::memcpy(data, bytes, size);
    *dataSize = static_cast<DWORD>(size);
    return ERROR_SUCCESS;
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

LSTATUS QueryValue(HKEY key, const WStr& name, bool narrow, DWORD* type, BYTE* data, DWORD* size)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    KeyPath path;
    REGSAM access;
    if (!ResolveBase(key, hive, path, access))
        return ERROR_INVALID_HANDLE;
    if ((access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    RegKey* k = FindKey(ReadHive(hive).root, path);
    if (k == nullptr)
        return ERROR_KEY_DELETED;
    RegValue* v = FindValue(*k, name);
    if (v == nullptr)
        return ERROR_FILE_NOT_FOUND;
    if (narrow && IsStringType(v->type))
    {
        WStr units;
        for (size_t i = 0; i + 1 < v->data.size(); i += 2)
            units += static_cast<WCHAR>(v->data[i] | (v->data[i + 1] << 8));
        QorvaStr bytes = Utf8FromWide(units.data(), units.size());
        return CopyOut(v->type, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), type, data, size);
    }
    return CopyOut(v->type, v->data.data(), v->data.size(), type, data, size);
}

// Changes the values of an open key that grants KEY_SET_VALUE, under the registry lock.
LSTATUS ChangeValuesOf(HKEY key, RecordedChange& change)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    REGSAM access;
    if (!ResolveBase(key, hive, change.path, access))
        return ERROR_INVALID_HANDLE;
    if ((access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    return ChangeHive(hive, change);
}

LSTATUS SetValueOf(HKEY key, const WStr& name, DWORD type, const BYTE* data, DWORD size)
{
    if (data == nullptr && size != 0)
        return ERROR_INVALID_PARAMETER;
    if (size > kRegistryMaxValueSize || name.size() > kMaxValueNameUnits)
        return ERROR_INVALID_PARAMETER;
    RecordedChange change;
    change.kind = RecordedChange::kSetValue;
    change.name = name;
    change.type = type;
    if (size > 0)
        change.data.assign(data, data + size);
    return ChangeValuesOf(key, change);
}

LSTATUS DeleteValueOf(HKEY key, const WStr& name)
{
    RecordedChange change;
    change.kind = RecordedChange::kDeleteValue;
    change.name = name;
    return ChangeValuesOf(key, change);
}

LSTATUS DeleteKeyOf(HKEY key, LPCWSTR subKey, bool tree)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    KeyPath path;
    REGSAM access;
    if (!ResolveBase(key, hive, path, access))
        return ERROR_INVALID_HANDLE;
    const size_t baseDepth = path.size();
    if (!SplitPath(WideFromPointer(subKey), path))
        return ERROR_BADKEY;
    if (path.size() == baseDepth && !tree)
        return ERROR_ACCESS_DENIED; // a key does not delete itself through RegDeleteKey
    if (path.empty())
        return ERROR_ACCESS_DENIED; // the hive roots stay
    RecordedChange change;
    change.kind = RecordedChange::kDeleteKey;
    change.path = path;
    change.tree = tree;
    return ChangeHive(hive, change);
}

WStr NarrowName(LPCSTR name)
{
    return name != nullptr ? WideFromUtf8(name, std::strlen(name)) : WStr();
}
} // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, HKEY* result)
{
    return OpenKey(key, WideFromPointer(subKey), access, result);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, HKEY* result)
{
    return OpenKey(key, NarrowName(subKey), access, result);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*, HKEY* result,
                        DWORD* disposition)
{
    return CreateKey(key, WideFromPointer(subKey), access, result, disposition);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, char*, DWORD, REGSAM access, void*, HKEY* result,
                        DWORD* disposition)
{
    return CreateKey(key, NarrowName(subKey), access, result, disposition);
}

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, HKEY* result)
{
    return CreateKey(key, WideFromPointer(subKey), KEY_ALL_ACCESS, result, nullptr);
}

LSTATUS RegCloseKey(HKEY key)
{
    if (PredefinedHive(key) >= 0)
        return ERROR_SUCCESS;
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    KeyHandle* h = AsHandle(key);
    if (h == nullptr)
        return ERROR_INVALID_HANDLE;
    gHandles->erase(std::find(gHandles->begin(), gHandles->end(), h));
    h->magic = 0;
    QORVA_DELETE(h, kMemUtility);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    return QueryValue(key, WideFromPointer(valueName), false, type, data, size);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    return QueryValue(key, NarrowName(valueName), true, type, data, size);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return SetValueOf(key, WideFromPointer(valueName), type, data, size);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (IsStringType(type) && data != nullptr && size > 0)
    {
        WStr units = WideFromUtf8(reinterpret_cast<const char*>(data), size);
        return SetValueOf(key, NarrowName(valueName), type, reinterpret_cast<const BYTE*>(units.data()),
                          static_cast<DWORD>(units.size() * sizeof(WCHAR)));
    }
    return SetValueOf(key, NarrowName(valueName), type, data, size);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    return DeleteValueOf(key, WideFromPointer(valueName));
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    return DeleteValueOf(key, NarrowName(valueName));
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    return DeleteKeyOf(key, subKey, false);
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    return DeleteKeyOf(key, subKey, true);
}

DWORD SHDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    return static_cast<DWORD>(DeleteKeyOf(key, subKey, true));
}

bool PlatformRegistryExportText(HKEY root, const char* subKeyUtf8, QorvaStr& out)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    int hive;
    KeyPath path;
    REGSAM access;
    if (!ResolveBase(root, hive, path, access))
        return false;
    if (!SplitPath(NarrowName(subKeyUtf8), path))
        return false;
    RegKey* k = &ReadHive(hive).root;
    QorvaStr name = kHiveNames[hive];
    for (const WStr& component : path)
    {
        if ((k = FindChild(*k, component)) == nullptr)
            return false;
        name += "\\" + Utf8FromWide(k->name.data(), k->name.size());
    }
    out = QorvaStr(kHiveHeader) + "\n";
    AppendKey(out, name, *k);
    return true;
}

LSTATUS RegFlushKey(HKEY key)
{
    {
        std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
        int hive;
        KeyPath path;
        REGSAM access;
        if (!ResolveBase(key, hive, path, access))
            return ERROR_INVALID_HANDLE;
        if (hive != kCurrentUser)
            return ERROR_SUCCESS;
    }
    // The whole store's write happens outside the registry lock: other threads keep using the
    // registry meanwhile. A caller that holds the lock itself still gets its fold.
    return FoldNow(10.0);
}

void PlatformRegistryFlushIfDue()
{
    std::unique_lock<std::recursive_mutex> guard(gRegistryLock, std::try_to_lock);
    if (!guard.owns_lock())
        return; // another thread is at the registry now; the next frame asks again
    Hive* hive = gHives[kCurrentUser];
    if (hive == nullptr || hive->filePath.empty())
        return;
    JournalPending(*hive);
    const double now = MonotonicSeconds();
    // Appends succeed again after failing: the fold that failed meanwhile is tried at once.
    if (hive->foldWanted && hive->unjournaled.Empty())
    {
        if (RequestFold(hive->filePath, now, true))
        {
            hive->foldWanted = false;
            hive->dirtySince = now;
        }
        return;
    }
    if (!HasRecords(*hive))
    {
        hive->dirtySince = 0;
        return;
    }
    if (hive->dirtySince == 0)
        hive->dirtySince = now;
    if (now - hive->dirtySince < gFlushInterval)
        return;
    RequestFold(hive->filePath, now);
    hive->dirtySince = now;
}

void PlatformRegistryFlushUnlessBusy()
{
    {
        std::unique_lock<std::recursive_mutex> guard(gRegistryLock, std::try_to_lock);
        if (!guard.owns_lock() || gHives[kCurrentUser] == nullptr)
            return;
    }
    FoldNow(0.0);
}

void PlatformRegistrySetFlushInterval(double seconds)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    gFlushInterval = seconds;
}

bool PlatformRegistryWaitForBackgroundFlush(double seconds)
{
    FoldWorker* w = gWorker;
    if (w == nullptr)
        return true;
    std::unique_lock<std::mutex> lock(w->mutex);
    return w->done.wait_for(lock, std::chrono::duration<double>(seconds), [w] { return !w->busy && !w->requested; });
}

void PlatformRegistrySetReadFaultForTests(int openError, bool readShort)
{
    SetReadFault(openError, readShort);
}

void PlatformRegistrySetAppendFaultForTests(int error, size_t tornBytes)
{
    SetAppendFault(error, tornBytes);
}

void PlatformRegistrySetCutFaultForTests(int error)
{
    SetCutFault(error);
}

void PlatformRegistrySetBeforeAppendForTests(void (*hook)())
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    gBeforeAppendForTests = hook;
}

int PlatformRegistryUnwrittenChanges(RegistryUnwrittenChanges* out)
{
    std::lock_guard<std::recursive_mutex> guard(gRegistryLock);
    if (out != nullptr)
        out->clear();
    Hive* hive = gHives[kCurrentUser];
    if (hive == nullptr || hive->unjournaled.Empty())
        return 0;
    if (out != nullptr)
        hive->unjournaled.ForEach([&](const RecordedChange& c) {
            RegistryUnwrittenChange change;
            change.kind = static_cast<RegistryUnwrittenChange::Kind>(c.kind);
            for (const WStr& component : c.path)
            {
                if (!change.keyPath.empty())
                    change.keyPath += "\\";
                change.keyPath += Utf8FromWide(component.data(), component.size());
            }
            if (c.kind == RecordedChange::kSetValue || c.kind == RecordedChange::kDeleteValue)
                change.valueName = Utf8FromWide(c.name.data(), c.name.size());
            out->push_back(change);
        });
    return hive->appendError != 0 ? hive->appendError : EIO;
}

QorvaStr PlatformRegistryUserHivePath()
{
    QorvaStr folder = UserHiveFolder();
    return folder.empty() ? folder : folder + "/HKEY_CURRENT_USER.reg";
}
