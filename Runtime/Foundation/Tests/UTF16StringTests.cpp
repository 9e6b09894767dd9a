/*
 * Checks how UTF16String converts, copies and borrows text, and when it owns its buffer. A fake
 * set of managed string functions stands behind the borrowing test: ManagedAccessScope installs
 * it, BorrowManagedString and ToManagedString work through it, and the scope's end removes it.
 * Borrowed characters stay with their MonoString, which therefore has to outlive the holder's use
 * of them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Foundation/Strings/UTF16String.h"

// A stand-in for the managed runtime's strings: the holder only needs their length, characters
// and creation from UTF-16.
struct MonoString
{
    std::vector<uint16_t> units;
};

namespace
{
// Owns the strings made by the create function. Holding them by unique_ptr keeps returned pointers
// valid when the vector grows, until ManagedAccessScope clears it.
std::vector<std::unique_ptr<MonoString>> gCreated;

// The entries are positional: create, length, characters. Create reads up to the first zero unit,
// so its input must be non-null and terminated.
const ManagedStringAccess kFakeAccess = {
    [](const uint16_t* text) {
        auto s = std::make_unique<MonoString>();
        for (; *text; ++text)
            s->units.push_back(*text);
        gCreated.push_back(std::move(s));
        return gCreated.back().get();
    },
    [](MonoString* s) { return static_cast<int32_t>(s->units.size()); },
    [](MonoString* s) { return static_cast<const uint16_t*>(s->units.data()); },
};

std::vector<uint16_t> Units(const UTF16String& s)
{
    return std::vector<uint16_t>(s.GetText(), s.GetText() + s.GetLength());
}

struct ManagedAccessScope
{
    ManagedAccessScope() { SetManagedStringAccess(&kFakeAccess); }
    ~ManagedAccessScope()
    {
        SetManagedStringAccess(nullptr);
        gCreated.clear();
    }
};
} // namespace

TEST(UTF16String, ConvertsFromUTF8)
{
    struct Case
    {
        const char* utf8;
        std::vector<uint16_t> units;
        bool owns;
    } const cases[] = {
        {"", {}, false},
        {"abc", {'a', 'b', 'c'}, true},
        {"\xE2\x82\xAC", {0x20AC}, true},
        {"a\xF0\x9F\x98\x80", {'a', 0xFFFD}, true},
        {"\xC0\x80", {}, false}, // ill-formed: empty
    };
    for (const Case& c : cases)
    {
        const UTF16String s(c.utf8);
        EXPECT_EQ(Units(s), c.units) << c.utf8;
        EXPECT_EQ(s.GetLength(), c.units.size());
        EXPECT_EQ(s.OwnsBuffer(), c.owns) << c.utf8;
        if (c.units.empty())
        {
            EXPECT_EQ(s.GetText(), nullptr);
        }
    }
}

TEST(UTF16String, CopiesOwnTheirUnits)
{
    UTF16String a("hello");
    UTF16String b(a);
    EXPECT_TRUE(b.OwnsBuffer());
    EXPECT_NE(a.GetText(), b.GetText());
    EXPECT_EQ(Units(a), Units(b));

    const uint16_t more[] = {'x', 'y'};
    b.Assign(more, 2);
    EXPECT_EQ(Units(b), (std::vector<uint16_t>{'x', 'y'}));
    // The source lies inside the buffer being replaced, so Assign must not lose the old units
    // before copying them: {x, y} from offset 1 gives {y}.
    b.Assign(b.GetText() + 1, 1); // from its own units
    EXPECT_EQ(Units(b), (std::vector<uint16_t>{'y'}));
    b = UTF16String();
    EXPECT_EQ(b.GetLength(), 0u);
    EXPECT_FALSE(b.OwnsBuffer());
    a = a;
    EXPECT_EQ(a.GetLength(), 5u);
}

TEST(UTF16String, BorrowsManagedCharactersAndMakesManagedStrings)
{
    ManagedAccessScope scope;
    MonoString managed{{'m', 0xE9}};
    {
        UTF16String s("owned text");
        s.BorrowManagedString(&managed);
        EXPECT_FALSE(s.OwnsBuffer());
        EXPECT_EQ(s.GetText(), managed.units.data()); // no copy
        EXPECT_EQ(s.GetLength(), 2u);

        // managed.units has no terminating zero, yet the create function reads until one. The
        // equal result below therefore depends on ToManagedString passing terminated text.
        MonoString* back = s.ToManagedString();
        ASSERT_NE(back, nullptr);
        EXPECT_NE(back, &managed);
        EXPECT_EQ(back->units, managed.units);
    } // destroying the borrowing holder leaves the managed characters alone
    EXPECT_EQ(managed.units, (std::vector<uint16_t>{'m', 0xE9}));

    MonoString emptyManaged;
    UTF16String s("x");
    s.BorrowManagedString(&emptyManaged);
    EXPECT_EQ(s.GetLength(), 0u);
    s.BorrowManagedString(nullptr);
    EXPECT_EQ(s.GetLength(), 0u);
    // An empty holder yields null, not an empty managed string, so callers have to expect null.
    EXPECT_EQ(UTF16String("").ToManagedString(), nullptr);
}
