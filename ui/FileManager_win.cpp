#include "ui/FileManager.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

void ShowFileInFileManager(const QString& filePath)
{
    // Arguments go to explorer.exe directly, never through a shell.
    QProcess::startDetached(QStringLiteral("explorer.exe"),
                            QStringList{QStringLiteral("/select,"), QDir::toNativeSeparators(filePath)});
}
