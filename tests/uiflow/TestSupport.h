#pragma once

#include <QString>

#include <string>

// Shared pieces of the interface flow tests: the application object with the
// English catalogue installed, and a private scratch directory.

// Creates the QApplication (offscreen under ctest) on first use, installs the
// English catalogue as the entry point does, and registers the fonts.
void EnsureApplication(const QString& languageCode = QStringLiteral("en"));

// Source tree root (RIGSCOUT_SOURCE_DIR under ctest).
QString SourceDir();

// A path to one of the sample machines in examples/.
QString ExampleMachine(const QString& fileName);
