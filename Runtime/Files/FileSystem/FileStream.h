#pragma once
#include <cstdint>

// The per-open stream that handlers without an operating-system file keep in an entry's handler
// data; their accessor operations forward to it.
class FileStream
{
public:
    virtual ~FileStream() {}
    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool Read(uint64_t count, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Write(uint64_t count, const void* buffer, uint64_t* bytesWritten) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t count, const void* buffer, uint64_t* bytesWritten) = 0;
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual uint64_t Position() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool CanSeek() { return true; }
};
