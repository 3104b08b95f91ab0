/*
 * Fetches the newest build number and its download link with one blocking request and compares
 * that build with the caller's own. CheckVersion does the transfer, ParseVersionAnswer decides
 * whether the body is usable, and the result fields are written only after both succeed.
 * IsOpenableDownloadUrl is a separate test that CheckVersion does not run on the link it stores.
 */
#include "net/VersionChecker.h"

#include "net/BlockingRequest.h"
#include "net/NetConfig.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <string>

namespace HVX {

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
    // The flag turns false for an empty text, trailing characters or a number beyond 64 bits, so
    // "12a" is refused, not read as 12.
    const qlonglong build = version.toString().toLongLong(&ok, 10);
    if (!ok)
        return false;
    serverBuild = build;
    downloadUrl = link.toString();
    return true;
}

bool VersionChecker::CheckVersion(std::int32_t ownBuild)
{
    // Cleared first, so a failed repeat reads as not done although the other two fields keep their
    // earlier values.
    checkDone_ = false;
    const std::shared_ptr<const NetConfig> config = CurrentNetConfig();
    // Without a base the URL would have no scheme and libcurl would guess a host from it.
    if (!config->HasVersionCheck())
        return false;
    const std::string url = config->productApiBase + "compatibility_tool_version?access_token=" + config->versionToken;
    BlockingRequest request(url, BlockingRequest::Answer::Keep);
    if (!request.PerformExpecting200())
        return false;

    std::int64_t serverBuild = 0;
    QString link;
    if (!ParseVersionAnswer(QByteArray::fromStdString(request.Body()), serverBuild, link))
        return false;
    updateAvailable_ = serverBuild > static_cast<std::int64_t>(ownBuild);
    downloadUrl_ = link + QStringLiteral("&access_token=") + QString::fromStdString(config->versionToken);
    checkDone_ = true;
    return true;
}

bool VersionChecker::IsOpenableDownloadUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && scheme == QStringLiteral("https");
}

}  // namespace HVX
