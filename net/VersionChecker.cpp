#include "net/VersionChecker.h"

#include "net/HttpsTransport.h"
#include "net/NetConfig.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <string>

namespace HVX {
namespace {

// Bytes are collected whole and decoded once, so a UTF-8 sequence split across
// two chunks is not mangled.
size_t AppendToText(char* data, size_t size, size_t count, void* userData)
{
    const size_t bytes = size * count;
    static_cast<std::string*>(userData)->append(data, bytes);
    return bytes;
}

}  // namespace

bool ParseVersionAnswer(const QByteArray& body, std::int64_t& serverBuild, QString& downloadUrl)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject answer = document.object();
    const QJsonValue version = answer.value(QStringLiteral("version"));
    const QJsonValue link = answer.value(QStringLiteral("download_url"));
    if (!version.isString() || !link.isString())
        return false;
    bool ok = false;
    const qlonglong build = version.toString().toLongLong(&ok, 10);
    if (!ok)
        return false;
    serverBuild = build;
    downloadUrl = link.toString();
    return true;
}

bool VersionChecker::CheckVersion(std::int32_t ownBuild)
{
    checkDone_ = false;
    const std::shared_ptr<const NetConfig> config = CurrentNetConfig();
    // Without a base the URL would have no scheme and libcurl would guess a host from it.
    if (!config->HasVersionCheck())
        return false;
    std::string body;
    {
        CurlEasy easy(curl_easy_init());
        if (!easy)
            return false;
        const std::string url =
            config->productApiBase + "compatibility_tool_version?access_token=" + config->versionToken;
        const bool ready =
            curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &AppendToText) == CURLE_OK &&
            curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body) == CURLE_OK &&
            curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, BlockingConnectTimeoutMs) == CURLE_OK &&
            curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, BlockingTimeoutMs) == CURLE_OK &&
            ApplySecurityProfile(easy.get(), &InstallTrustedCertificates);
        if (!ready)
            return false;
        if (curl_easy_perform(easy.get()) != CURLE_OK)
            return false;
        long status = 0;
        if (curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
            return false;
    }

    std::int64_t serverBuild = 0;
    QString link;
    if (!ParseVersionAnswer(QByteArray::fromStdString(body), serverBuild, link))
        return false;
    updateAvailable_ = serverBuild > static_cast<std::int64_t>(ownBuild);
    downloadUrl_ = link + QStringLiteral("&access_token=") + QString::fromStdString(config->versionToken);
    checkDone_ = true;
    return true;
}

bool VersionChecker::IsOpenableDownloadUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http"));
}

}  // namespace HVX
