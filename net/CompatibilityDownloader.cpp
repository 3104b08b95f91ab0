#include "net/CompatibilityDownloader.h"

#include "logging/Logging.h"
#include "net/HttpsTransport.h"
#include "net/NetConfig.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace HVX {
namespace {

const hvxlog::Channel kChannel("CompatibilityDownloader");

constexpr std::int64_t kPollStepMs = 30;

struct DownloaderState {
    std::mutex startStopLock;  // always taken before dataLock
    std::mutex dataLock;
    bool downloadDone = false;
    bool downloading = false;
    std::string body;
    // Identifies the thread of the latest Start; an older thread may still be
    // running but no longer owns the flags or the buffer.
    std::uint64_t generation = 0;
    int liveThreads = 0;
    std::condition_variable threadsGone;  // waits on dataLock
};

// Leaked on purpose: a detached thread may outlive the statics at process exit.
DownloaderState& State()
{
    static DownloaderState* state = new DownloaderState;
    return *state;
}

struct SinkContext {
    std::uint64_t generation;
};

size_t WriteToBuffer(char* data, size_t size, size_t count, void* userData)
{
    const size_t bytes = size * count;
    const auto* context = static_cast<const SinkContext*>(userData);
    DownloaderState& state = State();
    std::lock_guard<std::mutex> guard(state.dataLock);
    if (state.generation == context->generation)
        state.body.append(data, bytes);
    return bytes;
}

size_t LogHeaderLine(char* data, size_t size, size_t count, void* /*userData*/)
{
    const size_t bytes = size * count;
    // Skips the empty line that closes the header block.
    if (bytes > 2) {
        std::string line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        hvxlog::LogDebug(kChannel, line);
    }
    return bytes;
}

}  // namespace

void CompatibilityDownloader::Start(curl_ssl_ctx_callback tlsCallback)
{
    hvxlog::LogDebug(kChannel, "CompatibilityDownloader::Start()");
    if (!CurrentNetConfig()->HasDownload())
        return;
    DownloaderState& state = State();
    std::lock_guard<std::mutex> startStop(state.startStopLock);
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(state.dataLock);
        generation = ++state.generation;
        state.downloadDone = false;
        state.body.clear();
        state.downloading = true;
        ++state.liveThreads;
    }
    try {
        std::thread(&CompatibilityDownloader::DownloaderThread, tlsCallback, generation).detach();
    } catch (const std::system_error& error) {
        {
            std::lock_guard<std::mutex> guard(state.dataLock);
            state.downloading = false;
            --state.liveThreads;
        }
        state.threadsGone.notify_all();
        hvxlog::LogError(kChannel, "Could not start the download thread: ", error.what());
    }
}

void CompatibilityDownloader::DownloaderThread(curl_ssl_ctx_callback tlsCallback, std::uint64_t generation)
{
    hvxlog::LogDebug(kChannel, "DownloaderThread started");
    DownloaderState& state = State();
    bool done = false;
    {
        const std::shared_ptr<const NetConfig> config = CurrentNetConfig();
        const std::string url = config->productWebBase + "compatibility_library?access_token=" + config->libraryToken;
        SinkContext sink{generation};

        CurlEasy easy(curl_easy_init());
        CurlSlist headers;
        CurlMulti multi;
        bool ready = easy && AppendHeader(headers, "Cache-Control: no-cache") &&
                     curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &WriteToBuffer) == CURLE_OK &&
                     curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
                     curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str()) == CURLE_OK &&
                     curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                     curl_easy_setopt(easy.get(), CURLOPT_MAXREDIRS, DownloadMaxRedirects) == CURLE_OK &&
                     curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
                     curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, DownloadTimeoutMs) == CURLE_OK &&
                     curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, DownloadConnectTimeoutMs) == CURLE_OK &&
                     curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &LogHeaderLine) == CURLE_OK &&
                     ApplySecurityProfile(easy.get(), tlsCallback);
        if (ready) {
            multi.reset(curl_multi_init());
            ready = multi && curl_multi_add_handle(multi.get(), easy.get()) == CURLM_OK;
        }

        if (ready) {
            for (;;) {
                int running = 0;
                if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
                    break;
                int queued = 0;
                if (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued);
                    message && message->msg == CURLMSG_DONE) {
                    // The result code does not decide anything; the body is judged by its reader.
                    hvxlog::LogDebug(kChannel,
                                     "DownloaderThread transfer ended: ", curl_easy_strerror(message->data.result));
                    std::lock_guard<std::mutex> guard(state.dataLock);
                    if (state.generation == generation)
                        state.downloadDone = true;
                    done = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
                {
                    std::lock_guard<std::mutex> guard(state.dataLock);
                    if (!state.downloading || state.generation != generation)
                        break;
                }
                if (running == 0)
                    break;
            }
            curl_multi_remove_handle(multi.get(), easy.get());
        }
        // Handles go here, before the thread reports itself gone.
    }
    hvxlog::LogDebug(kChannel, "DownloaderThread stopped. DownloadDone = ", done ? "true" : "false");
    {
        std::lock_guard<std::mutex> guard(state.dataLock);
        if (state.generation == generation)
            state.downloading = false;
        --state.liveThreads;
        // Notified under the lock: once a waiter sees zero, this thread touches nothing more.
        state.threadsGone.notify_all();
    }
}

void CompatibilityDownloader::Stop(std::int64_t timeoutMs)
{
    DownloaderState& state = State();
    std::lock_guard<std::mutex> startStop(state.startStopLock);
    bool done = false;
    {
        std::lock_guard<std::mutex> guard(state.dataLock);
        if (!state.downloading)
            return;
        done = state.downloadDone;
    }
    hvxlog::LogDebug(kChannel, "CompatibilityDownloader::Stop()");
    for (std::int64_t remaining = timeoutMs; !done && remaining > 0; remaining -= kPollStepMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
        std::lock_guard<std::mutex> guard(state.dataLock);
        done = state.downloadDone;
    }
    std::lock_guard<std::mutex> guard(state.dataLock);
    state.downloading = false;
}

bool CompatibilityDownloader::GetDownloadedData(std::string& out)
{
    DownloaderState& state = State();
    std::lock_guard<std::mutex> guard(state.dataLock);
    out = state.body;
    return state.downloadDone && !out.empty();
}

bool CompatibilityDownloader::WaitForThreadExit(std::int64_t timeoutMs)
{
    DownloaderState& state = State();
    std::unique_lock<std::mutex> guard(state.dataLock);
    return state.threadsGone.wait_for(guard, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                                      [&state] { return state.liveThreads == 0; });
}

}  // namespace HVX
