#pragma once

// Reading the command line into the CommandLineOptions record, and the
// language choice that follows it.

#include <QString>
#include <QStringList>
#include <functional>

#include "ui/CommandLineOptions.h"

class QCommandLineParser;
class QCoreApplication;
class QTranslator;

// Adds the help and version options, then the tool's twelve options in their help order.
void AddCommandLineOptions(QCommandLineParser& parser);

// Fills a record with its defaults from an already parsed command line; only
// options that are present change a field. `language` is left as given.
CommandLineOptions OptionsFromParser(const QCommandLineParser& parser);

// Parses the application's arguments; ends the process for help, version,
// unknown options and missing values (QCommandLineParser::process).
CommandLineOptions ParseCommandLine(QCommandLineParser& parser, const QCoreApplication& app);

// The same without ending the process: false with the parser's error text.
bool ParseCommandLine(const QStringList& arguments, CommandLineOptions& options, QString* error = nullptr);

// The language part of a locale name: what precedes its last "_" ("fr_CA" -> "fr"), empty without "_".
QString LanguageFromLocaleName(const QString& localeName);

// The code to try: the `language` option unchanged when it was given, else from the system locale.
QString ChooseLanguage(bool languageOptionSet, const QString& languageOption, const QString& systemLocaleName);

// Loads one catalogue path into the translator; replaceable for tests.
using CatalogueLoader = std::function<bool(QTranslator&, const QString& path)>;

// The resource folder of the catalogues "rigscoutgui_<code>.qm".
inline const char* const kCataloguePrefix = ":/CompatWindow/";

// Loads prefix + "rigscoutgui_" + code + ".qm"; when that fails, the English
// catalogue, and returns "en". Returns the code the run goes on with.
QString LoadCatalogue(QTranslator& translator, const QString& code,
                      const QString& prefix = QString::fromLatin1(kCataloguePrefix),
                      const CatalogueLoader& loader = CatalogueLoader());
