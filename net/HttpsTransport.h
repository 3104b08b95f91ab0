#pragma once
// What every request of the tool shares: the security profile, the trusted
// certificate callback, handle owners and the process-wide libcurl set-up.

#include <curl/curl.h>

#include "net/ReleaseWith.h"

#include <memory>

namespace HVX {

// Handed to OpenSSL unchanged; the mixed separators are accepted by OpenSSL.
inline constexpr const char* CipherList =
    "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES128-GCM-SHA256 : ECDHE-RSA-AES256-GCM-SHA384 : "
    "ECDHE-ECDSA-AES256-GCM-SHA384 : DHE-RSA-AES128-GCM-SHA256 : DHE-DSS-AES128-GCM-SHA256 : kEDH+AESGCM : "
    "ECDHE-RSA-AES128-SHA256 : ECDHE-ECDSA-AES128-SHA256 : ECDHE-RSA-AES128-SHA : ECDHE-ECDSA-AES128-SHA : "
    "ECDHE-RSA-AES256-SHA384 : ECDHE-ECDSA-AES256-SHA384 : ECDHE-RSA-AES256-SHA : ECDHE-ECDSA-AES256-SHA : "
    "DHE-RSA-AES128-SHA256 : DHE-RSA-AES128-SHA : DHE-DSS-AES128-SHA256 : DHE-RSA-AES256-SHA256 : "
    "DHE-DSS-AES256-SHA : DHE-RSA-AES256-SHA : !aNULL : !eNULL : !EXPORT : !DES : !RC4 : !3DES : !MD5 : !PSK";

// Only these schemes, for the request and for every redirect.
inline constexpr const char* AllowedProtocols = "http,https";

// The download's own limits.
inline constexpr long DownloadConnectTimeoutMs = 5000;
inline constexpr long DownloadTimeoutMs = 5000;
inline constexpr long DownloadMaxRedirects = 4;
// The version check and the telemetry post block a thread the window joins, so
// they get limits too, generous enough for a slow link.
inline constexpr long BlockingConnectTimeoutMs = 5000;
inline constexpr long BlockingTimeoutMs = 15000;

using CurlEasy = std::unique_ptr<CURL, ReleaseWith<curl_easy_cleanup>>;
using CurlMulti = std::unique_ptr<CURLM, ReleaseWith<curl_multi_cleanup>>;
using CurlSlist = std::unique_ptr<curl_slist, ReleaseWith<curl_slist_free_all>>;

// CURLOPT_SSL_CTX_FUNCTION of every request: replaces the context's store with a
// fresh one holding only the trusted certificates, so neither the system CAs nor
// libcurl's bundle are ever trusted.
CURLcode InstallTrustedCertificates(CURL* handle, void* sslContext, void* userData);

// Sets protocols, TLS version, cipher list and the TLS-context callback on a
// transfer; false when libcurl refuses any of them (the request must not run then).
bool ApplySecurityProfile(CURL* handle, curl_ssl_ctx_callback tlsCallback);

// Appends a header line; false when libcurl cannot allocate it.
bool AppendHeader(CurlSlist& list, const char* line);

// curl_global_init(CURL_GLOBAL_ALL) / curl_global_cleanup for the window's lifetime.
bool InitNetworkLibrary();
void CleanupNetworkLibrary();

}  // namespace HVX
