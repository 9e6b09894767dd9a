// A flushed event block on disk: the folder "<block id>.<8 hex digits of the header's hash>" under
// the handler's archive folder, holding "e" (one event per line, "(<flags>)" in front of flagged
// ones), "s" (the common header), "g" (the group key, when there is one) and "d" (the marker of a
// folder whose deletion failed).
#include "Web/Cloud/CloudEventDispatcher.h"

#include "Files/FileSystem/FileSystemHandler.h"
#include "Foundation/Hashes/SpookyHash.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const uint32_t kPreparedFlags = kFileFlagDontIndex | kFileFlagNoEffect;

// Makes the file exist (not as a folder), sets flags 2 and 8 and opens it for writing from empty.
bool PrepareFile(const QorvaStr& path, FileAccessor& file)
{
    FileSystemEntry entry(path.c_str());
    if (entry.Exists())
    {
        if (entry.IsDirectory())
            return false;
    }
    else if (!entry.CreateFile())
        return false;
    entry.SetFlags(kPreparedFlags, kPreparedFlags);
    return file.Open(entry, kFilePermissionWrite);
}

bool WriteText(FileAccessor& file, const QorvaStr& text)
{
    // A short write counts as a failure. An empty text succeeds without touching the file.
    uint64_t written = 0;
    return text.empty() || (file.Write(text.size(), text.data(), &written) && written == text.size());
}

bool ReadWhole(const QorvaStr& path, QorvaStr& out)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kFilePermissionRead))
        return false;
    const uint64_t size = file.Size();
    out.resize(size_t(size));
    uint64_t read = 0;
    // An empty file is a success with an empty text, and testing the size first avoids taking the
    // address of out[0] in an empty string.
    const bool ok = size == 0 || (file.Read(size, &out[0], &read) && read == size);
    file.Close();
    return ok;
}

// A line of "e": "(<flags>)text" or plain text.
CloudQueuedEvent* ParseLine(const QorvaStr& line)
{
    uint32_t flags = 0;
    QorvaStr text = line;
    const size_t close = line.find(')');
    unsigned value = 0;
    // "(1){"a":1}" gives flags 1 and the text {"a":1}. A line such as "(abc)" has no number after
    // the bracket and stays whole, with flags 0.
    if (!line.empty() && line[0] == '(' && close != QorvaStr::npos && std::sscanf(line.c_str(), "(%u)", &value) == 1)
    {
        flags = value;
        text = line.substr(close + 1);
    }
    return CloudQueuedEvent::Create(text, QorvaStr(), flags);
}

// Deletes one file; a failed delete records whether it was locked, empties the file to a single
// line feed and tries once more.
void DeleteOneFile(const QorvaStr& path, bool& deleted, bool& locked)
{
    FileSystemEntry entry(path.c_str());
    // The presets describe a missing file or a first delete that works, so the early return needs
    // no further assignments.
    deleted = true;
    locked = false;
    if (!entry.Exists() || entry.Delete(false))
        return;
    locked = entry.IsLocked();
    FileAccessor file;
    if (file.Open(entry, kFilePermissionWrite))
    {
        // If the file cannot be removed, its events should at least not be read again:
        // LoadFromDisk skips empty lines, so a lone line feed yields no event.
        WriteText(file, "\n");
        file.Close();
    }
    deleted = entry.Delete(false);
}
} // namespace

QorvaStr CloudEventBlock::MakeFolderName(uint64_t id, const QorvaStr& text)
{
    // The fixed seeds give the same header the same hash in every run. Just the low 32 bits of the
    // first half go into the name, and loading reads back the number before the dot, not the hash.
    uint64_t hash1 = 0x12345678, hash2 = 0x12345678;
    SpookyHash::Hash128(text.data(), text.size(), &hash1, &hash2);
    return Format("%llu.%08x", (unsigned long long)id, uint32_t(hash1 & 0xFFFFFFFFu));
}

bool CloudEventBlock::WriteToDisk()
{
    // The name is chosen once. Later writes of the same block, for example after part of it was
    // delivered, go to the same folder.
    if (name.empty())
    {
        if (blockId == 0)
            AssignId();
        name = MakeFolderName(blockId, header);
    }
    const QorvaStr folder = AppendPathName(rootPath.c_str(), name.c_str());
    FileSystemEntry folderEntry(folder.c_str());
    if (folderEntry.Exists())
    {
        if (!folderEntry.IsDirectory())
            return false;
    }
    else if (!folderEntry.CreateDirectory())
        return false;

    bool eResult = false;
    FileAccessor eFile;
    if (PrepareFile(AppendPathName(folder.c_str(), "e"), eFile))
    {
        // PrepareFile opened the file from empty, so it ends up with just the events still in the
        // block. An event with flags 1 and text T is written as "(1)T", one with flags 0 as plain
        // T.
        for (CloudQueuedEvent* event : events)
            WriteText(eFile, event->flags == 0 ? event->text + "\n" : Format("(%u)%s\n", event->flags, event->text.c_str()));
        eFile.Close();
        eResult = !events.empty();
    }
    bool sResult = false;
    FileAccessor sFile;
    if (PrepareFile(AppendPathName(folder.c_str(), "s"), sFile))
    {
        sResult = WriteText(sFile, header);
        sFile.Close();
    }
    if (!groupKey.empty())
    {
        FileAccessor gFile;
        if (PrepareFile(AppendPathName(folder.c_str(), "g"), gFile))
        {
            WriteText(gFile, groupKey);
            gFile.Close();
        }
    }
    if (eResult || sResult)
        dirty = false;
    return eResult || sResult;
}

