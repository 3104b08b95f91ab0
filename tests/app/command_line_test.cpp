/*
 * Checks the GUI's command line at three depths: parsing inside the test process, choosing and
 * loading a language catalogue, and running the built program as a child process. Args and Parse
 * turn literal arguments into CommandLineOptions for the parsing tests. ProgramEnvironment points
 * a child at a temporary directory, from which the program tests then read the log file names.
 * main creates the application object before any test runs.
 */
#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTranslator>

#include "app/CommandLineParser.h"

namespace {

// The program name goes first because Qt's parser takes the first entry of the list as the
// executable and does not parse it as an option.
QStringList Args(std::initializer_list<const char*> list)
{
    QStringList args{QStringLiteral("rigscoutgui")};
    for (const char* a : list) {
        args << QString::fromUtf8(a);
    }
    return args;
}

// For arguments that must parse. A failure is recorded with the parser's message, but the test
// goes on with the options as they stand, so cases that expect an error call ParseCommandLine
// directly.
CommandLineOptions Parse(std::initializer_list<const char*> list)
{
    CommandLineOptions options;
    QString error;
    EXPECT_TRUE(ParseCommandLine(Args(list), options, &error)) << error.toStdString();
    return options;
}

}  // namespace

// ---- Parsing ----

TEST(CommandLine, DefaultsWithoutOptions)
{
    const CommandLineOptions o = Parse({});
    // The same number ends the version checked in the --version test and fills the --usetelemetry
    // rows of NumericValues; the three places have to change together.
    EXPECT_EQ(o.tcid, 514619);
    EXPECT_FALSE(o.noUpdateCheck);
    EXPECT_FALSE(o.forceUpdatePage);
    EXPECT_TRUE(o.mockFile.isEmpty());
    EXPECT_FALSE(o.forceNetError);
    EXPECT_FALSE(o.ignoreNetError);
    EXPECT_TRUE(o.useTelemetry);
    EXPECT_TRUE(o.jsonOut.isEmpty());
    EXPECT_FALSE(o.autoStart);
    EXPECT_FALSE(o.exitWhenDone);
    EXPECT_TRUE(o.language.isEmpty());
}

