// The version service's answer: parser and the check of the link it carries.

#include "net/VersionChecker.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<int>(size));
    std::int64_t build = -1;
    QString link = QStringLiteral("untouched");
    if (!HVX::ParseVersionAnswer(body, build, link)) {
        // Outputs are filled only for a valid answer.
        if (build != -1 || link != QStringLiteral("untouched"))
            std::abort();
        return 0;
    }
    const QUrl url(link + QStringLiteral("&access_token=HV|100000000000002|"));
    if (HVX::VersionChecker::IsOpenableDownloadUrl(url)) {
        const QString scheme = url.scheme().toLower();
        if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))
            std::abort();
    }
    return 0;
}
