// The journal's records and the hive's text form, each on its own: the scan over damaged buffers,
// the change set against the whole sequence it stands for, and the text size against the writer.
#include "Platform/Windows/RegistryHiveText.h"
#include "Platform/Windows/RegistryJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// A journal of a key's creation and `count` values v0, v1 ... each set to its number; `offsets`
// gets where each record starts.
Bytes JournalOfValues(int count, std::vector<size_t>& offsets)
{
    Bytes journal(kJournalMagic, kJournalMagic + kJournalHeaderSize);
    RecordedChange create;
    create.kind = RecordedChange::kCreateKey;
    create.path = PathOf({u"Software", u"Game"});
    offsets.push_back(journal.size());
    AppendChangeRecord(journal, create);
    for (int i = 0; i < count; i++)
    {
        offsets.push_back(journal.size());
        AppendChangeRecord(journal, SetDword(create.path, NameOf("v", i), static_cast<uint32_t>(i)));
    }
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

std::set<std::string> ValueNamesIn(const Bytes& journal, JournalScan& scan)
{
    std::set<std::string> names;
    scan = ScanJournal(journal, kJournalHeaderSize, 0, [&](const RecordedChange& c) {
        if (c.kind == RecordedChange::kSetValue)
            names.insert(Utf8FromWide(c.name.data(), c.name.size()).c_str());
    });
    return names;
}
} // namespace

TEST(RegistryJournal, ADamagedRecordIsSteppedOverAndOnlyATornTailEndsTheScan)
{
    std::vector<size_t> offsets;
    const Bytes whole = JournalOfValues(1000, offsets);
    // Record 500 sets v499.
    const size_t damaged = offsets[500];
    struct Case
    {
        const char* name;
        size_t offset; // of the flipped byte, from the record's start
        BYTE mask;
    };
    const Case cases[] = {
        {"a byte of the body", kRecordHeaderSize + 20, 0x01},
        {"the length, smaller", 4, 0x01},
        {"the length, past the journal's end", 6, 0x40},
        {"the magic", 0, 0x80},
        {"the checksum", 8, 0x10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes journal = whole;
        journal[damaged + c.offset] ^= c.mask;
        JournalScan scan;
        const std::set<std::string> names = ValueNamesIn(journal, scan);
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
    EXPECT_EQ(ValueNamesIn(torn, scan).size(), 999u);
    EXPECT_EQ(scan.skipped, 0);
    EXPECT_EQ(scan.end, offsets.back());

    // A damaged record with only a torn record after it: nothing whole follows, so both are the tail.
    Bytes tail(whole.begin(), whole.begin() + static_cast<long>(offsets.back() + 7));
    tail[offsets[999] + kRecordHeaderSize + 3] ^= 0x01;
    EXPECT_EQ(ValueNamesIn(tail, scan).size(), 998u);
    EXPECT_EQ(scan.end, offsets[999]);

    // Two damaged regions are two skips; the records between them are read.
    Bytes twice = whole;
    twice[offsets[100] + kRecordHeaderSize + 1] ^= 0x01;
    twice[offsets[700] + 4] ^= 0x02;
    EXPECT_EQ(ValueNamesIn(twice, scan).size(), 998u);
    EXPECT_EQ(scan.skipped, 2);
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
        Bytes journal(kJournalMagic, kJournalMagic + kJournalHeaderSize);
        set.AppendRecords(journal);
        RegKey fromRecords = start;
        const JournalScan scan = ScanJournal(journal, kJournalHeaderSize, 0, [&](const RecordedChange& c) { ApplyChange(fromRecords, c); });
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
