// The bank Vorbis decoder against banks that an independent Python writer (fsb_vorbis_writer.py)
// repacks from oggenc's Ogg files: the decoded samples equal libvorbisfile's ov_read_float of the
// same Ogg file, clamped, scaled by 32767 and truncated; seeks equal decoding from the start.
#include "Platform/AudioKit/KitFsb5.h"
#include "Platform/AudioKit/KitFsbVorbis.h"
#include "Platform/AudioKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <sstream>

using namespace AudioKit;

namespace
{
struct VorbisSub
{
    std::string ogg;
    int channels = 0, rate = 0;
    unsigned frames = 0;
    uint32_t id = 0;
};
struct VorbisCase
{
    std::string name;
    int result = 0;
    std::vector<VorbisSub> subs;
    std::vector<char> bank;
};

const std::string& Folder()
{
    static std::string folder;
    if (folder.empty())
    {
        folder = KitTest::ScratchFolder() + "/vorbisbanks";
        const std::string script = std::string(QORVA_SOURCE_DIR) + "/Platform/AudioKit/Tests/fsb_vorbis_writer.py";
        EXPECT_EQ(0, KitTest::RunCommand("python3 '" + script + "' '" + folder + "'"));
    }
    return folder;
}

const VorbisCase& Case(const std::string& name)
{
    static std::map<std::string, VorbisCase> cases;
    if (cases.empty())
    {
        const std::vector<char> text = KitTest::ReadBytes(Folder() + "/cases.txt");
        std::istringstream in(std::string(text.begin(), text.end()));
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream words(line);
            VorbisCase c;
            int count = 0;
            words >> c.name >> c.result >> count;
            for (int s = 0; s < count; ++s)
            {
                VorbisSub sub;
                words >> sub.ogg >> sub.channels >> sub.rate >> sub.frames >> sub.id;
                c.subs.push_back(sub);
            }
            c.bank = KitTest::ReadBytes(Folder() + "/" + c.name + ".fsb");
            cases[c.name] = c;
        }
    }
    const auto found = cases.find(name);
    EXPECT_NE(found, cases.end()) << name;
    static const VorbisCase none;
    return found == cases.end() ? none : found->second;
}

// libvorbisfile's floats of an Ogg file, under the bank decoder's conversion.
std::vector<int16_t> Reference(const std::string& ogg)
{
    static std::map<std::string, std::vector<int16_t>> cache;
    auto& samples = cache[ogg];
    if (!samples.empty())
        return samples;
    OggVorbis_File file;
    EXPECT_EQ(0, ov_fopen((Folder() + "/" + ogg).c_str(), &file));
    const int channels = ov_info(&file, -1)->channels;
    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float(&file, &pcm, 4096, &section);
        if (got <= 0)
            break;
        for (long f = 0; f < got; ++f)
            for (int c = 0; c < channels; ++c)
            {
                float v = pcm[c][f];
                v = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
                samples.push_back((int16_t)(v * 32767.0f));
            }
    }
    ov_clear(&file);
    return samples;
}

struct OpenVorbisBank
{
    explicit OpenVorbisBank(const VorbisCase& c) : file(reinterpret_cast<const uint8_t*>(c.bank.data()), c.bank.size())
    {
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        result = reader.OpenFsb5(&file, FMOD_SOFTWARE, &info);
    }
    Fsb5MemoryFile file;
    FMOD_CREATESOUNDEXINFO info;
    Fsb5Reader reader;
    FMOD_RESULT result;
};

// `frames` frames of subsound `s` from `position` on, read in odd pieces.
std::vector<int16_t> Decode(Fsb5Reader& reader, int s, int channels, size_t frames, unsigned position = 0, FMOD_RESULT* failure = nullptr)
{
    std::vector<int16_t> out(frames * channels);
    const FMOD_RESULT positioned = reader.SetFsb5Position(s, position, FMOD_TIMEUNIT_PCM);
    if (failure)
        *failure = positioned;
    if (positioned != FMOD_OK)
        return {};
    size_t at = 0;
    while (at < out.size())
    {
        unsigned produced = 0;
        const unsigned ask = (unsigned)std::min<size_t>(1234 * channels, out.size() - at) * 2;
        const FMOD_RESULT result = reader.ReadFsb5(out.data() + at, ask, &produced);
        if (result != FMOD_OK)
        {
            if (failure)
                *failure = result;
            break;
        }
        if (produced == 0)
            break;
        at += produced / 2;
    }
    out.resize(at);
    return out;
}
}  // namespace

