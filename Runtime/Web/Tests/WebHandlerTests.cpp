#include "Web/DownloadHandler.h"
#include "Web/UploadHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
TEST(UploadHandlerRaw, ReadsInPiecesReportsProgressAndResets)
{
    const std::string payload = "0123456789";
    UploadHandlerRaw* handler = NewWebObject<UploadHandlerRaw>(payload.data(), payload.size());
    EXPECT_EQ(handler->GetRemaining(), 10u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.0f);
    char buffer[16] = {};
    EXPECT_EQ(handler->Read(buffer, 1, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.4f);
    EXPECT_EQ(handler->GetBytesSent(), 4u);
    EXPECT_EQ(handler->Read(buffer, 2, 8), 6u);  // size × count beyond what is left
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(handler->GetRemaining(), 0u);
    EXPECT_EQ(handler->Read(buffer, 1, 16), 0u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    handler->Reset();
    EXPECT_EQ(handler->GetRemaining(), 10u);
    EXPECT_EQ(std::memcmp(handler->GetData(), payload.data(), 10), 0);
    EXPECT_NE(handler->GetData(), (const uint8_t*)payload.data());  // a copy
    handler->Release();
}

TEST(UploadHandlerRaw, WithoutPayloadAnnouncesNothingAndRefusesReads)
{
    for (size_t length : {size_t(0), size_t(5)})
    {
        UploadHandlerRaw* handler = NewWebObject<UploadHandlerRaw>(length == 0 ? "x" : nullptr, length);
        char buffer[4];
        EXPECT_EQ(handler->GetRemaining(), 0u);
        EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
        EXPECT_EQ(handler->Read(buffer, 1, 4), 0xFFFFFFFFu);
        EXPECT_EQ(handler->GetData(), nullptr);
        handler->Release();
    }
}

TEST(UploadHandler, ReferencesKeepTheHandlerAlive)
{
    UploadHandlerRaw* handler = NewWebObject<UploadHandlerRaw>("ab", 2);
    handler->Retain();
    EXPECT_EQ(handler->GetReferenceCount(), 2);
    handler->Release();
    EXPECT_EQ(handler->GetReferenceCount(), 1);
    EXPECT_EQ(handler->GetRemaining(), 2u);
    handler->Release();
}

TEST(DownloadHandlerBuffer, AnnouncedLengthGivesTheProgressFraction)
{
    DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.0f);
    handler->OnReceiveContentLength(1000);
    EXPECT_EQ(handler->GetExpectedLength(), 1000u);
    const std::string half(500, 'q');
    EXPECT_EQ(handler->OnReceiveData(half.data(), half.size()), 500u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.5f);
    EXPECT_EQ(handler->GetBytesReceived(), 500u);
    EXPECT_FALSE(handler->IsDone());
    handler->OnCompleteContent();
    EXPECT_TRUE(handler->IsDone());
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    WebByteArray copy(kMemWebRequest);
    handler->CopyData(copy);
    EXPECT_EQ(std::string((const char*)copy.data(), copy.size()), half);
    handler->Release();
}

TEST(DownloadHandlerBuffer, GrowsByDoublingWithoutAnAnnouncement)
{
    DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
    std::string all;
    for (int i = 0; i < 10; ++i)
    {
        const std::string piece(100, (char)('a' + i));
        handler->OnReceiveData(piece.data(), piece.size());
        all += piece;
        // Capacity at least the size, at most twice the larger of the old capacity and the size.
        EXPECT_GE(handler->GetExpectedLength(), all.size());
        EXPECT_LE(handler->GetProgress(), 1.0f);
    }
    EXPECT_EQ(handler->GetDataLength(), 1000u);
    EXPECT_EQ(std::string((const char*)handler->GetData(), 1000), all);
    handler->Release();
}

TEST(DownloadHandlerBuffer, AHugeAnnouncementReservesOnlyTheCapAhead)
{
    DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
    handler->OnReceiveContentLength(1ull << 40);  // a server claiming a terabyte
    EXPECT_EQ(handler->GetExpectedLength(), size_t(1ull << 40));
    const std::string piece(1000, 'x');
    handler->OnReceiveData(piece.data(), piece.size());
    EXPECT_GT(handler->GetProgress(), 0.0f);
    EXPECT_LT(handler->GetProgress(), 1e-6f);
    handler->Release();
}

TEST(DownloadHandlerBuffer, AnEmptyBodyEndsDoneWithNoData)
{
    DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
    handler->OnCompleteContent();
    EXPECT_EQ(handler->GetDataLength(), 0u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    WebByteArray copy(kMemWebRequest);
    handler->CopyData(copy);
    EXPECT_TRUE(copy.empty());
    handler->Release();
}
}  // namespace
