// Reference resolution against the worked examples of RFC 3986 (section 5.4: the normal and the
// abnormal ones, base "http://a/b/c/d;p?q"), as published there.
#include "Web/WebUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Example
{
    const char* reference;
    const char* target;
};

TEST(WebUrl, ResolvesTheWorkedExamplesOfTheUrlStandard)
{
    const std::string base = "http://a/b/c/d;p?q";
    const Example examples[] = {
        // Normal examples.
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
        {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"}, {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"}, {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"},
    };
    for (const Example& e : examples)
        EXPECT_EQ(ResolveUrlReference(base, e.reference), e.target) << "reference \"" << e.reference << "\"";
}

TEST(WebUrl, RedirectFormsAgainstARequestWithPortQueryAndFragment)
{
    const Example examples[] = {
        // A host without a path: a relative path starts at its root.
        {"x", "http://127.0.0.1:8080/x"},
        {"?only", "http://127.0.0.1:8080?only"},
        // Absolute targets stand alone, their dot segments removed.
        {"https://other:443/a/./b/../c?k=v", "https://other:443/a/c?k=v"},
        {"//other:81/p", "http://other:81/p"},
    };
    for (const Example& e : examples)
        EXPECT_EQ(ResolveUrlReference("http://127.0.0.1:8080", e.reference), e.target) << e.reference;
    // The request's own fragment never carries over; its query only to an empty or fragment reference.
    const std::string base = "http://h/dir/page?x=1#top";
    EXPECT_EQ(ResolveUrlReference(base, "/echo/rel"), "http://h/echo/rel");
    EXPECT_EQ(ResolveUrlReference(base, "next"), "http://h/dir/next");
    EXPECT_EQ(ResolveUrlReference(base, "../up?y=2"), "http://h/up?y=2");
    EXPECT_EQ(ResolveUrlReference(base, "?y=2"), "http://h/dir/page?y=2");
    EXPECT_EQ(ResolveUrlReference(base, "#end"), "http://h/dir/page?x=1#end");
}

TEST(WebUrl, ALongReferenceOfDotSegmentsResolvesLikeItsShortForm)
{
    // 50,000 segments down and as many back up, then one more than there are: the root's child.
    std::string reference;
    for (int i = 0; i < 50000; ++i)
        reference += "s" + std::to_string(i % 10) + "/";
    for (int i = 0; i < 50003; ++i)
        reference += i % 2 == 0 ? "../" : "./../";
    reference += "g?q=1";
    EXPECT_EQ(ResolveUrlReference("http://a/b/c/d;p?q", reference), "http://a/g?q=1");
    EXPECT_EQ(ResolveUrlReference("http://a/b/c/d;p?q", "/" + std::string(100000, 'x') + "/./y"), "http://a/" + std::string(100000, 'x') + "/y");
}
}  // namespace