TEST(KitFsbVorbis, BanksDecodeExactlyToVorbisfileUnderTheTruncation)
{
    // Both layouts, setups from the table and inline, mono and stereo, two subsounds sharing a setup,
    // a packet of the largest size a bank may hold.
    for (const char* name : {"mono_newer", "stereo_newer", "stereo_older", "two_mono", "packet_6144", "table_7fc2bbef"})
    {
        SCOPED_TRACE(name);
        const VorbisCase& c = Case(name);
        OpenVorbisBank bank(c);
        ASSERT_EQ(FMOD_OK, bank.result);
        ASSERT_EQ((int)c.subs.size(), bank.reader.GetSubsoundCount());
        for (size_t s = 0; s < c.subs.size(); ++s)
        {
            const VorbisSub& sub = c.subs[s];
            CodecWaveFormat format;
            ASSERT_EQ(FMOD_OK, bank.reader.DecodeFsb5SampleHeader((int)s, &format));
            EXPECT_EQ(15, format.format);
            EXPECT_EQ(sub.channels, format.channels);
            EXPECT_EQ(sub.frames, format.lengthpcm);
            const std::vector<int16_t> reference = Reference(sub.ogg);
            ASSERT_EQ((size_t)sub.frames * sub.channels, reference.size());
            // The packets decode to at least the stream's length (its last block runs past it).
            const std::vector<int16_t> decoded = Decode(bank.reader, (int)s, sub.channels, sub.frames + 4096);
            ASSERT_GE(decoded.size(), reference.size());
            size_t differ = 0;
            for (size_t i = 0; i < reference.size(); ++i)
                differ += decoded[i] != reference[i];
            EXPECT_EQ(0u, differ) << "of " << reference.size();
        }
    }
}

TEST(KitFsbVorbis, SeeksEqualDecodingFromTheStart)
{
    // Targets before, at and past the first second (the seek table's first entry is for targets
    // above the rate), in the middle of blocks, and a bank whose table has only one entry (targets
    // past it start from that entry).
    const unsigned targets[] = {0, 1, 255, 1000, 44100, 44101, 60000, 88201, 97531, 110000, 114000};
    for (const char* name : {"stereo_newer", "stereo_older", "short_table", "mono_newer"})
    {
        SCOPED_TRACE(name);
        const VorbisCase& c = Case(name);
        OpenVorbisBank bank(c);
        ASSERT_EQ(FMOD_OK, bank.result);
        const int ch = c.subs[0].channels;
        const std::vector<int16_t> whole = Decode(bank.reader, 0, ch, c.subs[0].frames);
        ASSERT_EQ((size_t)c.subs[0].frames * ch, whole.size());
        for (unsigned t : targets)
        {
            SCOPED_TRACE(t);
            const size_t frames = std::min<size_t>(3000, c.subs[0].frames - t);
            const std::vector<int16_t> after = Decode(bank.reader, 0, ch, frames, t);
            EXPECT_EQ(frames * ch, after.size());
            const auto differ = std::mismatch(after.begin(), after.end(), whole.begin() + (size_t)t * ch);
            EXPECT_EQ(after.end(), differ.first) << "first difference at frame " << (differ.first - after.begin()) / ch;
        }
    }
}