TEST(CommandLine, EachFlagSetsOnlyItsField)
{
    // The pointers to members let one loop compare every flag with every field. A new switch that
    // is off by default needs just one more row here.
    const struct {
        const char* flag;
        bool CommandLineOptions::*field;
    } cases[] = {
        {"--noupdatecheck", &CommandLineOptions::noUpdateCheck},
        {"--forceupdatepage", &CommandLineOptions::forceUpdatePage},
        {"--forceneterror", &CommandLineOptions::forceNetError},
        {"--ignoreneterror", &CommandLineOptions::ignoreNetError},
        {"--autostart", &CommandLineOptions::autoStart},
        {"--exitwhendone", &CommandLineOptions::exitWhenDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        const CommandLineOptions o = Parse({c.flag});
        for (const auto& other : cases) {
            // Expects true only where the row is the flag's own: with --autostart, autoStart must
            // be set and the other five fields must stay false.
            EXPECT_EQ(o.*(other.field), other.field == c.field) << other.flag;
        }
        // Telemetry is not in the table because it starts out true and takes a value.
        EXPECT_TRUE(o.useTelemetry);
    }
}

TEST(CommandLine, NumericValues)
{
    // Each row states both results, so it also proves that one option leaves the other at its
    // default: the --usetelemetry rows expect tcid 514619, and the --tcid rows expect telemetry
    // on.
    const struct {
        std::initializer_list<const char*> args;
        // 64 bits wide, as the row with 12345678901234 would not fit into 32. The row with -7
        // shows that a value with a leading dash is taken as the value, not as another option.
        qint64 tcid;
        bool useTelemetry;
    } cases[] = {
        {{"--tcid", "0"}, 0, true},
        {{"--tcid", "abc"}, 0, true},  // does not convert: 0, so any published build is newer
        {{"--tcid", "514620"}, 514620, true},
        {{"--tcid=12345678901234"}, 12345678901234LL, true},
        {{"--tcid", "-7"}, -7, true},
        {{"--tcid", "0x10"}, 0, true},  // decimal only
        {{"--usetelemetry", "0"}, 514619, false},
        {{"--usetelemetry", "1"}, 514619, true},
        {{"--usetelemetry", "2"}, 514619, true},
        {{"--usetelemetry", "off"}, 514619, false},
        {{"--usetelemetry", "0", "--usetelemetry", "1"}, 514619, true},  // the last one counts
        {{"--tcid", "5", "--tcid", "6"}, 6, true},
    };
    for (const auto& c : cases) {
        // Shows the option name only; the failing comparison's own output tells rows of the same
        // option apart.
        SCOPED_TRACE(*c.args.begin());
        const CommandLineOptions o = Parse(c.args);
        EXPECT_EQ(o.tcid, c.tcid);
        EXPECT_EQ(o.useTelemetry, c.useTelemetry);
    }
}

TEST(CommandLine, TextValuesAndPositionalArguments)
{
    // The stray words before and between the options must neither fail the parse nor end it. The
    // blank in "out dir/r.json" survives because no shell splits the list, and the doubled
    // backslashes stand for the path \\server\share\vr.
    const CommandLineOptions o = Parse({"stray", "--mock", "machine.json", "--jsonout=out dir/r.json", "--language",
                                        "FR", "another", "--reportdir", "\\\\server\\share\\vr"});
    EXPECT_EQ(o.reportDir, QStringLiteral("\\\\server\\share\\vr"));
    EXPECT_EQ(o.mockFile, QStringLiteral("machine.json"));
    EXPECT_EQ(o.jsonOut, QStringLiteral("out dir/r.json"));
    EXPECT_EQ(o.language, QStringLiteral("FR"));
}

TEST(CommandLine, UnknownOptionsAndMissingValuesFail)
{
    // The messages are compared in full, and their wording is Qt's own English text. The last row
    // puts a valid flag in front, to show that it does not hide the missing value after it.
    const struct {
        std::initializer_list<const char*> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "Unknown option 'bogus'."},
        {{"--tcid"}, "Missing value after '--tcid'."},
        {{"--autostart", "--jsonout"}, "Missing value after '--jsonout'."},
    };
    for (const auto& c : cases) {
        CommandLineOptions o;
        QString error;
        EXPECT_FALSE(ParseCommandLine(Args(c.args), o, &error));
        EXPECT_EQ(error.toStdString(), c.error);
    }
}

TEST(CommandLine, OptionsInHelpOrderWithValueNamesAndTexts)
{
    QCommandLineParser parser;
    AddCommandLineOptions(parser);
    const QString help = parser.helpText();
    // Each piece stops before the point where the help text wraps. The blanks inside are Qt's
    // column padding, set by the longest entry, --usetelemetry <useTelemetry>, so a longer option
    // would shift all the descriptions.
    const char* expectedOrder[] = {
        "--help",
        "--version",
        "--noupdatecheck                Skips running the update check.",
        "--forceupdatepage              Forces the update page to appear.",
        "--forceneterror                Forces the network error page to appear.",
        "--ignoreneterror               Skips the network error page",
        "--autostart                    Automatically starts the tests",
        "--exitwhendone                 Automatically exit the application when done.",
        "--mock <mockFile>              Loads mock machine specs from the given <JSON",
        "--tcid <tcid>                  Runs the update check with the given <Team",
        "--usetelemetry <useTelemetry>  Forces telemetry usage to be 0 for off or 1",
        "--jsonout <jsonOut>            Automatically saves the results to the given",
        "--language <language>          Two letter ISO-639-1 language code.",
        "--reportdir <reportDir>        Also writes the results into the given",
    };
    // Starts at -1 so that a match at position 0 would count. A piece that is not found also gives
    // -1, which is never greater than last, so the same check catches missing and misplaced
    // entries.
    int last = -1;
    for (const char* piece : expectedOrder) {
        const int at = help.indexOf(QString::fromUtf8(piece));
        EXPECT_GT(at, last) << piece << "\n" << help.toStdString();
        last = at;
    }
}

