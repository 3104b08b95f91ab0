/*
 * Sorts a download link into a verdict and acts on it: an accepted link goes to the desktop, a
 * refused one is logged and yields false.
 */
#include "ui/UpdateLink.h"

#include "logging/Logging.h"
#include "net/VersionChecker.h"

#include <QDesktopServices>

namespace HVX::Ui {
namespace {
hvxlog::Channel g_channel("CompatWindow");
}  // namespace

UpdateLinkVerdict JudgeUpdateLink(const QUrl& link)
{
    if (VersionChecker::IsOpenableDownloadUrl(link))
        return UpdateLinkVerdict::Open;
    // Reached only when the version checker has turned the link down; the verdict just picks the
    // log message.
    if (link.isValid() && link.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        return UpdateLinkVerdict::RefusedPlainHttp;
    return UpdateLinkVerdict::RefusedScheme;
}

bool OpenUpdateLink(const QString& link)
{
    const QUrl url(link, QUrl::TolerantMode);
    switch (JudgeUpdateLink(url)) {
    // The result is that of openUrl, so false can also mean that the desktop failed to open an
    // accepted link.
    case UpdateLinkVerdict::Open: return QDesktopServices::openUrl(url);
    case UpdateLinkVerdict::RefusedPlainHttp:
        hvxlog::LogError(g_channel, "Update link refused: scheme \"", url.scheme().toStdString(),
                         "\" would send the version token unencrypted");
        return false;
    case UpdateLinkVerdict::RefusedScheme: break;
    }
    hvxlog::LogError(g_channel, "Update link ignored: scheme \"", url.scheme().toStdString(),
                     "\" is not http or https");
    return false;
}

}  // namespace HVX::Ui
