// The journal's records and the hive's text form, each on its own: the scan over damaged buffers (of
// the current format, and of the first one written here from its layout), values that hold whole
// records, the change set against the whole sequence it stands for, and the text size against the
// writer.
#include "Platform/Windows/RegistryHiveText.h"
#include "Platform/Windows/RegistryJournal.h"
#include "Platform/Windows/Tests/JournalBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string>

using namespace registry;

namespace
{
WStr W(const char16_t* text) { return WideFromPointer(text); }

KeyPath PathOf(std::initializer_list<const char16_t*> components)
{
    KeyPath path;
    for (const char16_t* c : components)
        path.push_back(W(c));
    return path;
}

RecordedChange SetDword(const KeyPath& path, const WStr& name, uint32_t value)
{
    RecordedChange c;
    c.kind = RecordedChange::kSetValue;
    c.path = path;
    c.name = name;
    c.type = REG_DWORD;
    c.data = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return c;
}

WStr NameOf(const char* prefix, int i)
{
    const std::string text = prefix + std::to_string(i);
    return WideFromUtf8(text.data(), text.size());
}

std::u16string U16(const WStr& s) { return std::u16string(s.begin(), s.end()); }

std::string PayloadOf(const RecordedChange& c)
{
    journalbytes::Path path;
    for (const WStr& component : c.path)
        path.push_back(U16(component));
    return journalbytes::ChangePayload(static_cast<int>(c.kind), path, U16(c.name), c.type, std::string(c.data.begin(), c.data.end()),
                                       static_cast<uint32_t>(c.baseDepth), c.tree);
}

// The first format as it is on disk, written from its layout (JournalBytes.h), not by the journal's code.
struct OldFormat
{
    static Bytes Header()
    {
        const std::string h = journalbytes::Writer{1}.Header();
        return Bytes(h.begin(), h.end());
    }
    static void Record(Bytes& out, const RecordedChange& c)
    {
        const std::string r = journalbytes::Writer{1}.Record(PayloadOf(c));
        out.insert(out.end(), r.begin(), r.end());
    }
};

// A journal of either format: the first one is written by OldFormat, the current one by the journal.
struct Journal
{
    JournalFormat format;
    Bytes bytes;

    explicit Journal(int version)
    {
        if (version == 1)
        {
            format.version = 1;
            bytes = OldFormat::Header();
        }
        else
        {
            format = NewJournalFormat();
            AppendJournalHeader(bytes, format);
        }
    }
    size_t Append(const RecordedChange& c)
    {
        const size_t at = bytes.size();
        if (format.version == 1)
            OldFormat::Record(bytes, c);
        else
            AppendChangeRecord(bytes, format, c);
        return at;
    }
    // Where a record's content byte lies (the content: the payload's length, its checksum and the
    // payload, 4 + 4 + length bytes): after the magic in the first format, escaped after the mark
    // in the current one.
    size_t ContentByte(size_t record, size_t index) const
    {
        if (format.version == 1)
            return record + 4 + index;
        size_t p = record + kRecordMarkSize;
        for (size_t i = 0; i < index; i++)
            p += bytes[p] == kEscape ? 2 : 1;
        return p;
    }
    uint32_t PayloadLength(size_t record) const
    {
        uint32_t length = 0;
        for (int i = 0; i < 4; i++)
            length |= static_cast<uint32_t>(bytes[ContentByte(record, static_cast<size_t>(i))]) << (8 * i);
        return length;
    }
};

RecordedChange CreateGameKey()
{
    RecordedChange create;
    create.kind = RecordedChange::kCreateKey;
    create.path = PathOf({u"Software", u"Game"});
    return create;
}

// A journal of a key's creation and `count` values v0, v1 ... each set to its number; `offsets`
// gets where each record starts.
Journal JournalOfValues(int version, int count, std::vector<size_t>& offsets)
{
    Journal journal(version);
    const RecordedChange create = CreateGameKey();
    offsets.push_back(journal.Append(create));
    for (int i = 0; i < count; i++)
        offsets.push_back(journal.Append(SetDword(create.path, NameOf("v", i), static_cast<uint32_t>(i))));
    return journal;
}

// The tree's text with keys and values in name order: a change set may leave them in another order.
void SortTree(RegKey& key)
{
    auto folded = [](const WStr& name) {
        WStr f;
        for (WCHAR c : name)
            f += FoldCase(c);
        return f;
    };
    std::sort(key.values.begin(), key.values.end(), [&](const RegValue& a, const RegValue& b) { return folded(a.name) < folded(b.name); });
    std::sort(key.subkeys.begin(), key.subkeys.end(), [&](const RegKey& a, const RegKey& b) { return folded(a.name) < folded(b.name); });
    for (RegKey& sub : key.subkeys)
        SortTree(sub);
}

std::string SortedText(RegKey tree)
{
    SortTree(tree);
    return StoreText("HKEY_CURRENT_USER", tree).c_str();
}

std::set<std::string> ValueNamesIn(const Bytes& journal, const JournalFormat& format, JournalScan& scan)
{
    std::set<std::string> names;
    scan = ScanJournal(journal, static_cast<size_t>(format.HeaderSize()), 0, format, [&](const RecordedChange& c) {
        if (c.kind == RecordedChange::kSetValue)
            names.insert(Utf8FromWide(c.name.data(), c.name.size()).c_str());
    });
    return names;
}

const char* FormatName(int version) { return version == 1 ? "the first format" : "the current format"; }
} // namespace

