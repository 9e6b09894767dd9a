// The connected services' event envelopes, read back by Python's json module (an independent
// parser that keeps member order): member names, order, types and values.
#include "WebTestSupport.h"

#include "Web/Cloud/CloudEventEnvelope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <cmath>

namespace
{
// The Make functions used below return raw pointers; holding them in Owned releases each one under
// the kMemCloudService label, even when a failed ASSERT leaves the test early.
struct EnvelopeDeleter
{
    // A template, so one deleter serves every envelope type; T is the type Owned was declared
    // with.
    template<class T>
    void operator()(T* envelope) const
    {
        QORVA_DELETE(envelope, kMemCloudService);
    }
};
template<class T>
using Owned = std::unique_ptr<T, EnvelopeDeleter>;

// Python's view of a JSON text: each member as path=type:value, in document order.
std::string PythonView(const std::string& json)
{
    const std::string path = WebTestFolder() + "/envelope.json";
    WriteFileBytes(path, json);
    // The pairs hook turns each object into a list of pairs, so member order and repeated names
    // survive, which a dict would lose. walk takes every list for an object: {"a":{"b":1}} gives
    // "/a/b=int:1", an empty object gives nothing, and a JSON array does not fit this view.
    const std::string script =
        "import json,sys\n"
        "def walk(v, p, out):\n"
        "    if isinstance(v, list):\n"
        "        for k, x in v: walk(x, p + '/' + k, out)\n"
        "    else: out.append('%s=%s:%s' % (p, type(v).__name__, json.dumps(v)))\n"
        "out = []\n"
        "walk(json.load(open(sys.argv[1]), object_pairs_hook=lambda pairs: list(pairs)), '', out)\n"
        "print(' '.join(out), end='')\n";
    std::string output;
    // With -c, the path arrives as sys.argv[1]. A text Python cannot parse raises before the
    // print, so no member list comes back and the caller's comparison fails.
    RunProgram({QORVA_PYTHON3, "-c", script, path}, &output);
    return output;
}

std::string Serialized(CloudEventEnvelope& envelope, uint32_t version, const char* prefix)
{
    QorvaStr out;
    envelope.Serialize(out, version, prefix);
    // The text is copied into the returned std::string before out is destroyed.
    return out.c_str();
}
} // namespace

TEST(CloudEnvelope, ACustomEventInBothForms)
{
    // Version 0 gives the bare event; any other version tested here wraps it in an outer object
    // with its own type and a "msg" member.
    for (uint32_t version : {0u, 2u})
    {
        Owned<CustomEventEnvelope> event(MakeCustomEvent("level"));
        EXPECT_TRUE(event->AddInt("n", 3));
        EXPECT_FALSE(event->AddInt("n", 4));  // the first value stays, the size grows both times
        // Each call counts one byte of name and four of value, the refused one too: 2 * (1 + 4) =
        // 10.
        EXPECT_EQ(event->GetParamsSize(), 10u);
        EXPECT_TRUE(event->Inner().SetUInt64("ts", 1700000000123ull));
        EXPECT_EQ(event->GetDispatchFlags(), 0);
        const std::string inner = "/type=str:\"custom\" /name=str:\"level\" /ts=int:1700000000123 /custom_params/n=int:3";
        if (version == 0)
            EXPECT_EQ(PythonView(Serialized(*event, 0, "p")), inner);
        else
        {
            // One "custom_params" although the completion runs twice.
            std::string expected = "/type=str:\"p.custom.v2\" /msg/type=str:\"custom\" /msg/name=str:\"level\" /msg/ts=int:1700000000123 "
                                   "/msg/custom_params/n=int:3";
            EXPECT_EQ(PythonView(Serialized(*event, 2, "p")), expected);
        }
    }
    // A null prefix leaves no leading dot in the outer type, and an event without parameters has
    // no custom_params member at all.
    Owned<CustomEventEnvelope> plain(MakeCustomEvent("quiet"));
    EXPECT_EQ(PythonView(Serialized(*plain, 1, nullptr)), "/type=str:\"custom.v1\" /msg/type=str:\"custom\" /msg/name=str:\"quiet\"");
}

TEST(CloudEnvelope, ParameterKindsAndSizes)
{
    Owned<CustomEventEnvelope> event(MakeCustomEvent("kinds"));
    event->AddInt64("s", -5);
    // The cast wraps to 2^64 - 5 = 18446744073709551611. Python's integers are unbounded, so a
    // signed or rounded value would show up in the view.
    event->AddUInt64("u", uint64_t(-5));
    event->AddBool("b", true);
    event->AddDouble("d", 0.25);
    event->AddString("t", "text \"quoted\"");
    event->AddUInt("w", 4000000000u);
    // Not JSON numbers: refused, and the text stays whole.
    EXPECT_FALSE(event->AddDouble("nan", std::nan("")));
    EXPECT_FALSE(event->AddDouble("inf", -INFINITY));
    // The sum is 48. The string counts its 13 raw characters, not the escaping backslashes, and
    // the two refused doubles add nothing, unlike a repeated name.
    EXPECT_EQ(event->GetParamsSize(), (1 + 8) + (1 + 8) + (1 + 1) + (1 + 8) + (1 + 13) + (1 + 4u));
    EXPECT_EQ(PythonView(Serialized(*event, 0, nullptr)),
              "/type=str:\"custom\" /name=str:\"kinds\" /custom_params/s=int:-5 /custom_params/u=int:18446744073709551611 "
              "/custom_params/b=bool:true /custom_params/d=float:0.25 /custom_params/t=str:\"text \\\"quoted\\\"\" "
              "/custom_params/w=int:4000000000");
}

TEST(CloudEnvelope, TransactionsAndUserInformation)
{
    struct Case { const char* data; const char* signature; const char* receipt; };
    // The receipt holds only the parts that were given, and without either part the member is left
    // out.
    const Case cases[] = {
        {"", "", ""},
        {"", "sig", " /receipt/signature=str:\"sig\""},
        {"bytes", "sig", " /receipt/data=str:\"bytes\" /receipt/signature=str:\"sig\""},
        {"bytes", "", " /receipt/data=str:\"bytes\""},
    };
    for (const Case& c : cases)
    {
        Owned<CloudEventEnvelope> t(MakeTransaction("gem", 1.5, "EUR", c.data, c.signature, 77));
        EXPECT_EQ(t->GetDispatchFlags(), 1);
        EXPECT_EQ(PythonView(Serialized(*t, 0, nullptr)),
                  std::string("/type=str:\"transaction\" /productid=str:\"gem\" /amount=float:1.5 /currency=str:\"EUR\" /transactionid=int:77") +
                      c.receipt);
    }
    Owned<UserInfoEnvelope> info(MakeUserInfo());
    info->SetSex("F");
    EXPECT_EQ(info->GetDispatchFlags(), 2);
    // Only the field that was set is written; birth_year does not appear here, nor sex in the next
    // envelope.
    EXPECT_EQ(PythonView(Serialized(*info, 0, nullptr)), "/type=str:\"userInfo\" /sex=str:\"F\"");
    Owned<UserInfoEnvelope> year(MakeUserInfo());
    year->SetBirthYear(1990);
    EXPECT_EQ(PythonView(Serialized(*year, 3, "analytics")), "/type=str:\"analytics.userInfo.v3\" /msg/type=str:\"userInfo\" /msg/birth_year=int:1990");
}
