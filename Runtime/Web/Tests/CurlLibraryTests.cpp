// The transfers reach libcurl through the functions of CurlLibrary.cpp, which open the library on
// first use and pass every kind of option and information argument on. A local file read through
// file:// is the reference: its bytes, its size and the ranges of it are known here.
#include "Web/CurlLibrary.h"
#include "Web/WebRequestSystem.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
size_t AppendToString(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct LocalFile
{
    std::filesystem::path path;
    std::string bytes;
    LocalFile()
    {
        path = std::filesystem::path(testing::TempDir()) / ("qorva_curl_forwarding_" + std::to_string(getpid()) + ".bin");
        for (int i = 0; i < 5000; ++i)
            bytes.push_back(char('a' + (i * 7) % 26));
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    ~LocalFile() { std::filesystem::remove(path); }
    std::string Url() const { return "file://" + path.string(); }
};
}  // namespace

TEST(CurlLibrary, AnEasyHandleOpensAndInitialisesTheLibraryAndEveryArgumentKindReachesIt)
{
    LocalFile file;
    WebRequestSystem::AcquireTransferLibrary();
    CURL* first = curl_easy_init();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(CurlLibrary::IsOpen());
    EXPECT_TRUE(CurlLibrary::IsInitialized());
    // An option number of no kind libcurl knows is refused by libcurl itself.
    EXPECT_EQ(curl_easy_setopt(first, CURLoption(9999), 1L), CURLE_UNKNOWN_OPTION);
    curl_easy_cleanup(first);

    struct Case
    {
        const char* range;       // a text option (null: the whole file)
        curl_off_t resumeFrom;   // a 64-bit option
        CURLcode result;
        std::string body;
    };
    const Case cases[] = {
        {nullptr, 0, CURLE_OK, file.bytes},
        {"100-1099", 0, CURLE_OK, file.bytes.substr(100, 1000)},
        {"4990-", 0, CURLE_OK, file.bytes.substr(4990)},
        {nullptr, 4000, CURLE_OK, file.bytes.substr(4000)},
        // Past the end of the file: nothing is written.
        {nullptr, 6000, CURLE_BAD_DOWNLOAD_RESUME, ""},
    };
    const std::string url = file.Url();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range != nullptr ? c.range : "whole");
        std::string body;
        CURL* curl = curl_easy_init();
        ASSERT_NE(curl, nullptr);
        ASSERT_EQ(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToString), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(curl, CURLOPT_RANGE, c.range), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, c.resumeFrom), CURLE_OK);
        EXPECT_EQ(curl_easy_perform(curl), c.result);
        EXPECT_EQ(body.size(), c.body.size());
        EXPECT_TRUE(body == c.body);
        if (c.result != CURLE_OK)
        {
            curl_easy_cleanup(curl);
            continue;
        }
        curl_off_t received = -1;
        ASSERT_EQ(curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received), CURLE_OK);
        EXPECT_EQ(received, curl_off_t(c.body.size()));
        char* effectiveUrl = nullptr;
        ASSERT_EQ(curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effectiveUrl), CURLE_OK);
        ASSERT_NE(effectiveUrl, nullptr);
        EXPECT_EQ(std::string(effectiveUrl), url);
        long code = -1;
        ASSERT_EQ(curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code), CURLE_OK);
        EXPECT_EQ(code, 0);
        curl_easy_cleanup(curl);
    }

    curl_slist* list = curl_slist_append(nullptr, "A: 1");
    list = curl_slist_append(list, "B: 2");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->data, "A: 1");
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->data, "B: 2");
    EXPECT_EQ(list->next->next, nullptr);
    curl_slist_free_all(list);

    WebRequestSystem::ReleaseTransferLibrary();
    // The library stays open for the next transfer.
    EXPECT_TRUE(CurlLibrary::IsOpen());
}