TEST(RegistryJournal, ADamagedRecordIsSteppedOverAndOnlyATornTailEndsTheScan)
{
    for (int version : {2, 1})
    {
        SCOPED_TRACE(FormatName(version));
        std::vector<size_t> offsets;
        const Journal written = JournalOfValues(version, 1000, offsets);
        const Bytes& whole = written.bytes;
        JournalFormat format = written.format;
        // Record 500 sets v499.
        const size_t damaged = offsets[500];
        struct Case
        {
            const char* name;
            int content; // the flipped byte's index in the record's content; -1: the magic's first byte
            BYTE mask;
        };
        const Case cases[] = {
            {"a byte of the body", 8 + 20, 0x01},
            {"the length, smaller", 0, 0x01},
            {"the length, past the journal's end", 2, 0x40},
            {"the magic", -1, 0x80},
            {"the checksum", 4, 0x10},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Bytes journal = whole;
            journal[c.content < 0 ? damaged : written.ContentByte(damaged, static_cast<size_t>(c.content))] ^= c.mask;
            JournalScan scan;
            const std::set<std::string> names = ValueNamesIn(journal, format, scan);
            EXPECT_EQ(names.size(), 999u);
            EXPECT_EQ(names.count("v499"), 0u);
            EXPECT_EQ(names.count("v498"), 1u);
            EXPECT_EQ(names.count("v500"), 1u);
            EXPECT_EQ(names.count("v999"), 1u);
            EXPECT_EQ(scan.skipped, 1);
            EXPECT_EQ(scan.end, journal.size()); // nothing whole is taken for a torn tail
        }

        // The last record cut short: everything before it is read, and the scan ends where it starts.
        Bytes torn(whole.begin(), whole.begin() + static_cast<long>(offsets.back() + 7));
        JournalScan scan;
        EXPECT_EQ(ValueNamesIn(torn, format, scan).size(), 999u);
        EXPECT_EQ(scan.skipped, 0);
        EXPECT_EQ(scan.end, offsets.back());

        // A damaged record with only a torn record after it: nothing whole follows, so both are the tail.
        Bytes tail(whole.begin(), whole.begin() + static_cast<long>(offsets.back() + 7));
        tail[written.ContentByte(offsets[999], 8 + 3)] ^= 0x01;
        EXPECT_EQ(ValueNamesIn(tail, format, scan).size(), 998u);
        EXPECT_EQ(scan.end, offsets[999]);

        // Two damaged regions are two skips; the records between them are read.
        Bytes twice = whole;
        twice[written.ContentByte(offsets[100], 8 + 1)] ^= 0x01;
        twice[written.ContentByte(offsets[700], 0)] ^= 0x02;
        EXPECT_EQ(ValueNamesIn(twice, format, scan).size(), 998u);
        EXPECT_EQ(scan.skipped, 2);

        // Two damaged records next to each other are two.
        Bytes adjacent = whole;
        adjacent[written.ContentByte(offsets[300], 8 + 5)] ^= 0x01;
        adjacent[written.ContentByte(offsets[301], 8 + 5)] ^= 0x01;
        EXPECT_EQ(ValueNamesIn(adjacent, format, scan).size(), 998u);
        EXPECT_EQ(scan.skipped, 2);

        // A salt of another journal checks no record of this one.
        if (version == 2)
        {
            JournalFormat other = NewJournalFormat();
            ASSERT_NE(other.salt, format.salt);
            EXPECT_EQ(ValueNamesIn(whole, other, scan).size(), 0u);
        }
    }
}

