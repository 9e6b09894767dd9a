// SerializedFileWriter: writes a serialized file of sample objects.
//
//   SerializedFileWriter <output> [--version N] [--big-endian] [--no-type-trees] [--objects N]
//
// The objects are small records (a name, a position, a list of ids) of class id 1; their data is
// streamed by StreamedBinaryWrite and their type tree built by ProxyTransfer.

#include "Foundation/Strings/StringFormat.h"
#include "Serialization/SerializedFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// One sample object. The values cover a string, plain floats and an array whose length varies from
// object to object.
struct SampleRecord
{
    DECLARE_SERIALIZE(SampleRecord)
    QorvaStr m_Name;
    float m_Position[3] = {0, 0, 0};
    std::vector<int32_t> m_Ids;
};

// The single description of the record's layout, used for each transfer type it is instantiated
// with. The order of the calls is the order of the fields, so moving one changes the stored data.
template<class TransferFunction>
void SampleRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    // The three floats are passed one by one under their own names, as direct fields of the record
    // and not as an array.
    transfer.Transfer(m_Position[0], "x");
    transfer.Transfer(m_Position[1], "y");
    transfer.Transfer(m_Position[2], "z");
    TRANSFER(m_Ids);
}

int Usage()
{
    std::fprintf(stderr, "usage: SerializedFileWriter <output> [--version N] [--big-endian] [--no-type-trees] [--objects N]\n");
    return 2;
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    SerializedFileWriteOptions options;
    long objects = 3;
    // An option that takes a value matches only if another word follows it. A trailing "--objects"
    // therefore falls through to Usage, with exit code 2.
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc)
            options.version = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--big-endian") == 0)
            options.bigEndian = true;
        else if (std::strcmp(argv[i], "--no-type-trees") == 0)
            options.typeTrees = false;
        else if (std::strcmp(argv[i], "--objects") == 0 && i + 1 < argc)
            objects = std::atol(argv[++i]);
        else
            return Usage();
    }
    // Checked after all the words are read, so the order of the options does not matter. Zero
    // objects is accepted.
    if (options.version < kLowestSerializedFileVersion || options.version > kCurrentSerializedFileVersion || objects < 0)
    {
        std::fprintf(stderr, "SerializedFileWriter: versions %d to %d are supported\n", kLowestSerializedFileVersion,
                     kCurrentSerializedFileVersion);
        return 2;
    }
    if (!options.typeTrees && options.version < 7)
    {
        std::fprintf(stderr, "SerializedFileWriter: files below version 7 need type trees\n");
        return 2;
    }
    SerializedFileWriter writer(options);
    for (long i = 0; i < objects; ++i)
    {
        SampleRecord record;
        record.m_Name = Format("object %ld", i);
        record.m_Position[0] = static_cast<float>(i);
        // The list holds i % 5 copies of i: object 7 gets {7, 7}, while objects 0 and 5 get empty
        // lists.
        record.m_Ids.assign(static_cast<size_t>(i % 5), static_cast<int32_t>(i));
        // Local ids start at 1, so "object 0" is stored under id 1.
        writer.AddObject(i + 1, 1, record);
    }
    if (!writer.WriteFile(argv[1]))
    {
        std::fprintf(stderr, "SerializedFileWriter: could not write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
