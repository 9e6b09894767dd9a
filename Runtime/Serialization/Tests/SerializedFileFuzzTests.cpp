// Mutated serialized files, opened and read: every outcome must be a clean refusal or a file
// whose objects lie inside it, and reading those objects must stay inside their bytes. Run
// under AddressSanitizer (scripts/sanitized-tests.txt).

#include "Serialization/MemoryCacheReader.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializedFile.h"
#include "Serialization/SerializedFileWriter.h"
#include "Serialization/StreamedBinaryRead.h"
#include "TestSupport.h"
#include "TestTypes.h"

#include <gtest/gtest.h>

namespace
{
// xorshift-32: a fixed sequence of mutations for every run.
struct Mutator
{
    // Must not be zero, because shifts and xors of zero stay zero. The test shares one Mutator
    // across its seeds and rounds, so an added draw or a reordered seed changes the mutations that
    // follow.
    uint32_t state;
    uint32_t Next()
    {
        // From state 1 the three steps give 0x2001, then 0x2001 again (the right shift by 17
        // leaves nothing to xor), then 0x42021.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    void Mutate(dynamic_array<uint8_t>& bytes)
    {
        const int edits = 1 + static_cast<int>(Next() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            // Drawn again for each edit because a truncation may have shrunk the array. The loop's
            // empty check keeps this modulo from dividing by zero.
            const size_t at = Next() % bytes.size();
            switch (Next() % 5)
            {
                case 0: bytes[at] ^= static_cast<uint8_t>(1u << (Next() % 8)); break;
                case 1: bytes[at] = static_cast<uint8_t>(Next()); break;
                case 2:
                {
                    // The modulo 8 in the next statement must match the number of entries here.
                    static const uint32_t kWords[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000, 5000, 51};
                    const uint32_t word = kWords[Next() % 8];
                    // A word that starts near the end is cut off there: with two bytes left, two
                    // are written and the array does not grow.
                    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
                        bytes[at + i] = static_cast<uint8_t>(word >> (8 * ((Next() & 1) ? i : 3 - i)));
                    break;
                }
                // Truncates just after the chosen byte, so at least one byte remains; choosing the
                // last byte changes nothing.
                case 3: bytes.resize(at + 1); break;
                default: bytes[at] = static_cast<uint8_t>(bytes[at] + 1); break;
            }
        }
    }
};

dynamic_array<uint8_t> SeedFile(int version, bool bigEndian, bool typeTrees)
{
    SerializedFileWriteOptions options;
    options.version = version;
    options.bigEndian = bigEndian;
    options.typeTrees = typeTrees;
    SerializedFileWriter writer(options);
    StreamSample a = StreamSample::Filled();
    StreamSample b;
    b.m_Ints.assign(40, 3);
    writer.AddObject(1, 21, a);
    writer.AddObject(9, 21, b);
    FileIdentifier external;
    external.pathName = "sharedassets0.assets";
    writer.AddExternal(external);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.Write(bytes);
    return bytes;
}

// ASSERT_LE needs a void function and on failure leaves only this one, so the caller goes on to
// release the file. The values read are not compared, since a mutated file may hold any.
void ReadEveryObject(SerializedFile& file, CacheReaderBase& reader)
{
    for (const SerializedObjectInfo& info : file.GetObjects())
    {
        // Summed in 64 bits: in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass.
        ASSERT_LE(static_cast<uint64_t>(info.byteStart) + info.byteSize, reader.GetSourceLength());
        StreamSample sample;
        const TypeTree* tree = file.GetTypeTree(info.localIdentifierInFile);
        // The safe read walks the type tree stored in the file, which may itself be mutated.
        // Without a tree only the streamed read below runs.
        if (tree != NULL)
        {
            SafeBinaryRead safe;
            safe.Init(tree->Root(), info.byteStart, info.byteSize, file.ShouldSwapBytes() ? kTransferSwapBytes : kNoTransferInstructionFlags, kMemTempAlloc)
                .BeginRead(&reader, info.byteStart, info.byteSize);
            safe.TransferRoot(sample);
            safe.GetCachedReader().EndRead();
        }
        // Byte swapping is a template argument of the streamed reader, so the run-time choice
        // needs two branches.
        if (file.ShouldSwapBytes())
        {
            StreamedBinaryRead<true> streamed;
            streamed.Init(0).BeginRead(&reader, info.byteStart, info.byteSize);
            streamed.TransferRoot(sample);
            streamed.GetCachedReader().EndRead();
        }
        else
        {
            StreamedBinaryRead<false> streamed;
            streamed.Init(0).BeginRead(&reader, info.byteStart, info.byteSize);
            streamed.TransferRoot(sample);
            streamed.GetCachedReader().EndRead();
        }
    }
}

TEST(SerializedFileFuzz, MutatedFilesAreRefusedOrReadInsideTheirBytes)
{
    RegisterBuiltinSafeBinaryReadConverters();
    struct Seed { int version; bool bigEndian; bool typeTrees; };
    // Version 5 has to carry type trees, because files below version 7 store no engine version;
    // the last seed covers a file without trees.
    const Seed seeds[] = {{17, false, true}, {17, true, true}, {15, false, true}, {12, true, true},
                          {11, false, true}, {9, false, true}, {8, true, true},  {5, false, true}, {17, false, false}};
    Mutator mutator{0x9E3779B9u};
    int opened = 0;
    int refused = 0;
    for (const Seed& seed : seeds)
    {
        const dynamic_array<uint8_t> original = SeedFile(seed.version, seed.bigEndian, seed.typeTrees);
        for (int round = 0; round < 300; ++round)
        {
            // Each round starts from the unchanged seed, so a file carries at most four edits.
            dynamic_array<uint8_t> bytes = original;
            mutator.Mutate(bytes);
            uint8_t* block = bytes.data();
            // The reader is given the address of a local pointer into bytes, so both locals have
            // to live until the file is released at the end of the round.
            MemoryCacheReader* reader = QORVA_NEW(MemoryCacheReader, kMemFile)(&block, bytes.size(), bytes.size() + 1);
            SerializedFile* file = QORVA_NEW(SerializedFile, kMemSerialization)();
            LogCapture quiet;
            const int result = file->InitializeRead(reader, NULL, 0, 0, -1);
            ASSERT_TRUE(result == kSerializedFileReady || result == kSerializedFileInvalid ||
                        result == kSerializedFileNewerVersion);
            if (result == kSerializedFileReady)
            {
                ++opened;
                ReadEveryObject(*file, *reader);
            }
            else
                ++refused;
            // Comes after the reads, which still use both the file and the reader handed to it.
            file->Release();
        }
    }
    // Both outcomes occur: the mutations reach past the header checks.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
    SafeBinaryRead::CleanupConverterTable();
}
}
