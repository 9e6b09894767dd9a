// The sound-bank reader against banks written by an independent Python writer (fsb5_writer.py),
// which also states what must be reported: wave formats, PCM bytes, result codes. IMA ADPCM is
// checked against sox's decode of the same blocks wrapped as an IMA ADPCM WAVE file.
#include "Platform/AudioKit/KitFsb5.h"
#include "Platform/AudioKit/KitMpegVoice.h"
#include "Platform/AudioKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace AudioKit;

namespace
{
std::string WriterScript() { return std::string(QORVA_SOURCE_DIR) + "/Platform/AudioKit/Tests/fsb5_writer.py"; }

// Copies by iterator range, so zero bytes in a file survive and an empty read gives an empty
// string.
std::string TextOf(const std::string& path)
{
    const std::vector<char> bytes = KitTest::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The writer runs on the first call only, and later calls return the remembered path. The path is
// set before the command runs, so a failed writer is reported once, and later callers go on to
// read whatever the folder holds.
const std::string& BankFolder()
{
    static std::string folder;
    if (folder.empty())
    {
        folder = KitTest::ScratchFolder() + "/banks";
        // The single quotes let both paths contain spaces; a quote character inside a path would
        // still break the command.
        EXPECT_EQ(0, KitTest::RunCommand("python3 '" + WriterScript() + "' '" + folder + "'"));
    }
    return folder;
}

// One "sub" line of a case's text file, holding what the reader must report for one subsound.
struct ExpectedSub
{
    // A lone "-" stands for an empty name, because reading word by word cannot yield an empty
    // word.
    std::string name;
    // In the order of `got` in the wave-format test: format, channels, frequency, byte length, PCM
    // length, block align, loop start, loop end, mode, channel mask.
    unsigned values[10];
    unsigned syncPoints;
};
// One written bank with its open arguments and expected outcome. OpenBank points into `bank` and
// `inclusion` without copying them, so a Case must outlive its OpenBank, and these vectors must
// not be resized meanwhile.
struct Case
{
    std::string name;
    unsigned openFlags = 0;
    int numSubsounds = 0;
    std::vector<int> inclusion;
    int result = 0;
    std::vector<ExpectedSub> subs;
    std::vector<char> bank;
};

// The first word of each line picks how the rest is read, and other words are ignored. For
// example, "open 8 3 2 0" gives openFlags 8, numSubsounds 3 and the inclusion list {2, 0}.
Case LoadCase(const std::string& name)
{
    Case c;
    c.name = name;
    std::istringstream in(TextOf(BankFolder() + "/" + name + ".txt"));
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "open")
        {
            words >> c.openFlags >> c.numSubsounds;
            int index;
            // Reads until the line runs out of numbers. With none there, the list stays empty and
            // OpenBank passes no inclusion list.
            while (words >> index)
                c.inclusion.push_back(index);
        }
        else if (kind == "result")
            words >> c.result;
        else if (kind == "sub")
        {
            ExpectedSub sub;
            words >> sub.name;
            for (unsigned& v : sub.values)
                words >> v;
            words >> sub.syncPoints;
            // The order of the "sub" lines matters: entry s is compared with the reader's subsound
            // s, which under an inclusion list need not be sample s of the bank.
            c.subs.push_back(sub);
        }
    }
    c.bank = KitTest::ReadBytes(BankFolder() + "/" + name + ".fsb");
    return c;
}

