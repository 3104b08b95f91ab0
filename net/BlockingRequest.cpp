/*
 * Wraps one libcurl transfer that blocks its caller. Every set-up step feeds a single ready flag,
 * which once false stays false, so callers need no check before the final perform call.
 */
#include "net/BlockingRequest.h"

namespace HVX {

BlockingRequest::BlockingRequest(const std::string& url, Answer answer) : easy_(curl_easy_init())
{
    // The body sink is null when discarding: libcurl still needs a callback that
    // takes every byte, or it would print the answer to stdout.
    std::string* sink = answer == Answer::Keep ? &body_ : nullptr;
    // The chain stops at the first refused option. libcurl copies the URL, but keeps the bare
    // address of the body string, which is why the object cannot be copied.
    ready_ = easy_ && curl_easy_setopt(easy_.get(), CURLOPT_URL, url.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, &BlockingRequest::Collect) == CURLE_OK &&
             curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, sink) == CURLE_OK &&
             curl_easy_setopt(easy_.get(), CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             curl_easy_setopt(easy_.get(), CURLOPT_CONNECTTIMEOUT_MS, BlockingConnectTimeoutMs) == CURLE_OK &&
             curl_easy_setopt(easy_.get(), CURLOPT_TIMEOUT_MS, BlockingTimeoutMs) == CURLE_OK &&
             ApplySecurityProfile(easy_.get(), &InstallTrustedCertificates);
}

void BlockingRequest::AddHeader(const char* line)
{
    // The list is handed over again after each append, because the first one creates its head.
    ready_ = ready_ && AppendHeader(headers_, line) &&
             curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, headers_.get()) == CURLE_OK;
}

void BlockingRequest::SetPostBody(const char* data, std::size_t size)
{
    ready_ = ready_ &&
             curl_easy_setopt(easy_.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size)) == CURLE_OK &&
             curl_easy_setopt(easy_.get(), CURLOPT_POSTFIELDS, data) == CURLE_OK;
}

bool BlockingRequest::PerformExpecting200()
{
    if (!ready_ || curl_easy_perform(easy_.get()) != CURLE_OK)
        return false;
    long status = 0;
    // Other success codes such as 204 count as failure, and so does a redirect.
    return curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
}

size_t BlockingRequest::Collect(char* data, size_t size, size_t count, void* userData)
{
    const size_t bytes = size * count;
    if (userData)
        static_cast<std::string*>(userData)->append(data, bytes);
    // Returning any other count would make libcurl abort the transfer, so discarded bytes are
    // reported as taken.
    return bytes;
}

}  // namespace HVX