bool CloudEventBlock::LoadFromDisk(const QorvaStr& folderName, char* buffer, size_t bufferSize)
{
    // "170000012300007.9f00ab12" gives the id 170000012300007, from which follow createdAt
    // 1700000123 and sequence 7.
    blockId = std::strtoull(folderName.c_str(), nullptr, 10);
    createdAt = uint32_t(blockId / 100000u);
    sequence = uint16_t(blockId % 100000u);
    name = folderName;
    const QorvaStr folder = AppendPathName(rootPath.c_str(), folderName.c_str());

    bool eResult = false;
    FileAccessor eFile;
    if (eFile.Open(AppendPathName(folder.c_str(), "e").c_str(), kFilePermissionRead) && buffer != nullptr && bufferSize > 0)
    {
        // The block is reused for one folder after another, so the references to its old events
        // are given up before new ones are added.
        for (CloudQueuedEvent* event : events)
            event->Release();
        events.clear();
        flaggedCount = 0;
        const uint64_t size = eFile.Size();
        if (size > 0)
        {
            uint64_t total = 0;
            // Carries the start of a line from one buffer fill to the next. With a buffer of 4
            // bytes and the file "abcdef\ngh\n", the fills are "abcd", "ef\ng" and "h\n": the
            // second completes "abcdef" and leaves "g", the third completes "gh".
            QorvaStr pending;
            eResult = true;
            while (total < size)
            {
                uint64_t read = 0;
                const uint64_t want = size - total < bufferSize ? size - total : bufferSize;
                // A read of 0 bytes counts as a failure too, since total would no longer grow and
                // the loop would not end. Events parsed up to here stay in the block.
                if (!eFile.Read(want, buffer, &read) || read == 0)
                {
                    eResult = false;
                    break;
                }
                total += read;
                size_t start = 0;
                for (size_t i = 0; i < read; ++i)
                {
                    if (buffer[i] != '\n')
                        continue;
                    pending.append(buffer + start, i - start);
                    if (!pending.empty())
                    {
                        CloudQueuedEvent* event = ParseLine(pending);
                        events.push_back(event);
                        // Keeps flaggedCount equal to the number of loaded events whose lowest
                        // flag bit is set.
                        if (event->flags & 1u)
                            ++flaggedCount;
                    }
                    pending.clear();
                    start = i + 1;
                }
                pending.append(buffer + start, size_t(read) - start);
            }
            // A last line without its line feed is dropped.
        }
    }
    eFile.Close();
    bool sResult = false;
    QorvaStr text;
    if (FileSystemEntry(AppendPathName(folder.c_str(), "s").c_str()).Exists())
    {
        sResult = ReadWhole(AppendPathName(folder.c_str(), "s"), text);
        header = text;
    }
    if (FileSystemEntry(AppendPathName(folder.c_str(), "g").c_str()).Exists() && ReadWhole(AppendPathName(folder.c_str(), "g"), text))
        groupKey = text;
    if (eResult || sResult)
        dirty = false;
    // One readable file is enough. A folder with just a header loads as a block without events,
    // for which PrepareAndSend returns 0, and the uploader then deletes the folder.
    return eResult || sResult;
}

bool CloudEventBlock::DeleteFolder(const QorvaStr& folderName)
{
    deleteResults = DeleteResults();
    const QorvaStr folder = AppendPathName(rootPath.c_str(), folderName.c_str());
    FileSystemEntry entry(folder.c_str());
    if (entry.Exists())
        entry.Delete(true);
    // Checks the disk instead of the result of the recursive delete. If the folder is still there,
    // its two main files are tried one by one, which also fills deleteResults for the uploader's
    // report.
    if (entry.IsDirectoryAndExists())
    {
        DeleteOneFile(AppendPathName(folder.c_str(), "e"), deleteResults.eDeleted, deleteResults.eLocked);
        DeleteOneFile(AppendPathName(folder.c_str(), "s"), deleteResults.sDeleted, deleteResults.sLocked);
    }
    // The fallback above removes files but not the folder itself, so the caller still gets false
    // and can mark the folder for a later attempt.
    return !entry.IsDirectoryAndExists();
}

bool CloudEventBlock::HasDeleteMarker(const QorvaStr& folderName)
{
    return FileSystemEntry(AppendPathName(AppendPathName(rootPath.c_str(), folderName.c_str()).c_str(), "d").c_str()).Exists();
}

void CloudEventBlock::WriteDeleteMarker(const QorvaStr& folderName)
{
    FileAccessor file;
    // HasDeleteMarker looks just for the file's existence, so it is created and closed without
    // content.
    if (PrepareFile(AppendPathName(AppendPathName(rootPath.c_str(), folderName.c_str()).c_str(), "d"), file))
        file.Close();
}
