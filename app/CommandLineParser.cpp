/*
 * Turns the command line into a CommandLineOptions record, then picks and loads the interface
 * language. The option table is declared to a QCommandLineParser first, the arguments are parsed
 * next, and OptionsFromParser reads the results back by name. The two ParseCommandLine forms share
 * these steps and differ in how they meet a bad line: one lets Qt end the process, the other
 * returns false. The names in the table and those in OptionsFromParser are separate literals that
 * must stay equal.
 */
#include "app/CommandLineParser.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTranslator>

namespace {

struct OptionDef {
    const char* name;
    const char* valueName;  // null for flags
    const char* help;
};

// In help order.
const OptionDef kOptions[] = {
    {"noupdatecheck", nullptr, "Skips running the update check."},
    {"forceupdatepage", nullptr, "Forces the update page to appear."},
    {"forceneterror", nullptr, "Forces the network error page to appear."},
    {"ignoreneterror", nullptr, "Skips the network error page, regardless of if there was an error."},
    {"autostart", nullptr, "Automatically starts the tests (non-interactive)."},
    {"exitwhendone", nullptr, "Automatically exit the application when done."},
    {"mock", "mockFile", "Loads mock machine specs from the given <JSON file>."},
    {"tcid", "tcid", "Runs the update check with the given <Team City ID>."},
    {"usetelemetry", "useTelemetry", "Forces telemetry usage to be 0 for off or 1 for on."},
    {"jsonout", "jsonOut", "Automatically saves the results to the given <JSON file>."},
    {"language", "language", "Two letter ISO-639-1 language code."},
    {"reportdir", "reportDir", "Also writes the results into the given <folder> as <host>-<UTC time>.json."},
};

}  // namespace

void AddCommandLineOptions(QCommandLineParser& parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    for (const OptionDef& option : kOptions) {
        // A value name makes the option take a value: "--mock a.json" uses two arguments, and
        // "--mock" at the end of the line is a parse error.
        if (option.valueName) {
            parser.addOption(QCommandLineOption(QString::fromLatin1(option.name), QString::fromLatin1(option.help),
                                                QString::fromLatin1(option.valueName)));
        } else {
            parser.addOption(QCommandLineOption(QString::fromLatin1(option.name), QString::fromLatin1(option.help)));
        }
    }
}

CommandLineOptions OptionsFromParser(const QCommandLineParser& parser)
{
    CommandLineOptions options;
    options.noUpdateCheck = parser.isSet(QStringLiteral("noupdatecheck"));
    options.forceUpdatePage = parser.isSet(QStringLiteral("forceupdatepage"));
    options.forceNetError = parser.isSet(QStringLiteral("forceneterror"));
    options.ignoreNetError = parser.isSet(QStringLiteral("ignoreneterror"));
    options.autoStart = parser.isSet(QStringLiteral("autostart"));
    options.exitWhenDone = parser.isSet(QStringLiteral("exitwhendone"));
    // value() gives an empty string for an absent option, so the isSet guards are what keep the
    // record's defaults.
    if (parser.isSet(QStringLiteral("mock"))) {
        options.mockFile = parser.value(QStringLiteral("mock"));
    }
    // Values that do not convert read as 0 (toLongLong/toInt give 0 on failure).
    if (parser.isSet(QStringLiteral("tcid"))) {
        // Base 10 is fixed: "010" reads as 10, and "0x1F" does not convert.
        options.tcid = parser.value(QStringLiteral("tcid")).toLongLong(nullptr, 10);
    }
    if (parser.isSet(QStringLiteral("usetelemetry"))) {
        // Any non-zero number turns it on: "2" gives true, while "0" and "on" give false.
        options.useTelemetry = parser.value(QStringLiteral("usetelemetry")).toInt(nullptr, 10) != 0;
    }
    if (parser.isSet(QStringLiteral("jsonout"))) {
        options.jsonOut = parser.value(QStringLiteral("jsonout"));
    }
    if (parser.isSet(QStringLiteral("reportdir"))) {
        options.reportDir = parser.value(QStringLiteral("reportdir"));
    }
    return options;
}

CommandLineOptions ParseCommandLine(QCommandLineParser& parser, const QCoreApplication& app)
{
    AddCommandLineOptions(parser);
    // The options must be declared by now, as process() ends the program at a name it does not
    // know.
    parser.process(app);
    return OptionsFromParser(parser);
}

// On failure `options` stays untouched and `error` may be null. The list must begin with the
// program name, which Qt skips.
bool ParseCommandLine(const QStringList& arguments, CommandLineOptions& options, QString* error)
{
    QCommandLineParser parser;
    AddCommandLineOptions(parser);
    if (!parser.parse(arguments)) {
        if (error) {
            *error = parser.errorText();
        }
        return false;
    }
    options = OptionsFromParser(parser);
    // Read here because OptionsFromParser leaves the language alone.
    if (parser.isSet(QStringLiteral("language"))) {
        options.language = parser.value(QStringLiteral("language"));
    }
    return true;
}

QString LanguageFromLocaleName(const QString& localeName)
{
    // The last underscore counts: "zh_Hant_TW" gives "zh_Hant", and "C" gives an empty string.
    const int underscore = localeName.lastIndexOf(QLatin1Char('_'));
    return underscore < 0 ? QString() : localeName.left(underscore);
}

QString ChooseLanguage(bool languageOptionSet, const QString& languageOption, const QString& systemLocaleName)
{
    // The option is taken as typed: no case folding, no trimming.
    return languageOptionSet ? languageOption : LanguageFromLocaleName(systemLocaleName);
}

QString LoadCatalogue(QTranslator& translator, const QString& code, const QString& prefix,
                      const CatalogueLoader& loader)
{
    // An empty loader counts as false, so the default argument means the translator's own load().
    auto load = [&](const QString& path) { return loader ? loader(translator, path) : translator.load(path); };
    // Qt's own search also tries shortened names: "fr_FR" finds the catalogue of "fr".
    if (load(prefix + QStringLiteral("rigscoutgui_") + code + QStringLiteral(".qm"))) {
        // The code comes back as asked for, even when Qt found the catalogue under a shortened
        // name.
        return code;
    }
    load(prefix + QStringLiteral("rigscoutgui_en.qm"));
    return QStringLiteral("en");
}
