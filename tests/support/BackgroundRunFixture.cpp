#include "tests/support/BackgroundRunFixture.h"

#include "net/CompatibilityDownloader.h"
#include "net/HttpsTransport.h"
#include "net/NetConfig.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WindowTestSupport.h"

#include <QDir>
#include <QThread>

namespace HVX::Testing {

void BackgroundRunFixture::SetUp()
{
    EnsureApplication();
    InstallLogOutputInTempDir();
    ASSERT_TRUE(logDir.isValid() && workDir.isValid());
    settings.logDirectory = (logDir.path() + QLatin1Char('/')).toStdWString();
    staging = logDir.filePath(QString::fromLatin1(kStagingDatabaseName));
    kept = logDir.filePath(QString::fromLatin1(kKeptDatabaseName));
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
}

void BackgroundRunFixture::TearDown()
{
    QDir::setCurrent(previousDir);
    CompatibilityDownloader::Stop(0);
    CompatibilityDownloader::WaitForThreadExit(5000);
    ResetNetConfigForTesting();
}

void BackgroundRunFixture::Download(const QJsonObject& library)
{
    server = std::make_unique<MockServices>();
    server->SetScript(QJsonObject{{QStringLiteral("library"), library}});
    SetNetConfigForTesting(LocalConfig(*server));
    CompatibilityDownloader::Start(&InstallTrustedCertificates);
    for (int i = 0; i < 200 && server->Requests(QStringLiteral("library")).empty(); ++i)
        QThread::msleep(25);
    // The request has arrived; the answer still has to be written.
    QThread::msleep(300);
}

void BackgroundRunFixture::DownloadBody(const QByteArray& body)
{
    Download(QJsonObject{{QStringLiteral("body"), QString::fromUtf8(body)}});
}

}  // namespace HVX::Testing
