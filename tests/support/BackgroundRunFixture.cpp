#include "tests/support/BackgroundRunFixture.h"

#include "deploy/DatabaseIntake.h"
#include "machine/CompatReport.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "net/CompatibilityDownloader.h"
#include "net/HttpsTransport.h"
#include "net/NetConfig.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <string_view>

namespace HVX::Testing {

void BackgroundRunFixture::SetUp()
{
    EnsureApplication();
    InstallLogOutputInTempDir();
    ASSERT_TRUE(logDir.isValid() && workDir.isValid() && stateDir.isValid());
    settings.logDirectory = (logDir.path() + QLatin1Char('/')).toStdWString();
    settings.stateFolder = Compat::PathFromUtf8(stateDir.path().toStdString());
    // The machine's number is the machine's: a test raising it would hold back every later run.
    settings.machineWideSerial = false;
    staging = logDir.filePath(QString::fromLatin1(kStagingDatabaseName));
    kept = stateDir.filePath(QString::fromStdString(Deploy::LastCopyFileName(kProgramName)));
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

void BackgroundRunFixture::Download(const QJsonObject& library, const QJsonObject& signature)
{
    // One server for all the downloads of a test; each sees only its own requests.
    if (server)
        server->ClearRequests();
    else
        server = std::make_unique<MockServices>();
    QJsonObject script{{QStringLiteral("library"), library}};
    if (!signature.isEmpty())
        script.insert(QStringLiteral("signature"), signature);
    server->SetScript(script);
    NetConfig config = LocalConfig(*server);
    config.databaseKey = settings.databaseKey;
    SetNetConfigForTesting(config);
    CompatibilityDownloader::Start(&InstallTrustedCertificates);
    for (int i = 0; i < 200 && server->Requests(QStringLiteral("library")).empty(); ++i)
        QThread::msleep(25);
    // A build with a key asks for the signature right after the database, unless no
    // database came and the download has already ended.
    if (settings.databaseKey.Required()) {
        for (int i = 0; i < 200 && server->Requests(QStringLiteral("signature")).empty() &&
                        !CompatibilityDownloader::WaitForThreadExit(0);
             ++i)
            QThread::msleep(25);
    }
    // The last request has arrived; the answer still has to be written.
    QThread::msleep(300);
}

void BackgroundRunFixture::DownloadBody(const QByteArray& body)
{
    Download(QJsonObject{{QStringLiteral("body"), QString::fromUtf8(body)}});
}

void BackgroundRunFixture::JudgeSampleMachine()
{
    QFile file(ExampleMachine(QStringLiteral("recommended-desktop.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QByteArray text = file.readAll();
    settings.machine = std::make_shared<const Compat::CompatReport>(
        Compat::LoadMockMachine(std::string_view(text.constData(), static_cast<size_t>(text.size()))));
}

}  // namespace HVX::Testing