TEST(KitFsbVorbis, FailuresAnswerTheirCodesAndLeaveNoSetupBehind)
{
    const size_t before = FsbVorbisSetupCount();
    struct Row
    {
        const char* name;
        FMOD_RESULT open;
    } rows[] = {
        {"unknown_setup", FMOD_ERR_INTERNAL},  // not in the table and not inline
        {"floor0", FMOD_ERR_FILE_BAD},         // floor type 0
        {"lookup2", FMOD_ERR_FILE_BAD},        // codebook lookup type 2
        {"not_setup", FMOD_ERR_FORMAT},        // does not begin with 0x05 "vorbis"
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        OpenVorbisBank bank(Case(row.name));
        EXPECT_EQ(row.open, bank.result);
        EXPECT_EQ((int)row.open, Case(row.name).result);
        EXPECT_EQ(before, FsbVorbisSetupCount());
    }
    // A packet one byte above the largest is refused when it is read, after the samples before it.
    const VorbisCase& big = Case("packet_6145");
    OpenVorbisBank bank(big);
    ASSERT_EQ(FMOD_OK, bank.result);
    FMOD_RESULT failure = FMOD_OK;
    const std::vector<int16_t> got = Decode(bank.reader, 0, 1, big.subs[0].frames, 0, &failure);
    EXPECT_EQ(FMOD_ERR_INTERNAL, failure);
    EXPECT_EQ(-(int)failure, big.result);
    EXPECT_LT(got.size(), 3000u);
    const std::vector<int16_t> reference = Reference(big.subs[0].ogg);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin()));
}

TEST(KitFsbVorbis, SetupsAreSharedByReferenceCount)
{
    const uint32_t mono = Case("mono_newer").subs[0].id, stereo = Case("stereo_newer").subs[0].id;
    ASSERT_EQ(0, FsbVorbisSetupReferences(mono));
    {
        OpenVorbisBank one(Case("mono_newer"));
        ASSERT_EQ(FMOD_OK, one.result);
        EXPECT_EQ(1, FsbVorbisSetupReferences(mono));
        {
            // Two subsounds naming the same setup: one decoded copy, two more references.
            OpenVorbisBank two(Case("two_mono"));
            ASSERT_EQ(FMOD_OK, two.result);
            EXPECT_EQ(3, FsbVorbisSetupReferences(mono));
            // A decoder bound to a setup holds a reference of its own while it decodes.
            EXPECT_EQ(FMOD_OK, two.reader.SetFsb5Position(1, 0, FMOD_TIMEUNIT_PCM));
            EXPECT_EQ(4, FsbVorbisSetupReferences(mono));
        }
        EXPECT_EQ(1, FsbVorbisSetupReferences(mono));
    }
    EXPECT_EQ(0, FsbVorbisSetupReferences(mono));

    // An older-layout bank without inline setups registers nothing and decodes only while another
    // bank has registered the id.
    const VorbisCase& bare = Case("stereo_older_bare");
    OpenVorbisBank lone(bare);
    ASSERT_EQ(FMOD_OK, lone.result);
    EXPECT_EQ(0, FsbVorbisSetupReferences(stereo));
    EXPECT_EQ(FMOD_ERR_INTERNAL, lone.reader.SetFsb5Position(0, 0, FMOD_TIMEUNIT_PCM));
    {
        OpenVorbisBank owner(Case("stereo_newer"));
        ASSERT_EQ(FMOD_OK, owner.result);
        const std::vector<int16_t> decoded = Decode(lone.reader, 0, 2, bare.subs[0].frames);
        EXPECT_EQ(Reference(bare.subs[0].ogg), decoded);
    }
    // The bound decoder keeps the setup alive after its registering bank closed.
    EXPECT_EQ(1, FsbVorbisSetupReferences(stereo));
    CodecWaveFormat format;
    ASSERT_EQ(FMOD_OK, lone.reader.DecodeFsb5SampleHeader(0, &format));
    lone.reader.CloseFsb5();
    EXPECT_EQ(0, FsbVorbisSetupReferences(stereo));

    // The calls themselves: a second registration only counts, the second release frees, a release
    // of an id not registered answers 33.
    EXPECT_EQ(FMOD_OK, SetupFsbVorbisStream(1, 44100, mono, nullptr, 0));
    EXPECT_EQ(FMOD_OK, SetupFsbVorbisStream(1, 44100, mono, nullptr, 0));
    EXPECT_EQ(2, FsbVorbisSetupReferences(mono));
    EXPECT_EQ(FMOD_OK, ReleaseFsbVorbisSetup(mono));
    EXPECT_EQ(1, FsbVorbisSetupReferences(mono));
    EXPECT_EQ(FMOD_OK, ReleaseFsbVorbisSetup(mono));
    EXPECT_EQ(0, FsbVorbisSetupReferences(mono));
    EXPECT_EQ(FMOD_ERR_INTERNAL, ReleaseFsbVorbisSetup(mono));
    EXPECT_EQ(0u, FsbVorbisSetupCount());
}