// One case name per line. Blank lines are skipped, as an empty name would otherwise be loaded as a
// case of its own.
std::vector<std::string> AllCases()
{
    std::vector<std::string> names;
    std::istringstream in(TextOf(BankFolder() + "/cases.txt"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            names.push_back(line);
    return names;
}

// An open reader over a case's bank.
struct OpenBank
{
    explicit OpenBank(Case& c, FMOD_RESULT* result = nullptr)
        : file(reinterpret_cast<const uint8_t*>(c.bank.data()), c.bank.size())
    {
        // Everything not set below must be zero, so that no leftover memory is taken for a list
        // pointer or a length.
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        // The subsound count is passed only along with a list; without one, numSubsounds from the
        // case is not used.
        if (!c.inclusion.empty())
        {
            info.inclusionlist = c.inclusion.data();
            info.inclusionlistnum = (int)c.inclusion.size();
            info.numsubsounds = c.numSubsounds;
        }
        // The open may fail without a failure being recorded here. Tests that expect a refusal ask
        // for the result, and the others would notice at their next call on the reader.
        const FMOD_RESULT r = reader.OpenFsb5(&file, c.openFlags, &info);
        if (result)
            *result = r;
    }
    // The member order matters: `file` and `info` are built before `reader` and destroyed after
    // it, so the reader can use both for its whole life.
    Fsb5MemoryFile file;
    FMOD_CREATESOUNDEXINFO info;
    Fsb5Reader reader;
};

// Reads `bytes` bytes of subsound `s` from `position` on.
std::vector<uint8_t> ReadSub(Fsb5Reader& reader, int s, size_t bytes, unsigned position = 0, unsigned piece = 700)
{
    std::vector<uint8_t> out(bytes);
    // The seek is checked but does not end the helper, since EXPECT only records the failure.
    EXPECT_EQ(FMOD_OK, reader.SetFsb5Position(s, position, FMOD_TIMEUNIT_PCM));
    size_t at = 0;
    while (at < bytes)
    {
        unsigned produced = 0;
        // The default piece of 700 bytes deliberately fits no block size: with mono IMA blocks of
        // 128 decoded bytes it is five blocks and 60 bytes, so the reader must carry the rest of a
        // block into the next call. The last piece is cut to what is still wanted.
        EXPECT_EQ(FMOD_OK, reader.ReadFsb5(out.data() + at, (unsigned)std::min<size_t>(piece, bytes - at), &produced));
        // Without this stop, a reader at its end or in error would keep the loop running forever.
        if (produced == 0)
            break;
        at += produced;
    }
    // A short read shows as a smaller vector, so callers compare sizes before they compare bytes.
    out.resize(at);
    return out;
}
}  // namespace

TEST(KitFsb5, EveryWrittenBankOpensWithItsResultAndWaveFormats)
{
    const std::vector<std::string> names = AllCases();
    // If the writer had failed, the list would be empty and the loop would pass without testing a
    // bank.
    ASSERT_GT(names.size(), 30u);
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        Case c = LoadCase(name);
        FMOD_RESULT result;
        OpenBank bank(c, &result);
        ASSERT_EQ(c.result, result);
        // A bank that is rightly refused has no subsounds to look at, so its test ends with the
        // result code.
        if (result != FMOD_OK)
            continue;
        // Must stop the test on a mismatch, because the loop uses one index for both the expected
        // list and the reader.
        ASSERT_EQ((int)c.subs.size(), bank.reader.GetSubsoundCount());
        for (size_t s = 0; s < c.subs.size(); ++s)
        {
            SCOPED_TRACE(s);
            CodecWaveFormat format;
            ASSERT_EQ(FMOD_OK, bank.reader.DecodeFsb5SampleHeader((int)s, &format));
            const ExpectedSub& e = c.subs[s];
            EXPECT_EQ(e.name == "-" ? std::string() : e.name, std::string(format.name));
            const unsigned got[10] = {(unsigned)format.format, (unsigned)format.channels, (unsigned)format.frequency, format.lengthbytes,
                                      format.lengthpcm,        format.blockalign,         format.loopstart,          format.loopend,
                                      format.mode,             format.channelmask};
            // The field number in the message is the index into `got`: "field 2" is the frequency,
            // "field 6" the loop start.
            for (int v = 0; v < 10; ++v)
                EXPECT_EQ(e.values[v], got[v]) << "field " << v;
            std::vector<Fsb5SyncPoint> points;
            ASSERT_EQ(FMOD_OK, bank.reader.AddFsb5SyncPoints((int)s, false, points));
            EXPECT_EQ(e.syncPoints, points.size());
            // PCM comes out as the writer says: 8-bit XOR 0x80, big-endian words swapped.
            const std::string pcmPath = BankFolder() + "/" + name + "." + std::to_string(s) + ".pcm";
            const std::vector<char> pcm = KitTest::ReadBytes(pcmPath);
            // When no expected bytes are read, only the formats and sync points of this subsound
            // are checked.
            if (!pcm.empty())
            {
                const std::vector<uint8_t> read = ReadSub(bank.reader, (int)s, pcm.size());
                ASSERT_EQ(pcm.size(), read.size());
                EXPECT_EQ(0, std::memcmp(pcm.data(), read.data(), pcm.size()));
            }
        }
    }
}

TEST(KitFsb5, SyncPointsAreOrderedAndNamedFromTheLaterChunk)
{
    Case c = LoadCase("chunks");
    OpenBank bank(c);
    std::vector<Fsb5SyncPoint> points;
    ASSERT_EQ(FMOD_OK, bank.reader.AddFsb5SyncPoints(0, false, points));
    ASSERT_EQ(3u, points.size());
    // The points come back sorted by position.
    EXPECT_EQ(5u, points[0].position);
    EXPECT_EQ(20u, points[1].position);
    EXPECT_EQ(40u, points[2].position);
    EXPECT_FALSE(points[0].named);
    // `points` still holds three entries from subsound 0. The count of two expected next shows
    // that the call replaces the contents and does not append.
    ASSERT_EQ(FMOD_OK, bank.reader.AddFsb5SyncPoints(2, false, points));
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ("first", points[0].name);
    EXPECT_EQ(10u, points[0].position);
    EXPECT_EQ("second", points[1].name);
}

