// Name lookup over answers from an independent DNS encoder (Tests/Data/dns_answers.py) served by a
// stand-in resolver, and the local address list.
#include "Networking/NetworkUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Each pair of digits becomes a byte, so "0a01" gives 10 and 1; an odd last digit is ignored.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Runs the encoder on the first call and keeps its cases for the rest of the process. If the pipe
// cannot be opened the map stays empty, and a later at() throws for the missing name.
const std::map<std::string, std::vector<uint8_t>>& Answers()
{
    static const std::map<std::string, std::vector<uint8_t>> answers = [] {
        std::map<std::string, std::vector<uint8_t>> result;
        const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_NETWORKING_TEST_DATA + "/dns_answers.py";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return result;
        char name[64];
        // The widths in the fscanf format must stay one below these array sizes, to leave room for
        // the terminating zero. 4095 digits hold at most 2047 whole bytes; the rest of a longer
        // answer would be taken for the next name.
        char hex[4096];
        while (fscanf(pipe, "%63s %4095s", name, hex) == 2)
            result[name] = FromHex(hex);
        pclose(pipe);
        return result;
    }();
    return answers;
}

// The stand-in resolver: each name answers with one case of the encoder; "hopN.test" is an alias
// of "hop(N-1).test" and "hop0.test" an address, built here from the alias case's layout.
std::map<std::string, std::vector<uint8_t>> gZone;
// The names in the order they were asked, which lets a test check the path of a lookup and not
// just its result.
std::vector<std::string> gAsked;

// Gives a negative result for a name outside the zone, otherwise the number of bytes copied. An
// answer larger than the buffer is cut to the capacity, and the cut size is what is returned. The
// search is case-sensitive.
int ZoneQuery(const char* name, uint8_t* answer, size_t capacity)
{
    gAsked.push_back(name);
    const auto it = gZone.find(name);
    if (it == gZone.end())
        return -3;
    const size_t size = it->second.size() < capacity ? it->second.size() : capacity;
    std::memcpy(answer, it->second.data(), size);
    return int(size);
}

struct ZoneScope
{
    ZoneScope()
    {
        gZone.clear();
        gAsked.clear();
        SetDnsQueryFunc(ZoneQuery);
    }
    ~ZoneScope() { SetDnsQueryFunc(nullptr); }
};

// An alias answer naming target (the question's name is left out: the parser reads the first record).
std::vector<uint8_t> AliasTo(const std::string& target)
{
    // The twelve-byte DNS header: an ID, the flags, then four counts of two bytes each, with no
    // question and one answer.
    std::vector<uint8_t> out = {0x12, 0x34, 0x81, 0x80, 0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<uint8_t> rdata;
    size_t start = 0;
    // Writes each label behind its length. "host.test" gives 4 "host", then 4 "test"; start is
    // then 10, past the size of 9, and the loop ends. The zero added afterwards closes the name,
    // making 11 bytes.
    while (start <= target.size())
    {
        size_t dot = target.find('.', start);
        if (dot == std::string::npos)
            dot = target.size();
        rdata.push_back(uint8_t(dot - start));
        rdata.insert(rdata.end(), target.begin() + long(start), target.begin() + long(dot));
        start = dot + 1;
    }
    rdata.push_back(0);
    // The record ahead of its data: an empty owner name, type 5 (CNAME), class 1 (IN), a lifetime
    // of 60 seconds and the data length, high byte first. For "host.test" the length bytes are 0
    // and 11.
    const uint8_t fixed[] = {0, 0, 5, 0, 1, 0, 0, 0, 60, uint8_t(rdata.size() >> 8), uint8_t(rdata.size())};
    out.insert(out.end(), fixed, fixed + sizeof(fixed));
    out.insert(out.end(), rdata.begin(), rdata.end());
    return out;
}
}

