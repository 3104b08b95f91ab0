#pragma once
// Background download of the newest requirements database. All state is
// process-wide: the version thread starts the transfer, the background run
// stops it and collects the body, the window's destructor abandons it.

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace HVX {

class CompatibilityDownloader {
public:
    CompatibilityDownloader() = delete;

    // Starts one download on a detached thread; the tool passes InstallTrustedCertificates.
    // A download thread still alive from an earlier Start is told to stop, and from
    // then on it can no longer touch the flags or the buffer.
    static void Start(curl_ssl_ctx_callback tlsCallback);

    // Gives a running download up to about timeoutMs (in 30 ms steps) to finish, then
    // tells its thread to stop. Never waits for the thread itself.
    static void Stop(std::int64_t timeoutMs);

    // Gives a running download up to about timeoutMs to finish and leaves it running
    // when it has not: a run that cannot wait for it can still keep it afterwards.
    // True when the transfer has run to its end.
    static bool WaitUntilDone(std::int64_t timeoutMs);

    // Copies the body received so far; true when the transfer ran to its end and
    // the body is not empty. In a build with the maker's key (NetConfig::databaseKey)
    // it also takes the body's signature to have been fetched right after it and to
    // verify; a body without one is a failed download.
    static bool GetDownloadedData(std::string& out);
    // The same, with the signature as it came (empty in a build without a key), for
    // the caller that keeps it beside its cached copy.
    static bool GetDownloadedData(std::string& out, std::string& signature);

    // Waits up to timeoutMs until no download thread is left inside libcurl, so the
    // library can be cleaned up. True when none is left. Call after Stop.
    static bool WaitForThreadExit(std::int64_t timeoutMs);

private:
    static void DownloaderThread(curl_ssl_ctx_callback tlsCallback, std::uint64_t generation);
};

}  // namespace HVX