TEST(KitFsbVorbis, TableRowsAreWholeOrPatchedSetupsNamedByTheirCrc)
{
    ASSERT_GT(kFsbVorbisSetupTableSize, 0u);
    size_t patched = 0;
    for (size_t r = 0; r < kFsbVorbisSetupTableSize; ++r)
    {
        const FsbVorbisSetupRow& row = kFsbVorbisSetupTable[r];
        SCOPED_TRACE(r);
        std::vector<uint8_t> packet;
        ASSERT_TRUE(BuildFsbVorbisSetupPacket(row.id, packet));
        EXPECT_EQ(row.size, packet.size());
        EXPECT_LE(row.size, kFsbVorbisMaxSetup);
        EXPECT_EQ(row.id, (uint32_t)crc32(0, packet.data(), (uInt)packet.size()));
        EXPECT_EQ(0, std::memcmp(packet.data(), "\x05vorbis", 7));
        EXPECT_TRUE(CheckFsbVorbisSetup(packet.data(), packet.size()));
        if (row.base)
        {
            ++patched;
            EXPECT_GE(row.patchLength, 1u);
            EXPECT_LE(row.patchLength, 33u);
            EXPECT_LE(row.patchOffset + row.patchLength, row.size);
        }
        for (size_t k = 0; k < r; ++k)
            EXPECT_NE(row.id, kFsbVorbisSetupTable[k].id);
    }
    EXPECT_GT(patched, 0u);
    std::vector<uint8_t> packet;
    EXPECT_FALSE(BuildFsbVorbisSetupPacket(0x12345678, packet));
    // The setup of stereo 42 kHz at quality 5 (a bank's 0x7FC2BBEF) is kept as a patch of one byte
    // at 4174 of another setup; the 2,182-byte setup 0x9F62E5DD is none that libvorbis makes.
    EXPECT_EQ(Case("table_7fc2bbef").subs[0].id, 0x7FC2BBEFu);
    ASSERT_TRUE(BuildFsbVorbisSetupPacket(0x7FC2BBEF, packet));
    EXPECT_EQ(packet.size(), 4225u);
    EXPECT_FALSE(BuildFsbVorbisSetupPacket(0x9F62E5DD, packet));
    // Cut-off setups fail the pre-scan.
    ASSERT_TRUE(BuildFsbVorbisSetupPacket(kFsbVorbisSetupTable[0].id, packet));
    for (size_t cut : {0, 7, 8, 100, 1000})
        EXPECT_FALSE(CheckFsbVorbisSetup(packet.data(), cut)) << cut;
}

TEST(KitFsbVorbis, KitLoadsAVorbisBankAsASoundOfItsSamples)
{
    const VorbisCase& c = Case("stereo_newer");
    System* system = KitTest::MakeWavSystem(KitTest::ScratchFolder() + "/vorbis.wav");
    ASSERT_NE(nullptr, system);
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.length = (unsigned)c.bank.size();
    Sound* bank = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(c.bank.data(), FMOD_OPENMEMORY | FMOD_SOFTWARE | FMOD_CREATECOMPRESSEDSAMPLE, &info, &bank));
    Sound* sub = nullptr;
    ASSERT_EQ(FMOD_OK, bank->getSubSound(0, &sub));
    unsigned length = 0;
    ASSERT_EQ(FMOD_OK, sub->getLength(&length, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(c.subs[0].frames, length);
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    ASSERT_EQ(FMOD_OK, sub->lock(0, length * 4, &p1, &p2, &l1, &l2));
    const std::vector<int16_t> reference = Reference(c.subs[0].ogg);
    ASSERT_EQ(reference.size() * 2, (size_t)l1);
    EXPECT_EQ(0, std::memcmp(p1, reference.data(), l1));
    sub->unlock(p1, p2, l1, l2);
    bank->release();
    system->release();
    EXPECT_EQ(0u, FsbVorbisSetupCount());
}