// ---- Language ----

TEST(Language, CodeFromOptionOrSystemLocale)
{
    // optionSet is separate from the text so that an option given with an empty value yields ""
    // instead of falling back to the locale, as the last row shows. A locale loses its territory
    // but keeps its script (sr_Latn_RS gives sr_Latn), while the option's text passes through
    // untrimmed and with its case kept.
    const struct {
        bool optionSet;
        const char* option;
        const char* locale;
        const char* code;
    } cases[] = {
        {false, "", "de_DE", "de"},    {false, "", "fr_CA", "fr"},
        {false, "", "zh_CN", "zh"},    {false, "", "C", ""},
        {false, "", "", ""},           {false, "", "sr_Latn_RS", "sr_Latn"},
        {true, "FR", "de_DE", "FR"},   {true, " fr ", "de_DE", " fr "},
        {true, "fr_FR", "C", "fr_FR"}, {true, "", "de_DE", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseLanguage(c.optionSet, QString::fromUtf8(c.option), QString::fromUtf8(c.locale)).toStdString(),
                  c.code)
            << c.locale << " / " << c.option;
    }
}

TEST(Language, FallbackTriesTheEnglishCatalogueOfTheSamePrefix)
{
    QStringList tried;
    // Stands in for the loader: it notes each path and reports failure, so the test sees both
    // attempts and their order without reading a catalogue.
    auto failing = [&](QTranslator&, const QString& path) {
        tried << path;
        return false;
    };
    QTranslator translator;
    EXPECT_EQ(LoadCatalogue(translator, QStringLiteral("zh"), kCataloguePrefix, failing), QStringLiteral("en"));
    EXPECT_EQ(tried, QStringList({QStringLiteral(":/CompatWindow/rigscoutgui_zh.qm"),
                                  QStringLiteral(":/CompatWindow/rigscoutgui_en.qm")}));
    // Without any catalogue the run still goes on in English, with untranslated keys.
    EXPECT_EQ(LoadCatalogue(translator, QStringLiteral("de")), QStringLiteral("en"));
    // The call just above leaves prefix and loader at their defaults; an empty translator shows
    // that "en" is returned even when nothing was loaded.
    EXPECT_TRUE(translator.isEmpty());
}

TEST(Language, RealCataloguesAndQtsShortenedNames)
{
    // kept is the code LoadCatalogue returns, text the translation found afterwards. They are
    // checked apart because fr_FR keeps its full code while its texts come from the fr catalogue.
    // The \xC3\xA9 bytes are the UTF-8 form of the accented e.
    const struct {
        const char* code;
        const char* kept;
        const char* text;
    } cases[] = {
        {"de", "de", "Bestanden"},
        {"fr", "fr", "R\xC3\xA9ussi"},
        {"fr_FR", "fr_FR", "R\xC3\xA9ussi"},  // found through the shortened name, the code stays
        {"zh", "en", "Pass"},
        {"", "en", "Pass"},
        {"FR", "en", "Pass"},  // catalogue names are case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A new translator for each row, so that texts loaded by an earlier row cannot answer for
        // a load that failed.
        QTranslator translator;
        EXPECT_EQ(
            LoadCatalogue(translator, QString::fromUtf8(c.code), QStringLiteral(APP_TEST_CATALOGUES)).toStdString(),
            c.kept);
        EXPECT_EQ(translator.translate("CompatWindow", "Result Summary Pass").toStdString(), c.text);
    }
}