// The journal's writer against journals written byte by byte from the layout (JournalBytes.h):
// the same changes give the same bytes in the current format (a salt and values full of escape
// bytes), and both formats read back as those changes; a header with one damaged copy of its
// salt, or two damaged bytes of its magic, is still the same journal.
TEST(RegistryJournal, JournalsWrittenFromTheLayoutReadAsTheirChangesAndTheWriterMakesTheSameBytes)
{
    const KeyPath game = PathOf({u"Software", u"G\u00c1me"});
    std::vector<RecordedChange> changes = {CreateGameKey()};
    changes[0].path = game;
    changes.push_back(SetDword(game, W(u"\u00c1\u00c1"), 0xC1C1C1C1u));
    RecordedChange text = SetDword(game, W(u"text"), 0);
    text.type = REG_BINARY;
    text.data = {0xC1, 0xC3, 0xC1, 0x3C, 0xC1, 'x', 0xC1};
    changes.push_back(text);
    RecordedChange gone;
    gone.kind = RecordedChange::kDeleteValue;
    gone.path = game;
    gone.name = W(u"old");
    changes.push_back(gone);
    for (int version : {2, 1})
    {
        SCOPED_TRACE(FormatName(version));
        journalbytes::Writer writer{version, 0xC1C1C3C1C13CC1C1ull};
        std::string reference = writer.Header();
        for (const RecordedChange& c : changes)
            reference += writer.Record(PayloadOf(c));
        const Bytes bytes(reference.begin(), reference.end());
        JournalFormat format;
        ASSERT_TRUE(ReadJournalHeader(bytes, format));
        EXPECT_EQ(format.version, version);
        if (version == 2)
        {
            EXPECT_EQ(format.salt, writer.salt);
            Bytes written;
            AppendJournalHeader(written, format);
            for (const RecordedChange& c : changes)
                AppendChangeRecord(written, format, c);
            EXPECT_TRUE(written == bytes);
        }
        std::vector<std::string> read;
        const JournalScan scan = ScanJournal(bytes, static_cast<size_t>(format.HeaderSize()), 0, format, [&](const RecordedChange& c) {
            read.push_back(PayloadOf(c));
        });
        EXPECT_EQ(scan.end, bytes.size());
        EXPECT_EQ(scan.skipped, 0);
        ASSERT_EQ(read.size(), changes.size());
        for (size_t i = 0; i < changes.size(); i++)
            EXPECT_EQ(read[i], PayloadOf(changes[i])) << i;
    }

    journalbytes::Writer writer{2, 0x0102030405060708ull};
    const std::string header = writer.Header();
    struct Case
    {
        const char* name;
        std::vector<size_t> flipped;
        bool read;
    };
    const Case cases[] = {{"the first salt's copy", {9}, true},      {"the second salt's copy", {25}, true},
                          {"the first copy's checksum", {17}, true}, {"two bytes of the magic", {0, 5}, true},
                          {"both copies", {9, 21}, false},           {"three bytes of the magic", {0, 3, 6}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes damaged(header.begin(), header.end());
        for (size_t at : c.flipped)
            damaged[at] ^= 0x10;
        JournalFormat format;
        EXPECT_EQ(ReadJournalHeader(damaged, format), c.read);
        if (c.read)
            EXPECT_EQ(format.salt, writer.salt);
    }
}

// Values whose bytes hold whole records (as a player name or a chat line from the network may):
// records of the first format, of the current one with this journal's own salt, nested, several in
// a row; in a binary value, in a string (a preference's UTF-8 with its zero, and a UTF-16 string),
// at the start, in the middle and at the end of the data, and in the value's name. Each outer
// record is damaged in its length, its magic, its checksum and its body, in a journal of either
// format between 40 ordinary values: no inner record is ever read, the one damaged record is
// counted, and every whole record after it is kept.
TEST(RegistryJournal, AValueThatHoldsWholeRecordsIsNeverReadAsRecordsWhereverItsOwnRecordIsDamaged)
{
    const KeyPath game = PathOf({u"Software", u"Game"});
    auto innerSet = [&](int n, Bytes data) {
        RecordedChange c = SetDword(game, NameOf("inner ", n), 666);
        c.type = REG_BINARY;
        c.data = std::move(data);
        return c;
    };
    auto oldRecord = [&](const RecordedChange& c) {
        Bytes out;
        OldFormat::Record(out, c);
        return out;
    };
    struct Inner
    {
        const char* name;
        std::function<Bytes(const JournalFormat&)> bytes;
    };
    const Inner inners[] = {
        {"a record of the first format", [&](const JournalFormat&) { return oldRecord(SetDword(game, NameOf("inner ", 1), 666)); }},
        {"a record of the current format with the journal's salt",
         [&](const JournalFormat& f) {
             Bytes out;
             AppendChangeRecord(out, f.version == 2 ? f : NewJournalFormat(), SetDword(game, NameOf("inner ", 2), 666));
             return out;
         }},
        {"records nested in records",
         [&](const JournalFormat& f) {
             Bytes out = oldRecord(innerSet(3, oldRecord(innerSet(4, oldRecord(SetDword(game, NameOf("inner ", 5), 666))))));
             Bytes current;
             AppendChangeRecord(current, f.version == 2 ? f : NewJournalFormat(), SetDword(game, NameOf("inner ", 7), 666));
             AppendChangeRecord(out, f.version == 2 ? f : NewJournalFormat(), innerSet(6, current));
             return out;
         }},
        {"several records in a row",
         [&](const JournalFormat& f) {
             Bytes out = oldRecord(SetDword(game, NameOf("inner ", 8), 666));
             AppendChangeRecord(out, f.version == 2 ? f : NewJournalFormat(), SetDword(game, NameOf("inner ", 9), 666));
             const Bytes more = oldRecord(SetDword(game, NameOf("inner ", 10), 666));
             out.insert(out.end(), more.begin(), more.end());
             return out;
         }},
    };
    enum Container
    {
        kBinary,
        kPreferenceString,
        kWideString,
        kName
    };
    struct Place
    {
        const char* name;
        Container container;
        const char* before;
        const char* after;
    };
    const Place places[] = {
        {"a binary value, at its start", kBinary, "", " and more"},
        {"a binary value, in its middle", kBinary, "level 7 ", " and more"},
        {"a binary value, at its end", kBinary, "level 7 ", ""},
        {"a preference string, at its start", kPreferenceString, "", " says hello"},
        {"a preference string, in its middle", kPreferenceString, "player ", " says hello"},
        {"a preference string, at its end", kPreferenceString, "player ", ""},
        {"a UTF-16 string, at its start", kWideString, "", "ab"},
        {"a UTF-16 string, in its middle", kWideString, "ab", "cd"},
        {"a UTF-16 string, at its end", kWideString, "ab", ""},
        {"the value's name", kName, "n", "x"},
    };
    struct Damage
    {
        const char* name;
        int content; // the flipped byte's index in the outer record's content; -1: the magic's second byte; -2: the payload's last byte
        BYTE mask;
    };
    const Damage damages[] = {{"its length", 1, 0x04}, {"its magic", -1, 0x08}, {"its checksum", 5, 0x20}, {"its body", -2, 0x01}};

    for (int version : {2, 1})
        for (const Inner& inner : inners)
            for (const Place& place : places)
            {
                SCOPED_TRACE(std::string(FormatName(version)) + ", " + inner.name + " in " + place.name);
                std::vector<size_t> offsets;
                Journal journal = JournalOfValues(version, 0, offsets);
                for (int i = 0; i < 20; i++)
                    journal.Append(SetDword(game, NameOf("v", i), static_cast<uint32_t>(i)));
                Bytes held(place.before, place.before + std::strlen(place.before));
                const Bytes records = inner.bytes(journal.format);
                held.insert(held.end(), records.begin(), records.end());
                held.insert(held.end(), place.after, place.after + std::strlen(place.after));
                RecordedChange outer = SetDword(game, W(u"save slot"), 0);
                outer.type = REG_BINARY;
                outer.data = held;
                if (place.container == kPreferenceString)
                    outer.data.push_back(0);
                else if (place.container == kWideString)
                {
                    outer.type = REG_SZ;
                    if (outer.data.size() % 2 != 0)
                        outer.data.push_back(' ');
                    outer.data.insert(outer.data.end(), {0, 0});
                }
                else if (place.container == kName)
                {
                    if (held.size() % 2 != 0)
                        held.push_back(' ');
                    outer.name.clear();
                    for (size_t i = 0; i < held.size(); i += 2)
                        outer.name.push_back(static_cast<WCHAR>(held[i] | (held[i + 1] << 8)));
                    outer.data = {1, 2, 3, 4};
                }
                const size_t outerAt = journal.Append(outer);
                for (int i = 20; i < 40; i++)
                    journal.Append(SetDword(game, NameOf("v", i), static_cast<uint32_t>(i)));

                // Whole, the value reads back as it was stored, and nothing inside it is a record.
                int ordinary = 0, inside = 0;
                bool outerRead = false;
                JournalScan scan = ScanJournal(journal.bytes, static_cast<size_t>(journal.format.HeaderSize()), 0, journal.format,
                                               [&](const RecordedChange& c) {
                                                   if (c.kind != RecordedChange::kSetValue)
                                                       return;
                                                   const std::string name = Utf8FromWide(c.name.data(), c.name.size()).c_str();
                                                   if (name.rfind("inner ", 0) == 0)
                                                       inside++;
                                                   else if (name.size() >= 2 && name[0] == 'v' && std::isdigit(static_cast<unsigned char>(name[1])))
                                                       ordinary++;
                                                   else
                                                       outerRead = NamesEqual(c.name, outer.name) && c.data == outer.data;
                                               });
                EXPECT_EQ(inside, 0);
                EXPECT_TRUE(outerRead);
                EXPECT_EQ(ordinary, 40);
                EXPECT_EQ(scan.skipped, 0);
                EXPECT_EQ(scan.end, journal.bytes.size());

                for (const Damage& damage : damages)
                {
                    SCOPED_TRACE(std::string("damaged in ") + damage.name);
                    Bytes damaged = journal.bytes;
                    size_t at;
                    if (damage.content == -1)
                        at = outerAt + 1;
                    else if (damage.content == -2)
                        at = journal.ContentByte(outerAt, 8 + journal.PayloadLength(outerAt) - 1);
                    else
                        at = journal.ContentByte(outerAt, static_cast<size_t>(damage.content));
                    damaged[at] ^= damage.mask;
                    ordinary = inside = 0;
                    outerRead = false;
                    std::set<std::string> others;
                    scan = ScanJournal(damaged, static_cast<size_t>(journal.format.HeaderSize()), 0, journal.format,
                                       [&](const RecordedChange& c) {
                                           if (c.kind != RecordedChange::kSetValue)
                                               return;
                                           const std::string name = Utf8FromWide(c.name.data(), c.name.size()).c_str();
                                           if (name.rfind("inner ", 0) == 0)
                                               inside++;
                                           else if (name.size() >= 2 && name[0] == 'v' && std::isdigit(static_cast<unsigned char>(name[1])))
                                               ordinary++;
                                           else
                                               outerRead = true;
                                       });
                    EXPECT_EQ(inside, 0);
                    EXPECT_FALSE(outerRead);
                    EXPECT_EQ(ordinary, 40);
                    EXPECT_EQ(scan.skipped, 1);
                    EXPECT_EQ(scan.end, damaged.size());
                }
            }
}

// The change set stands for the whole sequence: replayed over the tree the sequence started from it
// gives the same tree, while holding one entry per value and key changed.
TEST(RegistryJournal, AChangeSetReplaysLikeTheWholeSequenceWithOneEntryPerValue)
{
    for (int startWithKeys = 0; startWithKeys < 2; startWithKeys++)
    {
        SCOPED_TRACE(startWithKeys ? "over a tree that has keys" : "over an empty tree");
        RegKey start;
        if (startWithKeys)
        {
            KeyPath path = PathOf({u"Software", u"k1", u"deep"});
            bool created;
            CreateKeyPath(start, path, created);
            SetValue(*FindKey(start, PathOf({u"Software", u"k1"})), W(u"kept"), REG_SZ, reinterpret_cast<const BYTE*>(u"x"), 4);
        }
        RegKey whole = start;
        ChangeSet set;
        uint32_t seed = 12345;
        auto next = [&](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        int applied = 0;
        for (int i = 0; i < 20000; i++)
        {
            RecordedChange c;
            const uint32_t kind = next(100);
            const WStr keyName = NameOf("k", static_cast<int>(next(4)));
            c.path = PathOf({u"Software"});
            c.path.push_back(next(2) ? keyName : W(next(2) ? u"K1" : u"k2")); // names differ in case only
            if (next(3) == 0)
                c.path.push_back(W(u"deep"));
            c.name = NameOf("value ", static_cast<int>(next(6)));
            if (kind < 10)
            {
                c.kind = RecordedChange::kCreateKey;
                c.baseDepth = next(2);
            }
            else if (kind < 80)
                c = SetDword(c.path, c.name, static_cast<uint32_t>(i));
            else if (kind < 95)
                c.kind = RecordedChange::kDeleteValue;
            else
            {
                c.kind = RecordedChange::kDeleteKey;
                c.tree = next(4) != 0;
            }
            if (ApplyChange(whole, c).changed) // only changes that changed are kept, as the registry keeps them
            {
                set.Add(c);
                applied++;
            }
        }
        ASSERT_GT(applied, 5000);
        RegKey replayed = start;
        set.ForEach([&](const RecordedChange& c) { ApplyChange(replayed, c); });
        EXPECT_EQ(SortedText(replayed), SortedText(whole));
        // 3 key names (k1 and K1 are one) with a "deep" below each, 6 values in each: at most 36 values,
        // 6 key creations and deletions.
        EXPECT_LE(set.Size(), 36u + 12u + 12u);

        // Its records read back as the same sequence.
        const JournalFormat format = NewJournalFormat();
        Bytes journal;
        AppendJournalHeader(journal, format);
        set.AppendRecords(journal, format);
        RegKey fromRecords = start;
        const JournalScan scan =
            ScanJournal(journal, kJournalHeaderSize, 0, format, [&](const RecordedChange& c) { ApplyChange(fromRecords, c); });
        EXPECT_EQ(scan.end, journal.size());
        EXPECT_EQ(SortedText(fromRecords), SortedText(whole));
    }
}

// The size the registry keeps against the store text the writer makes, through values of every
// form the writer knows and through changes of every kind.
TEST(RegistryHiveText, TheKeptSizeIsTheSizeOfTheTextTheWriterMakes)
{
    RegKey root;
    int64_t size = StoreTextSize("HKEY_CURRENT_USER", root);
    EXPECT_EQ(size, static_cast<int64_t>(StoreText("HKEY_CURRENT_USER", root).size()));
    auto check = [&](const RecordedChange& c) {
        ApplyCountedChange("HKEY_CURRENT_USER", root, c, size);
        EXPECT_EQ(size, static_cast<int64_t>(StoreText("HKEY_CURRENT_USER", root).size()));
        EXPECT_EQ(size, StoreTextSize("HKEY_CURRENT_USER", root));
    };
    RecordedChange create;
    create.kind = RecordedChange::kCreateKey;
    create.path = PathOf({u"Software", u"Gämé \u4e2d", u"Slots"});
    check(create);
    const KeyPath game = PathOf({u"Software", u"Gämé \u4e2d"});
    auto set = [&](const char16_t* name, DWORD type, Bytes data) {
        RecordedChange c;
        c.kind = RecordedChange::kSetValue;
        c.path = game;
        c.name = W(name);
        c.type = type;
        c.data = std::move(data);
        check(c);
    };
    auto units = [](const char16_t* text, size_t count) {
        Bytes b;
        for (size_t i = 0; i < count; i++)
        {
            b.push_back(static_cast<BYTE>(text[i] & 0xFF));
            b.push_back(static_cast<BYTE>(text[i] >> 8));
        }
        return b;
    };
    const char16_t plain[] = u"quote \" backslash \\ tab \t del \x7f é \u4e2d \U0001F600 lone \xD800 end";
    set(u"string", REG_SZ, units(plain, sizeof(plain) / 2));
    set(u"", REG_SZ, units(u"default", 8));
    set(u"no terminator", REG_SZ, units(u"abc", 3));
    set(u"dword", REG_DWORD, {1, 2, 3, 4});
    set(u"short dword", REG_DWORD, {1, 2});
    set(u"binary", REG_BINARY, Bytes(1000, 0xAB));
    set(u"empty binary", REG_BINARY, Bytes());
    set(u"expand", REG_EXPAND_SZ, units(u"%PATH%", 7));
    set(u"qword", REG_QWORD, Bytes(8, 7));
    set(u"type 0x12345", 0x12345, Bytes(3, 1));
    set(u"name \"quoted\" \\ \x01", REG_DWORD, {0, 0, 0, 0});
    set(u"STRING", REG_BINARY, Bytes(10, 0)); // the same value under its first spelling
    RecordedChange remove;
    remove.kind = RecordedChange::kDeleteValue;
    remove.path = game;
    remove.name = W(u"binary");
    check(remove);
    RecordedChange again = create; // an existing key adds nothing
    check(again);
    RecordedChange drop;
    drop.kind = RecordedChange::kDeleteKey;
    drop.path = game;
    drop.tree = true;
    check(drop);
    EXPECT_EQ(StoreText("HKEY_CURRENT_USER", root), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n\n"
                                                    "[HKEY_CURRENT_USER\\Software]\n");
}
