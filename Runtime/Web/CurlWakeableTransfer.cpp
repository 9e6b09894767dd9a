#include "Web/CurlWakeableTransfer.h"

#include <curl/curl.h>

namespace
{
// The longest single wait: libcurl's own timers cut it shorter, a Wake ends it at once.
const int kPollMilliseconds = 1000;

CURLcode FromMultiCode(CURLMcode code) { return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT; }
}  // namespace

int CurlWakeableTransfer::Perform(void* easy, const std::atomic<bool>& abort)
{
    CURLM* multi;
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_Multi == nullptr)
            m_Multi = curl_multi_init();
        multi = m_Multi;
    }
    if (multi == nullptr)
        return CURLE_OUT_OF_MEMORY;
    if (const CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK)
        return FromMultiCode(added);
    CURLcode result = CURLE_OK;
    for (;;)
    {
        if (abort.load(std::memory_order_acquire))
        {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (const CURLMcode performed = curl_multi_perform(multi, &running); performed != CURLM_OK)
        {
            result = FromMultiCode(performed);
            break;
        }
        bool done = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            {
                result = message->data.result;
                done = true;
            }
        if (done)
            break;
        if (running == 0)
        {
            // Not running and not reported done: libcurl lost the transfer.
            result = CURLE_FAILED_INIT;
            break;
        }
        if (const CURLMcode polled = curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr); polled != CURLM_OK)
        {
            result = FromMultiCode(polled);
            break;
        }
    }
    // Taking a running transfer off closes its connection: the peer sees the end at once.
    curl_multi_remove_handle(multi, easy);
    return result;
}

void CurlWakeableTransfer::Wake()
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Multi != nullptr)
        curl_multi_wakeup(m_Multi);
}

void CurlWakeableTransfer::Close()
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Multi != nullptr)
        curl_multi_cleanup(m_Multi);
    m_Multi = nullptr;
}
