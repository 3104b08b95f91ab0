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
    // Builds with the maker's key: the signature fetched after the body, and whether
    // it verified. Builds without one take every body (trusted stays true).
    std::string signature;
    bool trusted = true;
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

// More than any signature needs, so an error page still shows its size in the log.
constexpr std::size_t kMaxSignatureBytes = 64 * 1024;

size_t WriteToSignature(char* data, size_t size, size_t count, void* userData)
{
    const size_t bytes = size * count;
    auto* signature = static_cast<std::string*>(userData);
    if (bytes > kMaxSignatureBytes - signature->size())
        return 0;  // ends the transfer with a write error
    signature->append(data, bytes);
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

// Everything the body's request and the signature's request share: the download's
// limits, its one header, the header logger and the security profile.
bool SetUpTransfer(CURL* easy, const std::string& url, curl_write_callback sink, void* sinkData,
                   const CurlSlist& headers, curl_ssl_ctx_callback tlsCallback)
{
    return curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, sink) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEDATA, sinkData) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_MAXREDIRS, DownloadMaxRedirects) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, DownloadTimeoutMs) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, DownloadConnectTimeoutMs) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &LogHeaderLine) == CURLE_OK &&
           ApplySecurityProfile(easy, tlsCallback);
}

// Polls one transfer on the multi handle every 30 ms. True when it ran to its end
// (its result code in `result`); false when the multi interface failed, or the
// download was stopped or superseded first.
bool RunTransfer(CURLM* multi, CURL* easy, std::uint64_t generation, CURLcode& result)
{
    DownloaderState& state = State();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return false;
    bool done = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        int queued = 0;
        if (const CURLMsg* message = curl_multi_info_read(multi, &queued); message && message->msg == CURLMSG_DONE) {
            result = message->data.result;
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
    curl_multi_remove_handle(multi, easy);
    return done;
}

struct SignatureOutcome {
    bool ended = false;  // false: stopped or superseded before the signature came
    bool verified = false;
    std::string signature;
};

// Fetches the body's signature right after it, through the same multi handle, so the
// connection that brought the body (already verified against the trusted certificates)
// carries this request too when the server keeps it open. Logs why a body is refused,
// never the signature's bytes.
SignatureOutcome FetchSignature(const NetConfig& config, CURLM* multi, const CurlSlist& headers,
                                curl_ssl_ctx_callback tlsCallback, std::uint64_t generation)
{
    SignatureOutcome outcome;
    std::string body;
    {
        DownloaderState& state = State();
        std::lock_guard<std::mutex> guard(state.dataLock);
        if (state.generation != generation)
            return outcome;
        body = state.body;
    }
    // The same access token as the body's request.
    const std::string url =
        config.productWebBase + "compatibility_library_signature?access_token=" + config.libraryToken;
    CurlEasy easy(curl_easy_init());
    CURLcode result = CURLE_OK;
    if (!easy || !SetUpTransfer(easy.get(), url, &WriteToSignature, &outcome.signature, headers, tlsCallback)) {
        result = CURLE_FAILED_INIT;
    } else if (!RunTransfer(multi, easy.get(), generation, result)) {
        return outcome;
    }
    outcome.ended = true;
    long status = 0;
    if (easy)
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    std::string reason;
    if (result != CURLE_OK)
        reason = std::string("no signature (") + curl_easy_strerror(result) + ")";
    else if (status != 200)
        reason = "no signature (HTTP " + std::to_string(status) + ")";
    else
        outcome.verified = config.databaseKey.Verify(body, outcome.signature, &reason);
    if (outcome.verified)
        hvxlog::LogDebug(kChannel, "Database signature verified");
    else
        hvxlog::LogError(kChannel, "Database signature refused, download not used: ", reason);
    return outcome;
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
        state.signature.clear();
        state.trusted = true;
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
                     SetUpTransfer(easy.get(), url, &WriteToBuffer, &sink, headers, tlsCallback);
        if (ready) {
            multi.reset(curl_multi_init());
            ready = multi != nullptr;
        }

        CURLcode result = CURLE_OK;
        if (ready && RunTransfer(multi.get(), easy.get(), generation, result)) {
            // The result code does not decide anything; the body is judged by its reader.
            hvxlog::LogDebug(kChannel, "DownloaderThread transfer ended: ", curl_easy_strerror(result));
            bool bodyReceived = false;
            {
                std::lock_guard<std::mutex> guard(state.dataLock);
                bodyReceived = !state.body.empty();
            }
            SignatureOutcome signature;
            // Without a body there is nothing to verify and nothing to hand on.
            signature.ended = !config->databaseKey.Required() || !bodyReceived;
            signature.verified = !config->databaseKey.Required();
            if (!signature.ended)
                signature = FetchSignature(*config, multi.get(), headers, tlsCallback, generation);
            if (signature.ended) {
                std::lock_guard<std::mutex> guard(state.dataLock);
                if (state.generation == generation) {
                    state.signature = std::move(signature.signature);
                    state.trusted = signature.verified;
                    state.downloadDone = true;
                }
                done = true;
            }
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

bool CompatibilityDownloader::WaitUntilDone(std::int64_t timeoutMs)
{
    DownloaderState& state = State();
    for (std::int64_t remaining = timeoutMs;; remaining -= kPollStepMs) {
        {
            std::lock_guard<std::mutex> guard(state.dataLock);
            // A transfer that failed has ended too: nothing more will come.
            if (state.downloadDone || !state.downloading || remaining <= 0)
                return state.downloadDone;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
    }
}

bool CompatibilityDownloader::GetDownloadedData(std::string& out)
{
    std::string signature;
    return GetDownloadedData(out, signature);
}

bool CompatibilityDownloader::GetDownloadedData(std::string& out, std::string& signature)
{
    DownloaderState& state = State();
    std::lock_guard<std::mutex> guard(state.dataLock);
    out = state.body;
    signature = state.signature;
    return state.downloadDone && !out.empty() && state.trusted;
}

bool CompatibilityDownloader::WaitForThreadExit(std::int64_t timeoutMs)
{
    DownloaderState& state = State();
    std::unique_lock<std::mutex> guard(state.dataLock);
    return state.threadsGone.wait_for(guard, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                                      [&state] { return state.liveThreads == 0; });
}

}  // namespace HVX
