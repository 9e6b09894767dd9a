#pragma once
// Journal files of the user hive written byte by byte from their on-disk layout, for tests; nothing
// here calls the registry's code. All numbers are little-endian.
//
// The first format: "QREGJRN1", then records of the magic 0x4A524751, the payload's length, its
// FNV-1a checksum and the payload.
// The current format: "QREGJRN2", then twice the salt (8 bytes) and the FNV-1a checksum of those 8
// bytes; then records of the mark C1 C3 and the content (the payload's length, then the FNV-1a
// checksum of the salt, the length and the payload, then the payload) with every C1 byte written
// as C1 3C.
// A change's payload: kind (0 create key, 1 set value, 2 delete value, 3 delete key), tree flag,
// base depth, the number of path components, each component and the value name (a count of UTF-16
// units and the units), type, data size and data. A fold marker's: F0, then the store's device,
// inode, size and modification time in nanoseconds and the journal bytes it covers (8 bytes each).
#include <cstdint>
#include <string>
#include <vector>

namespace journalbytes
{
typedef std::vector<std::u16string> Path;

inline void U32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

inline void U64(std::string& out, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

inline uint32_t Fnv(uint32_t h, const std::string& bytes)
{
    for (char c : bytes)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}
constexpr uint32_t kFnvOffset = 2166136261u;

inline void Units(std::string& out, const std::u16string& s)
{
    U32(out, static_cast<uint32_t>(s.size()));
    for (char16_t c : s)
    {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
}

inline std::string ChangePayload(int kind, const Path& path, const std::u16string& name, uint32_t type, const std::string& data,
                                 uint32_t baseDepth = 0, bool tree = false)
{
    std::string p;
    p.push_back(static_cast<char>(kind));
    p.push_back(tree ? 1 : 0);
    U32(p, baseDepth);
    U32(p, static_cast<uint32_t>(path.size()));
    for (const std::u16string& component : path)
        Units(p, component);
    Units(p, name);
    U32(p, type);
    U32(p, static_cast<uint32_t>(data.size()));
    return p + data;
}

inline std::string MarkerPayload(uint64_t device, uint64_t inode, uint64_t size, uint64_t modifiedNs, uint64_t covers)
{
    std::string p(1, static_cast<char>(0xF0));
    for (uint64_t v : {device, inode, size, modifiedNs, covers})
        U64(p, v);
    return p;
}

inline std::string Dword(uint32_t v)
{
    std::string s;
    U32(s, v);
    return s;
}

struct Writer
{
    int version = 2;
    uint64_t salt = 0x5EED5EED12345678ull;

    std::string Header() const
    {
        if (version == 1)
            return "QREGJRN1";
        std::string h = "QREGJRN2";
        for (int copy = 0; copy < 2; copy++)
        {
            std::string s;
            U64(s, salt);
            h += s;
            U32(h, Fnv(kFnvOffset, s));
        }
        return h;
    }
    std::string Record(const std::string& payload) const
    {
        std::string r;
        if (version == 1)
        {
            U32(r, 0x4A524751u);
            U32(r, static_cast<uint32_t>(payload.size()));
            U32(r, Fnv(kFnvOffset, payload));
            return r + payload;
        }
        std::string seed, length;
        U64(seed, salt);
        U32(length, static_cast<uint32_t>(payload.size()));
        std::string content = length;
        U32(content, Fnv(Fnv(Fnv(kFnvOffset, seed), length), payload));
        content += payload;
        r = "\xC1\xC3";
        for (char c : content)
        {
            r.push_back(c);
            if (static_cast<unsigned char>(c) == 0xC1)
                r.push_back(0x3C);
        }
        return r;
    }
    std::string CreateKey(const Path& path) const { return Record(ChangePayload(0, path, u"", 0, "")); }
    std::string SetValue(const Path& path, const std::u16string& name, uint32_t type, const std::string& data) const
    {
        return Record(ChangePayload(1, path, name, type, data));
    }
    std::string SetDword(const Path& path, const std::u16string& name, uint32_t value) const
    {
        return SetValue(path, name, 4, Dword(value));
    }
    std::string Marker(uint64_t device, uint64_t inode, uint64_t size, uint64_t modifiedNs, uint64_t covers) const
    {
        return Record(MarkerPayload(device, inode, size, modifiedNs, covers));
    }
};
} // namespace journalbytes