TEST(NetworkUtility, AnswersAreParsedWithEveryOffsetChecked)
{
    ASSERT_EQ(Answers().size(), 8u) << "the Python encoder's cases";
    uint32_t address = 0;
    QorvaStr alias;
    const auto& a = Answers().at("a_host");
    ASSERT_EQ(ParseDnsAnswer(a.data(), a.size(), address, alias), kDnsAnswerAddress);
    char text[INET_ADDRSTRLEN];
    in_addr in;
    // The address goes in without conversion, so the parser has to deliver it in network byte
    // order.
    in.s_addr = address;
    inet_ntop(AF_INET, &in, text, sizeof(text));
    EXPECT_STREQ(text, "10.1.2.3");
    const auto& cname = Answers().at("cname_alias");
    ASSERT_EQ(ParseDnsAnswer(cname.data(), cname.size(), address, alias), kDnsAnswerAlias);
    EXPECT_EQ(std::string(alias.c_str()), "host.test");
    const auto& compressed = Answers().at("cname_compressed");
    ASSERT_EQ(ParseDnsAnswer(compressed.data(), compressed.size(), address, alias), kDnsAnswerAlias);
    EXPECT_EQ(std::string(alias.c_str()), "host.test");
    for (const char* bad : {"a_bad_length", "no_answer", "count_lies", "pointer_loop", "truncated"})
    {
        const auto& message = Answers().at(bad);
        EXPECT_EQ(ParseDnsAnswer(message.data(), message.size(), address, alias), kDnsAnswerInvalid) << bad;
        // Every shorter prefix of a broken message is tried too, from zero bytes up. The check is
        // looser here: a prefix may give another result, but never an address.
        for (size_t cut = 0; cut < message.size(); ++cut)
            EXPECT_NE(ParseDnsAnswer(message.data(), cut, address, alias), kDnsAnswerAddress) << bad << " cut at " << cut;
    }
    EXPECT_EQ(ParseDnsAnswer(nullptr, 0, address, alias), kDnsAnswerInvalid);
}

TEST(NetworkUtility, LookupFollowsAliasesAtMostSixteenHops)
{
    ZoneScope scope;
    gZone["host.test"] = Answers().at("a_host");
    gZone["alias.test"] = Answers().at("cname_alias");
    QorvaStr result;
    ASSERT_TRUE(DNSLookup("alias.test", result));
    EXPECT_EQ(std::string(result.c_str()), "10.1.2.3");
    EXPECT_EQ(gAsked, (std::vector<std::string>{"alias.test", "host.test"}));

    // hop16 → ... → hop0 → host.test: 17 aliases followed fail; hop15 (16 hops) resolves.
    gZone["hop0.test"] = AliasTo("host.test");
    // Starting at hop15, the names hop15 down to hop0 give 16 aliases, and host.test is then the
    // 17th query. Starting at hop16 adds one alias and goes over the limit.
    for (int i = 1; i <= 16; ++i)
        gZone["hop" + std::to_string(i) + ".test"] = AliasTo("hop" + std::to_string(i - 1) + ".test");
    result.clear();
    EXPECT_TRUE(DNSLookup("hop15.test", result));
    EXPECT_EQ(std::string(result.c_str()), "10.1.2.3");
    // Cleared so that the empty check below shows the failed lookup wrote nothing, instead of
    // finding the address from hop15.
    result.clear();
    EXPECT_FALSE(DNSLookup("hop16.test", result));
    EXPECT_TRUE(result.empty());

    // A loop fails without going round.
    gZone["a.loop"] = AliasTo("b.loop");
    // The capitals test that names are compared without regard to case. A comparison by exact
    // bytes would take A.LOOP for a new name and ask a third time; the lookup would still fail, so
    // only the count of two reveals it.
    gZone["b.loop"] = AliasTo("A.LOOP");
    gAsked.clear();
    EXPECT_FALSE(DNSLookup("a.loop", result));
    EXPECT_EQ(gAsked.size(), 2u);
    // An unknown name fails.
    EXPECT_FALSE(DNSLookup("nowhere.test", result));
}

