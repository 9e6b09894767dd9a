#pragma once
// One pass of everything the engine does with an archive it did not write: open it from memory,
// read every node through the reader, and list and read it through an archive file system.
// Used by the mutation tests and by the libFuzzer target.

#include "Files/Archive/ArchiveFileSystem.h"
#include "Files/FileSystem/MemoryFileStream.h"
#include <string>

struct ArchiveProbeResult
{
    int openCode = -2;
    size_t nodes = 0;
    size_t nodesRead = 0;   // nodes whose every byte could be read
};

inline ArchiveProbeResult ProbeArchiveBytes(const uint8_t* data, size_t size)
{
    ArchiveProbeResult result;
    std::string copy(reinterpret_cast<const char*>(data), size);
    FileSystemEntry entry;
    CreateMemoryEntry(entry, kMemTempAlloc, kFilePermissionRead, copy.empty() ? NULL : &copy[0], copy.size(), false);
    ArchiveStorageReader* reader = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    result.openCode = reader->Open(entry, 0);
    if (result.openCode == 0)
    {
        // A legacy web archive shows its directory only after its first bytes are read.
        char head[4096];
        uint64_t got = 0;
        reader->Read(0, sizeof(head), head, &got);
        result.nodes = reader->GetNodes().size();
        std::string content;
        for (const ArchiveNode& node : reader->GetNodes())
        {
            uint64_t want = node.size < (1u << 20) ? node.size : (1u << 20);
            content.assign(static_cast<size_t>(want), '\0');
            got = 0;
            bool ok = want == 0 || reader->Read(node.offset, want, &content[0], &got);
            if (ok && got == want)
                ++result.nodesRead;
        }
        ArchiveFileSystem archive("fuzz:");
        archive.AddArchive(reader);
        FileSystemEntry root;
        root.SetPath("fuzz:");
        archive.BindEntry(root);
        FileEntryInfoList list;
        archive.Enumerate(root, list, true, NULL, 0);
        for (const FileEntryInfo& info : list)
        {
            FileSystemEntry nodeEntry;
            nodeEntry.SetPath(info.path);
            archive.BindEntry(nodeEntry);
            if (archive.Open(nodeEntry, kFilePermissionRead, 0))
            {
                char buffer[512];
                archive.Seek(nodeEntry, 3, kFileSeekEnd);
                archive.Read(nodeEntry, sizeof(buffer), buffer, &got);
                archive.Close(nodeEntry);
            }
        }
        archive.RemoveArchive(reader);
        reader->CloseFile();
    }
    reader->Release();
    return result;
}