TEST(KitFsb5, MonoSubsoundReadThroughAStereoBankHasBothChannelsEqual)
{
    Case c = LoadCase("pcm16_v1_names");
    OpenBank bank(c);
    // Subsound 0 is mono and subsound 1 stereo; the bank's width is that of the wider one.
    ASSERT_EQ(2, bank.reader.GetBankChannels());
    const std::vector<char> mono = KitTest::ReadBytes(BankFolder() + "/pcm16_v1_names.0.pcm");
    // No sample header is decoded before this read, whereas the wave-format test decodes one
    // before each read and compares with the writer's bytes at their own width. Here each mono
    // sample fills a stereo frame, so twice the bytes are expected.
    const std::vector<uint8_t> wide = ReadSub(bank.reader, 0, mono.size() * 2);
    ASSERT_EQ(mono.size() * 2, wide.size());
    // Mono frame f takes 2 bytes and a wide frame 4. For f = 3, mono bytes 6 and 7 must appear at
    // wide bytes 12 and 13 (left) and again at 14 and 15 (right).
    for (size_t f = 0; f < mono.size() / 2; ++f)
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ((uint8_t)mono[2 * f], wide[4 * f + 2 * ch]);
            ASSERT_EQ((uint8_t)mono[2 * f + 1], wide[4 * f + 2 * ch + 1]);
        }
}

TEST(KitFsb5, ImaAdpcmEqualsSoxDecodeOfTheSameBlocksWithoutEachBlocksLastSample)
{
    for (const char* name : {"ima_mono", "ima_stereo"})
    {
        SCOPED_TRACE(name);
        Case c = LoadCase(name);
        OpenBank bank(c);
        CodecWaveFormat format;
        ASSERT_EQ(FMOD_OK, bank.reader.DecodeFsb5SampleHeader(0, &format));
        const int channels = format.channels;
        const std::vector<int16_t> sox = KitTest::ReadWithSox(BankFolder() + "/" + name + ".0.imawav");
        // sox returns 65 frames for each block, where the reader counts 64. A length of 640 is ten
        // blocks, which gives 650 frames from sox.
        ASSERT_EQ(format.lengthpcm / 64 * 65 * channels, sox.size());
        std::vector<int16_t> expected;
        // Drops frames 64, 129, 194 and so on, the last of each block, so that both sides hold 64
        // frames a block.
        for (size_t frame = 0; frame < sox.size() / channels; ++frame)
            if (frame % 65 != 64)
                for (int ch = 0; ch < channels; ++ch)
                    expected.push_back(sox[frame * channels + ch]);
        const std::vector<uint8_t> read = ReadSub(bank.reader, 0, (size_t)format.lengthpcm * 2 * channels);
        ASSERT_EQ(expected.size() * 2, read.size());
        // Compares 16-bit values with raw bytes, which relies on a little-endian host.
        EXPECT_EQ(0, std::memcmp(expected.data(), read.data(), read.size()));
        // A seek to 100 lands in block 1 and drops 36 decoded frames: the same as from the start.
        const std::vector<uint8_t> sought = ReadSub(bank.reader, 0, (size_t)(format.lengthpcm - 100) * 2 * channels, 100, 333);
        // The piece of 333 bytes is odd, so reads also end in the middle of a 16-bit sample and
        // the next one has to go on from its second byte.
        ASSERT_EQ(read.size() - 100 * 2 * channels, sought.size());
        EXPECT_EQ(0, std::memcmp(read.data() + 100 * 2 * channels, sought.data(), sought.size()));
    }
}

// The IMA step table has 89 entries, so 88 is the last valid index; a larger one would read beyond
// the table.
TEST(KitFsb5, ImaBlocksRefuseAStepIndexAbove88)
{
    Case c = LoadCase("ima_bad_index");
    OpenBank bank(c);
    std::vector<uint8_t> out(512);
    ASSERT_EQ(FMOD_OK, bank.reader.SetFsb5Position(0, 0, FMOD_TIMEUNIT_PCM));
    unsigned produced = 0;
    // 128 bytes are the 64 mono samples of one block, so this read ends exactly where the second
    // block begins.
    EXPECT_EQ(FMOD_OK, bank.reader.ReadFsb5(out.data(), 128, &produced));  // the first block is sound
    EXPECT_EQ(128u, produced);
    // The bad index is met only when its block is decoded. The open and the seek before it
    // succeed, so callers must expect errors in the middle of a sample.
    EXPECT_EQ(FMOD_ERR_FILE_BAD, bank.reader.ReadFsb5(out.data(), 128, &produced));
}