TEST(NetworkUtility, LocalAddressListLeavesOutTheLoopbackAndKeepsTen)
{
    std::vector<std::string> names = {"127.0.0.1"};
    for (int i = 1; i <= 6; ++i)
        names.push_back("10.0.0." + std::to_string(i));
    for (int i = 1; i <= 5; ++i)
        names.push_back("192.168.7." + std::to_string(i));
    // The pointers are taken once the list is complete, because a later push_back could move the
    // strings and leave them dangling.
    std::vector<const char*> pointers;
    for (const auto& n : names)
        pointers.push_back(n.c_str());
    char out[kMaxLocalIPs][kLocalIPLength];
    // Twelve names go in and the loopback is dropped. The six 10.0.0.x addresses fill the first
    // places and four of the five 192.168.7.x the rest, so the last one kept ends in 4.
    EXPECT_EQ(SelectLocalIPs(pointers.data(), int(pointers.size()), out), 10) << "eleven addresses give ten";
    EXPECT_STREQ(out[0], "10.0.0.1");
    EXPECT_STREQ(out[9], "192.168.7.4");
    const char* only[] = {"127.0.0.1"};
    EXPECT_EQ(SelectLocalIPs(only, 1, out), 0);
    EXPECT_EQ(out[0][0], 0);

    // The machine's own list: dotted IPv4 texts, never the loopback.
    const int count = GetLocalIPs(out);
    // The count bounds the index into the array below, so a value out of range ends the test.
    ASSERT_GE(count, 0);
    ASSERT_LE(count, kMaxLocalIPs);
    for (int i = 0; i < count; ++i)
    {
        in_addr parsed;
        EXPECT_EQ(inet_pton(AF_INET, out[i], &parsed), 1) << out[i];
        EXPECT_STRNE(out[i], "127.0.0.1");
    }
    in_addr parsed;
    EXPECT_EQ(inet_pton(AF_INET, GetLocalIP().c_str(), &parsed), 1);
}

TEST(NetworkUtility, ResolveFillsOnlyAnAddressWithoutOne)
{
    ZoneScope scope;
    gZone["host.test"] = Answers().at("a_host");
    // An address of zero counts as not yet resolved; the port is given separately and must
    // survive.
    SystemAddress empty(0, 50005);
    ResolveAddress(empty, "host.test", "no such host");
    EXPECT_EQ(std::string(empty.ToString().c_str()), "10.1.2.3:50005") << "the port stays";
    SystemAddress set(htonl(0x01020304), 7);
    ResolveAddress(set, "host.test", "no such host");
    EXPECT_EQ(std::string(set.ToString().c_str()), "1.2.3.4:7") << "an address with one is left alone";
    // The DNS has no answer: the system's own resolution (the hosts file) finds "localhost".
    SystemAddress local(0, 10746);
    ResolveAddress(local, "localhost", "no such host");
    EXPECT_EQ(std::string(local.ToString().c_str()), "127.0.0.1:10746");
    // Static because the listener below captures nothing and could not reach a local vector. It is
    // cleared since it outlives one run of the test.
    static std::vector<std::string> errors;
    errors.clear();
    SetLogMessageListener([](const QorvaStr& message, const QorvaStr&, int, bool) { errors.emplace_back(message.c_str()); });
    SystemAddress unknown(0, 23466);
    ResolveAddress(unknown, "nowhere.invalid", "Cannot resolve the test host");
    SetLogMessageListener(nullptr);
    EXPECT_EQ(unknown.binaryAddress, 0u);
    // Counts only the text passed in, exactly once, so other messages logged on the way do not
    // disturb the check.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Cannot resolve the test host"), 1);
}

TEST(NetworkUtility, APublicAddressIsOneOutsideThePrivateRanges)
{
    struct Case
    {
        std::vector<const char*> addresses;
        bool expected;
    };
    const Case cases[] = {
        {{}, false},
        {{"192.168.1.10", "10.0.0.5"}, false},
        {{"192.168.1.10", "85.1.2.3"}, true},
        {{"10.0.0.1", "10.255.255.254", "169.254.0.1", "169.254.255.254", "172.16.0.1", "172.31.255.254", "192.168.0.1",
          "192.168.255.254", "127.0.0.1"},
         false},
        // The ranges' ends and their neighbours outside.
        {{"10.0.0.0"}, true},
        {{"10.255.255.255"}, true},
        {{"172.15.255.255"}, true},
        {{"172.32.0.1"}, true},
        {{"169.254.255.255"}, true},
        {{"192.169.0.1"}, true},
        {{"127.0.0.2"}, true},
        {{"not an address"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasPublicAddress(c.addresses.data(), int(c.addresses.size())), c.expected)
            << (c.addresses.empty() ? "(none)" : c.addresses[0]);
    // This machine's own answer agrees with the test over its own list.
    char local[kMaxLocalIPs][kLocalIPLength];
    const int count = GetLocalIPs(local);
    // Only the first count entries are filled, and the same count is passed on, so the unset ones
    // are not read.
    const char* pointers[kMaxLocalIPs];
    for (int i = 0; i < count; ++i)
        pointers[i] = local[i];
    // The result depends on the machine, so the test asks for agreement between the two functions
    // and not for a fixed value.
    EXPECT_EQ(HavePublicAddress(), HasPublicAddress(pointers, count));
}
