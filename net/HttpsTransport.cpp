#include "net/HttpsTransport.h"

#include "net/NetConfig.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <climits>

namespace HVX {

CURLcode InstallTrustedCertificates(CURL* /*handle*/, void* sslContext, void* /*userData*/)
{
    const std::shared_ptr<const NetConfig> config = CurrentNetConfig();
    std::unique_ptr<X509_STORE, ReleaseWith<X509_STORE_free>> store(X509_STORE_new());
    if (!store) {
        // Going on would leave the context's default store (the system CAs) in force.
        return CURLE_OUT_OF_MEMORY;
    }
    for (const std::string& pem : config->trustedCertificates) {
        if (pem.size() > static_cast<std::size_t>(INT_MAX))
            continue;
        std::unique_ptr<BIO, ReleaseWith<BIO_free>> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
        if (!bio)
            continue;
        std::unique_ptr<X509, ReleaseWith<X509_free>> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (cert)
            X509_STORE_add_cert(store.get(), cert.get());
    }
    // A string that did not parse leaves its error queued; libcurl must not mistake
    // it for a handshake failure.
    ERR_clear_error();
    // Takes ownership and frees whatever store the context had before.
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store.release());
    return CURLE_OK;
}

bool ApplySecurityProfile(CURL* handle, curl_ssl_ctx_callback tlsCallback)
{
    // Without the callback libcurl would trust its own bundle.
    if (!tlsCallback)
        return false;
    // Timeouts on worker threads must not rely on signals. TLSv1_2 is a floor:
    // TLS 1.3 stays allowed, being stronger; the cipher list decides under 1.2 only.
    return curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, AllowedProtocols) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSL_CIPHER_LIST, CipherList) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, tlsCallback) == CURLE_OK;
}

bool AppendHeader(CurlSlist& list, const char* line)
{
    curl_slist* extended = curl_slist_append(list.get(), line);
    if (!extended)
        return false;
    list.release();
    list.reset(extended);
    return true;
}

bool InitNetworkLibrary()
{
    return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}

void CleanupNetworkLibrary()
{
    curl_global_cleanup();
}

}  // namespace HVX