TEST(KitFsb5, VagFramesEqualTheWritersDecode)
{
    Case c = LoadCase("vag_mono");
    OpenBank bank(c);
    const std::vector<char> expected = KitTest::ReadBytes(BankFolder() + "/vag_mono.0.vag");
    // Ten VAG frames of 28 samples, at 2 bytes each. The check also keeps the comparison below
    // from passing on an empty file.
    ASSERT_EQ(280u * 2, expected.size());
    const std::vector<uint8_t> read = ReadSub(bank.reader, 0, expected.size());
    ASSERT_EQ(expected.size(), read.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), read.data(), read.size()));
}

TEST(KitFsb5, PositionsOutOfRangeAndUnsupportedQueries)
{
    Case c = LoadCase("pcm16_v1_names");
    OpenBank bank(c);
    // The bank's subsounds are 0 and 1, so this is the first index past the end; the next line
    // tries the one before the start.
    EXPECT_EQ(FMOD_ERR_INVALID_POSITION, bank.reader.SetFsb5Position(2, 0, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(FMOD_ERR_INVALID_POSITION, bank.reader.SetFsb5Position(-1, 0, FMOD_TIMEUNIT_PCM));
    unsigned position = 0;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, bank.reader.GetFsb5Position(&position, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(FMOD_OK, bank.reader.CanPointFsb5());
    uint64_t value = 0;
    EXPECT_EQ(FMOD_OK, bank.reader.GetFsb5BankValue(&value));
    // All eight bytes differ, so a swapped, shifted or truncated value could not pass.
    EXPECT_EQ(0x1122334455667788ull, value);
    EXPECT_EQ(FMOD_ERR_FORMAT, bank.reader.FindFsb5CodecSetupChunk(0, nullptr, nullptr));
    // Raw-byte positions address the stored data directly: byte 20 of the stereo sample is frame 5.
    const std::vector<char> stereo = KitTest::ReadBytes(BankFolder() + "/pcm16_v1_names.1.pcm");
    ASSERT_EQ(FMOD_OK, bank.reader.SetFsb5Position(1, 20, kFsb5TimeUnitRawBytes));
    std::vector<uint8_t> out(8);
    unsigned produced = 0;
    // Eight bytes are two stereo frames of 16-bit samples, here frames 5 and 6.
    ASSERT_EQ(FMOD_OK, bank.reader.ReadFsb5(out.data(), 8, &produced));
    EXPECT_EQ(0, std::memcmp(stereo.data() + 20, out.data(), 8));
    size_t bytes = 0;
    EXPECT_EQ(FMOD_OK, bank.reader.GetFsb5MemoryUsed(&bytes));
    EXPECT_GT(bytes, 0u);
    // The query resets the amount it reports, so a caller that wants a total has to add up the
    // results itself.
    EXPECT_EQ(FMOD_OK, bank.reader.GetFsb5MemoryUsed(&bytes));
    EXPECT_EQ(0u, bytes);  // reported once
    CodecWaveFormat format;
    EXPECT_EQ(FMOD_OK, bank.reader.DecodeFsb5SampleHeader(1, &format));
    EXPECT_EQ(FMOD_OK, bank.reader.CloseFsb5());
    // A closed reader refuses to read. The destructor of `bank` then runs on a reader that is
    // already closed, which must work too.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, bank.reader.ReadFsb5(out.data(), 8, &produced));
}

TEST(KitFsb5, BanksWithAnIdentityShareOneHeaderEntryWhileOpen)
{
    Case c = LoadCase("shared");
    // The count spans all readers in the process, so the numbers below hold only if no earlier
    // test has left a shared entry behind.
    ASSERT_EQ(0u, Fsb5SharedEntryCount());
    {
        OpenBank first(c);
        OpenBank second(c);
        EXPECT_EQ(3, second.reader.GetSubsoundCount());
        EXPECT_EQ(1u, Fsb5SharedEntryCount());
        CodecWaveFormat format;
        // Asked of the second reader, to show that one which joined an existing entry still finds
        // its names and formats.
        ASSERT_EQ(FMOD_OK, second.reader.DecodeFsb5SampleHeader(2, &format));
        EXPECT_STREQ("s2", format.name);
        // The same bank with names off keeps its own entry.
        Case low = c;
        // The flags are part of what decides sharing: the bytes are equal, yet the count rises to
        // two.
        low.openFlags |= kFsb5LowMemory;
        OpenBank third(low);
        EXPECT_EQ(2u, Fsb5SharedEntryCount());
    }
    // All three readers have left the scope, and each entry must go with its last user.
    EXPECT_EQ(0u, Fsb5SharedEntryCount());
}

TEST(KitFsb5, AFailedOpenLeavesNoSharedEntryForLaterOpeners)
{
    Case c = LoadCase("shared");
    // The damage below touches bytes 60 to 71, so a bank of more than 80 bytes keeps the writes
    // inside the vector.
    ASSERT_GT(c.bank.size(), 80u);
    // A copy, so that `c` still holds the intact bank for the later opener.
    Case damaged = c;
    // The second sample's word claims chunks that run past the sample headers.
    const size_t firstWord = 60;
    // Sets the lowest bit only and leaves the rest of the word as written.
    damaged.bank[firstWord] |= 1;
    uint8_t badChunk[4] = {0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(&damaged.bank[firstWord + 8], badChunk, 4);
    FMOD_RESULT result;
    {
        // `broken` stays alive while `good` opens, so the failed open itself must remove the
        // entry; leaving that to the destructor would be too late.
        OpenBank broken(damaged, &result);
        EXPECT_EQ(FMOD_ERR_FILE_BAD, result);
        EXPECT_EQ(0u, Fsb5SharedEntryCount());
        // A later opener of the same header makes its own entry instead of waiting.
        OpenBank good(c, &result);
        EXPECT_EQ(FMOD_OK, result);
        EXPECT_EQ(1u, Fsb5SharedEntryCount());
    }
    EXPECT_EQ(0u, Fsb5SharedEntryCount());
}

TEST(KitFsb5, InclusionListsKeepBankOrderAndLoadADuplicateOnce)
{
    Case c = LoadCase("include_2_0");
    OpenBank bank(c);
    ASSERT_EQ(2, bank.reader.GetSubsoundCount());
    // The list asks for 2, then 0, but the loaded subsounds follow the bank: index 0 is sample 0
    // and index 1 is sample 2.
    EXPECT_EQ(0, bank.reader.BankIndexOf(0));
    EXPECT_EQ(2, bank.reader.BankIndexOf(1));
    // The header's count is that of the loaded samples, not of all samples in the bank.
    EXPECT_EQ(2, bank.reader.GetHeader().numSamples);
    // The open clears the list in the caller's struct, so the struct must be filled again before
    // it is used for another open.
    EXPECT_EQ(nullptr, bank.info.inclusionlist);
    EXPECT_EQ(0, bank.info.inclusionlistnum);
    // Its data is sample 2's, not sample 1's.
    const std::vector<char> pcm = KitTest::ReadBytes(BankFolder() + "/include_2_0.1.pcm");
    const std::vector<uint8_t> read = ReadSub(bank.reader, 1, pcm.size());
    ASSERT_EQ(pcm.size(), read.size());
    EXPECT_EQ(0, std::memcmp(pcm.data(), read.data(), pcm.size()));
    Case dup = LoadCase("include_dup");
    OpenBank once(dup);
    EXPECT_EQ(1, once.reader.GetSubsoundCount());
    // The duplicate was merged, so index 1 does not exist, although the list had more than one
    // entry.
    EXPECT_EQ(FMOD_ERR_INVALID_POSITION, once.reader.SetFsb5Position(1, 0, FMOD_TIMEUNIT_PCM));
}

TEST(KitFsb5, TheKitOpensABankFileAsSubsoundsWithTheWritersBytes)
{
    const std::string wav = KitTest::ScratchFolder() + "/fsb-kit.wav";
    System* system = KitTest::MakeWavSystem(wav);
    ASSERT_NE(nullptr, system);
    for (FMOD_MODE extra : {FMOD_CREATESAMPLE, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_CREATESTREAM})
    {
        // Filled anew on each pass, because opening a bank can change the struct.
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
        Sound* bank = nullptr;
        const std::string path = BankFolder() + "/pcm16_bigendian.fsb";
        ASSERT_EQ(FMOD_OK, system->createSound(path.c_str(), FMOD_SOFTWARE | extra, &info, &bank));
        int count = 0;
        ASSERT_EQ(FMOD_OK, bank->getNumSubSounds(&count));
        ASSERT_EQ(2, count);
        Channel* none = nullptr;
        // The bank sound is only a container; what can be played are its subsounds.
        EXPECT_EQ(FMOD_ERR_FORMAT, system->playSound(FMOD_CHANNEL_FREE, bank, true, &none));
        // For the stream pass, only the open, the subsound count and the refusal to play the
        // container are checked.
        if (!(extra & FMOD_CREATESTREAM))
            for (int s = 0; s < 2; ++s)
            {
                Sound* sub = nullptr;
                ASSERT_EQ(FMOD_OK, bank->getSubSound(s, &sub));
                const std::vector<char> pcm = KitTest::ReadBytes(BankFolder() + "/pcm16_bigendian." + std::to_string(s) + ".pcm");
                void *p1, *p2;
                unsigned l1, l2;
                ASSERT_EQ(FMOD_OK, sub->lock(0, (unsigned)pcm.size(), &p1, &p2, &l1, &l2));
                // The whole range must come back as one piece, since only p1 is compared. The
                // writer's PCM is already in little-endian order, so equal bytes show that the
                // words were swapped on loading.
                ASSERT_EQ(pcm.size(), l1);
                EXPECT_EQ(0, std::memcmp(pcm.data(), p1, l1));
                sub->unlock(p1, p2, l1, l2);
                int channels = 0;
                float frequency = 0;
                sub->getFormat(nullptr, nullptr, &channels, nullptr);
                sub->getDefaults(&frequency, nullptr, nullptr, nullptr);
                // Each subsound reports its own width and rate, even though the two share a bank:
                // mono at 44100 Hz, then stereo at 22050 Hz.
                EXPECT_EQ(s == 0 ? 1 : 2, channels);
                EXPECT_EQ(s == 0 ? 44100.0f : 22050.0f, frequency);
            }
        EXPECT_EQ(FMOD_OK, bank->release());
    }
    // A file that is no bank refuses the suggestion, so that the caller can retry without it.
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
    Sound* notBank = nullptr;
    const std::string other = BankFolder() + "/err_magic.fsb";
    EXPECT_EQ(FMOD_ERR_FORMAT, system->createSound(other.c_str(), FMOD_SOFTWARE, &info, &notBank));
    system->release();
}

TEST(KitFsb5, FuzzCorpusReplaysCleanly)
{
    // The seed corpus of the fuzz target: every input opens or is refused without harm.
    const std::string corpus = std::string(QORVA_SOURCE_DIR) + "/Platform/AudioKit/Tests/Data/Fuzz/fsb5";
    const std::string list = KitTest::ScratchFolder() + "/fsb5-corpus.txt";
    // Written to a file, ls puts one name on each line, which is what the loop below expects.
    ASSERT_EQ(0, KitTest::RunCommand("ls '" + corpus + "' > '" + list + "'"));
    std::istringstream in(TextOf(list));
    std::string name;
    int replayed = 0;
    while (std::getline(in, name))
    {
        std::vector<char> bytes = KitTest::ReadBytes(corpus + "/" + name);
        Fsb5MemoryFile file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        Fsb5Reader reader;
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        if (reader.OpenFsb5(&file, FMOD_CREATESAMPLE, &info) == FMOD_OK)
        {
            for (int s = 0; s < reader.GetSubsoundCount(); ++s)
            {
                CodecWaveFormat format;
                // A damaged sample does not end the replay; the remaining subsounds are still
                // tried.
                if (reader.DecodeFsb5SampleHeader(s, &format) != FMOD_OK)
                    continue;
                // The stored length comes from the input, so it must never exceed the input's own
                // size.
                EXPECT_LE(format.lengthbytes, bytes.size());
                std::vector<uint8_t> out(4096);
                unsigned produced = 0;
                // Reads to the end or to the first error. Each input must therefore finish by
                // itself, as a reader that kept producing data would hang the test.
                if (reader.SetFsb5Position(s, 0, FMOD_TIMEUNIT_PCM) == FMOD_OK)
                    while (reader.ReadFsb5(out.data(), 4096, &produced) == FMOD_OK && produced > 0)
                    {
                        ASSERT_LE(produced, 4096u);
                    }
            }
        }
        ++replayed;
    }
    // Guards against an empty or misplaced corpus, with which the loop would pass without doing
    // anything.
    EXPECT_GT(replayed, 10);
}

TEST(KitFsb5, MpegFramesDecodeAsSoxDecodesTheSameFrames)
{
    for (const char* name : {"mpeg_1", "mpeg_2"})
    {
        SCOPED_TRACE(name);
        Case c = LoadCase(name);
        ASSERT_FALSE(c.bank.empty());
        OpenBank bank(c);
        CodecWaveFormat format;
        ASSERT_EQ(FMOD_OK, bank.reader.DecodeFsb5SampleHeader(0, &format));
        const int channels = format.channels;
        // 1000 bytes divide no MPEG frame evenly: 1152 samples decode to 2304 bytes in mono and
        // 4608 in stereo, so frames are split across reads.
        const std::vector<uint8_t> read = ReadSub(bank.reader, 0, (size_t)format.lengthpcm * 2 * channels, 0, 1000);
        ASSERT_EQ((size_t)format.lengthpcm * 2 * channels, read.size());
        const int16_t* ours = reinterpret_cast<const int16_t*>(read.data());
        // sox decodes the same frames with libmad (an independent decoder); it stops short of the
        // last frames' samples, and up to there the two agree to within their rounding.
        const std::vector<int16_t> sox = KitTest::ReadWithSox(BankFolder() + "/" + name + ".0.mp3");
        const size_t frames = sox.size() / channels;
        // sox may fall short by less than two frames of 1152 samples, and must not go beyond the
        // declared length.
        ASSERT_GT(frames, format.lengthpcm - 2 * 1152);
        ASSERT_LE(frames, format.lengthpcm);
        int worst = 0, loudest = 0;
        for (size_t f = 0; f < frames; ++f)
            for (int ch = 0; ch < channels; ++ch)
            {
                worst = std::max(worst, std::abs(ours[f * channels + ch] - sox[f * channels + ch]));
                loudest = std::max(loudest, std::abs((int)sox[f * channels + ch]));
            }
        EXPECT_LE(worst, 1);
        // Two silent outputs would agree as well, so the signal must be loud for the comparison to
        // mean something.
        EXPECT_GT(loudest, 10000);
        // A seek decodes from the data start and drops up to the position.
        const std::vector<uint8_t> sought = ReadSub(bank.reader, 0, (size_t)(format.lengthpcm - 3000) * 2 * channels, 3000, 777);
        // In stereo, 3000 samples are 12000 bytes, by which the sought data must be shorter than
        // the full read.
        ASSERT_EQ(read.size() - 3000 * 2 * channels, sought.size());
        EXPECT_EQ(0, std::memcmp(read.data() + 3000 * 2 * channels, sought.data(), sought.size()));
    }
}

namespace
{
// Plays subsound 0 of a bank file opened with `extra` on a WAV system from `start` for `blocks`
// blocks (looping when asked); returns the WAV's bytes.
std::vector<char> PlayBankSample(const std::string& bank, FMOD_MODE extra, bool loop, unsigned start, int blocks, const std::string& tag,
                                 FMOD_SOUND_FORMAT* format = nullptr)
{
    // A later call with the same tag writes to the same file, which is why the bytes are returned
    // and not the path.
    const std::string wav = KitTest::ScratchFolder() + "/play-" + tag + ".wav";
    System* system = KitTest::MakeWavSystem(wav);
    EXPECT_NE(nullptr, system);
    if (!system)
        return {};
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
    Sound* sound = nullptr;
    Sound* sub = nullptr;
    Channel* channel = nullptr;
    EXPECT_EQ(FMOD_OK, system->createSound(bank.c_str(), FMOD_SOFTWARE | extra | (loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF), &info, &sound));
    // Started paused, so that the position is set before anything is mixed. Starting it at once
    // could let the beginning of the sample into the WAV.
    if (sound && sound->getSubSound(0, &sub) == FMOD_OK && system->playSound(FMOD_CHANNEL_FREE, sub, true, &channel) == FMOD_OK)
    {
        // Filled in only once a channel exists; otherwise the caller's initial value stays.
        if (format)
            sub->getFormat(nullptr, format, nullptr, nullptr);
        EXPECT_EQ(FMOD_OK, channel->setPosition(start, FMOD_TIMEUNIT_PCM));
        channel->setPaused(false);
        // Each update mixes one block of 1024 frames into the WAV, so the length depends on the
        // count and not on the clock.
        for (int b = 0; b < blocks; ++b)
            system->update();
    }
    else
        ADD_FAILURE() << "no channel for " << tag;
    // The file is complete only once the system has let go of it, so it is read after the release.
    system->release();
    return KitTest::ReadBytes(wav);
}
}  // namespace

TEST(KitFsb5, CompressedMpegSamplesKeepTheirFramesAndPlayAsTheSampleDecodedAtOpen)
{
    const std::string bank = BankFolder() + "/mpeg_2.fsb";
    // The frames as stored (the writer's copy of them), not decoded.
    {
        System* system = KitTest::MakeWavSystem(KitTest::ScratchFolder() + "/mpeg-frames.wav");
        ASSERT_NE(nullptr, system);
        FMOD_CREATESOUNDEXINFO info = {};
        // No sound type is suggested here, so the bank must be recognised by its contents.
        info.cbsize = sizeof(info);
        Sound* sound = nullptr;
        Sound* sub = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound(bank.c_str(), FMOD_SOFTWARE | FMOD_CREATECOMPRESSEDSAMPLE, &info, &sound));
        ASSERT_EQ(FMOD_OK, sound->getSubSound(0, &sub));
        const std::vector<char> frames = KitTest::ReadBytes(BankFolder() + "/mpeg_2.0.mp3");
        void *p1, *p2;
        unsigned l1, l2;
        ASSERT_EQ(FMOD_OK, sub->lock(0, (unsigned)frames.size(), &p1, &p2, &l1, &l2));
        ASSERT_EQ(frames.size(), l1);
        EXPECT_EQ(0, std::memcmp(frames.data(), p1, l1));
        sub->unlock(p1, p2, l1, l2);
        // As many play at once as the pool has decoders; one more finds none until one stops.
        std::vector<Channel*> playing;
        // No update runs between these calls, so no channel can finish and give its decoder back
        // before the pool is used up.
        for (int i = 0; i < kMpegVoiceCount; ++i)
        {
            Channel* channel = nullptr;
            ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sub, false, &channel)) << i;
            playing.push_back(channel);
        }
        Channel* extra = nullptr;
        EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, system->playSound(FMOD_CHANNEL_FREE, sub, false, &extra));
        EXPECT_EQ(nullptr, extra);
        ASSERT_EQ(FMOD_OK, playing[5]->stop());
        // The stopped channel's decoder must be free at once, without an update in between.
        EXPECT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sub, false, &extra));
        system->release();
    }
    // Mixed at 48 kHz from 44.1 kHz frames (interpolated), one-shot from the start, from a later
    // position, and looping twice over: the same bytes as the sample decoded whole at open.
    struct Run
    {
        bool loop;
        unsigned start;
        int blocks;
    };
    for (const Run& run : {Run{false, 0, 16}, Run{false, 3000, 16}, Run{true, 5000, 40}})
    {
        SCOPED_TRACE(run.start);
        FMOD_SOUND_FORMAT kept = FMOD_SOUND_FORMAT_NONE, decoded = FMOD_SOUND_FORMAT_NONE;
        const std::vector<char> compressed = PlayBankSample(bank, FMOD_CREATECOMPRESSEDSAMPLE, run.loop, run.start, run.blocks, "kept", &kept);
        const std::vector<char> sample = PlayBankSample(bank, FMOD_CREATESAMPLE, run.loop, run.start, run.blocks, "decoded", &decoded);
        EXPECT_EQ(FMOD_SOUND_FORMAT_MPEG, kept);
        EXPECT_EQ(FMOD_SOUND_FORMAT_PCM16, decoded);
        // A 44-byte WAV header, then 1024 stereo frames of 4 bytes per block: 16 blocks give 65580
        // bytes.
        ASSERT_EQ(44u + run.blocks * 1024u * 4, sample.size());
        ASSERT_EQ(sample.size(), compressed.size());
        // Searched by hand so that a failure names the place: a difference at byte 4044 is frame
        // (4044 - 44) / 4 = 1000.
        size_t firstDifference = 0;
        while (firstDifference < sample.size() && sample[firstDifference] == compressed[firstDifference])
            ++firstDifference;
        EXPECT_EQ(sample.size(), firstDifference) << "first differing frame " << (firstDifference - 44) / 4;
        // `sounding` counts single samples of both channels. Sixteen blocks hold 32768, with the
        // limit at 29491; 0.3 s at 48 kHz is 28800, so a one-shot stays below it. The loop must
        // exceed 73728 of its 81920.
        int loudest = 0, sounding = 0;
        for (size_t at = 44; at + 2 <= sample.size(); at += 2)
        {
            // The bytes are made unsigned first, or a low byte of 0x80 and above would spread its
            // sign over the high one. Bytes 0x18 0xFC give 0xFC18, which is -1000, so v is 1000.
            const int v = std::abs((int)(int16_t)((uint8_t)sample[at] | (uint8_t)sample[at + 1] << 8));
            loudest = std::max(loudest, v);
            sounding += v > 100;
        }
        EXPECT_GT(loudest, 10000);
        // One-shots end after the sample's 0.3 s; the loop sounds all the way.
        if (run.loop)
            EXPECT_GT(sounding, run.blocks * 1024 * 2 * 9 / 10);
        else
            EXPECT_LT(sounding, 16 * 1024 * 2 * 9 / 10);
    }
}