// ---- The program itself ----

namespace {

// What is left of a finished child: exitCode is -1 if it crashed, and logFiles holds names only,
// as their directory is gone by the time a test reads them.
struct ProgramRun {
    int exitCode;
    QString out;
    QString err;
    QStringList logFiles;
};

// The program offscreen, with its log and runtime files in tmp.
QProcessEnvironment ProgramEnvironment(const QTemporaryDir& tmp)
{
    // Starts from the caller's environment so that the child still finds its libraries; only the
    // entries below are replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
    // Sanitizer builds: Qt's offscreen plugin keeps its screens to the end of the process.
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" APP_TEST_LSAN_SUPPRESSIONS));
    return env;
}

// Each run gets its own directory, so the log files counted are those of this run alone. They are
// listed before the return, which deletes the directory.
ProgramRun RunProgram(const QStringList& args)
{
    QTemporaryDir tmp;
    QProcess process;
    process.setProcessEnvironment(ProgramEnvironment(tmp));
    process.start(QStringLiteral(RIGSCOUTGUI_PROGRAM), args);
    EXPECT_TRUE(process.waitForFinished(30000));
    // An exit code means something only after a normal exit; the -1 for a crash cannot match the 0
    // or 1 the tests expect.
    ProgramRun run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                   QString::fromLocal8Bit(process.readAllStandardOutput()),
                   QString::fromLocal8Bit(process.readAllStandardError()),
                   QDir(tmp.path()).entryList({QStringLiteral("Rigscout_*.log")}, QDir::Files)};
    return run;
}

}  // namespace

TEST(Program, HelpVersionAndErrorsEndWithTheirExitCodes)
{
    const ProgramRun help = RunProgram({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // Compares positions, so it also fails when --language is missing, as indexOf then gives -1.
    EXPECT_GT(help.out.indexOf(QStringLiteral("--language <language>")),
              help.out.indexOf(QStringLiteral("--noupdatecheck")));
    EXPECT_EQ(help.logFiles.size(), 1) << "logging starts before the command line is read";

    const ProgramRun version = RunProgram({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // trimmed() drops the line end printed after the version.
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("RigscoutGui 1.0.0.514619"));

    const ProgramRun bogus = RunProgram({QStringLiteral("--bogus")});
    EXPECT_EQ(bogus.exitCode, 1);
    EXPECT_TRUE(bogus.err.contains(QStringLiteral("Unknown option 'bogus'."))) << bogus.err.toStdString();

    const ProgramRun missing = RunProgram({QStringLiteral("--mock")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Missing value after '--mock'."))) << missing.err.toStdString();
}

TEST(Program, OrdinaryRunStaysInTheEventLoop)
{
    // Positional arguments are accepted; the window keeps the program running.
    QTemporaryDir tmp;
    // Does not go through RunProgram, which expects the program to end by itself.
    QProcess process;
    process.setProcessEnvironment(ProgramEnvironment(tmp));
    process.start(QStringLiteral(RIGSCOUTGUI_PROGRAM), {QStringLiteral("--noupdatecheck"), QStringLiteral("--language"),
                                                        QStringLiteral("de"), QStringLiteral("positional")});
    // Must stop the test on failure: waitForFinished also returns false for a process that never
    // started, and the next check would then pass for the wrong reason.
    ASSERT_TRUE(process.waitForStarted(10000));
    // False is the wanted result: after 1.5 seconds the program is still running. If it ended
    // early, its standard error goes into the message.
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(tmp.path()).entryList({QStringLiteral("Rigscout_*.log")}, QDir::Files).size(), 1);
    // The event loop would not end without this. The wait after it lets the child go before its
    // temporary directory is removed.
    process.kill();
    process.waitForFinished(10000);
}

// The parser's help text and QProcess need an application object.
int main(int argc, char** argv)
{
    // The core application is enough, as windows are opened only in the child processes.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
