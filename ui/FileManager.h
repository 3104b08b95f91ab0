#pragma once

#include <QString>

// Shows a saved file to the user in the desktop's file manager, with the file
// selected where the file manager supports that. Fire and forget: failures are
// not reported.
void ShowFileInFileManager(const QString& filePath);
