// The catalogues (.ts sources and compiled .qm), the lint that keeps the .ts files,
// the form and the code in agreement, and the compiled-in resource set.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include "tests/support/UiTestSupport.h"
#include "compat/HelpLinkSettings.h"
#include "ui/UiBuildSettings.h"

namespace {

struct Key {
    const char* key;
    bool englishEntry;  // false: the English catalogue leaves the key as its own text
};

// Every key the window looks up in the context "CompatWindow".
const Key kKeys[] = {
    {"Checking For Updates...", false},
    {"Checking Memory...", true},
    {"Checking Processor...", true},
    {"Checking Graphics Card...", true},
    {"Checking Operating System...", true},
    {"Checking USB Ports...", true},
    {"Processor", false},
    {"Memory", false},
    {"Graphics Card", false},
    {"Operating System", false},
    {"USB", false},
    {"Version %1", true},
    {"HalvexPrivacyPolicyLabel", true},
    {"HTML (*.html *.htm)", false},
    {"Result Summary Pass", true},
    {"Result Summary Pass Minspec", true},
    {"Result Summary Fail", true},
    {"Result Summary Driver Update", true},
    {"Result Summary Unknown", true},
    {"Result Description Pass", true},
    {"Result Description Pass Minspec", true},
    {"Result Description Fail", true},
    {"Result Description Driver Update", true},
    {"Result Description Unknown", true},
    {"Find out more link", true},
    {"Processor Pass", true},
    {"Processor Pass Minspec", true},
    {"Processor Fail", true},
    {"Processor Unknown", true},
    {"RAM Pass", true},
    {"RAM Pass Minspec", true},
    {"RAM Fail", true},
    {"RAM Unknown", true},
    {"Video Card Pass", true},
    {"Video Card Pass Minspec", true},
    {"Video Card Fail", true},
    {"Video Card Bad Drivers", true},
    {"Video Card Unknown", true},
    {"OS Pass", true},
    {"OS Win7 Upgrade to SP1", true},
    {"OS Win8 Upgrade to 8.1", true},
    {"OS Fail", true},
    {"USB Pass", true},
    {"USB Pass Minspec", true},
    {"USB Mixed Pass/Fail", true},
    {"USB Blacklisted", true},
    {"USB No USB3", true},
    {"USB Could Not Test", true},
    {"Remediation Driver", true},
    {"Remediation Setting", true},
    {"Remediation Graphics Card", true},
    {"Remediation Memory", true},
    {"Remediation USB Card", true},
    {"Remediation System", true},
    {"Remediation New PC", true},
};

// Form texts that no catalogue translates: the window replaces them at once.
const char* const kUntranslatedFormTexts[] = {
    "<html><head/><body><p>Learn more about Halvex' Privacy Policy.</p></body></html>",
};

// Each code is used as part of the .ts and template file names, as the key into the parsed map and
// as the parameter of the compiled tests, so the spelling must match all of them.
const char* const kLanguages[] = {"en", "fr", "de"};

// An entry with an empty translation stays in the map, so a key that is listed but untranslated
// can be told from one that is absent.
struct Message {
    QString translation;
    bool unfinished = false;
};
using Context = QMap<QString, Message>;
using Catalogue = QMap<QString, Context>;

// Remembers the latest context name and source text while streaming, so that each translation can
// be filed under both. This relies on the .ts order: a context's name before its messages, a
// message's source before its translation. A file that cannot be opened gives an empty catalogue
// and no failure here; the coverage test then fails on the missing keys.
Catalogue ReadTs(const QString& path)
{
    Catalogue out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    QString context, source;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            // Accepts plain text only: a child element raises a reader error, which ends the loop
            // and is reported by the expectation after it.
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attribute has to be fetched before the text, because readElementText moves the
            // reader on to the end tag. A missing attribute gives an empty type, and the entry
            // counts as finished.
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            message.unfinished = type == QLatin1String("unfinished");
            message.translation = xml.readElementText();
            // lupdate keeps vanished and obsolete entries; they are not part of the catalogue.
            if (type != QLatin1String("vanished") && type != QLatin1String("obsolete"))
                out[context][source] = message;
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return out;
}

// Entries that the compiled catalogue really carries (lrelease leaves out empty ones).
QSet<QString> EffectiveKeys(const Context& context)
{
    // With "USB" translated and the HTML filter left empty, the result is just {"USB"}; the
    // filter's key is still in the context itself.
    QSet<QString> keys;
    for (auto it = context.begin(); it != context.end(); ++it)
        if (!it->translation.isEmpty())
            keys.insert(it.key());
    return keys;
}

// Lists the numbered placeholders with repeats kept, so dropping one of two "%1" shows up as a
// difference.
QStringList Placeholders(const QString& text)
{
    QStringList out;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%(\\d+)")).globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(0);
    // Sorting makes word order irrelevant: "%2 of %1" and "%1 of %2" both give {"%1", "%2"}, since
    // a translation may need to turn the sentence round.
    out.sort();
    return out;
}

// Which placeholders sit inside a link target: their role must not change.
QStringList LinkPlaceholders(const QString& text)
{
    // Captures only the placeholder, not the attribute around it: a text with href="%2" and a
    // plain %1 gives {"%2"}. If a translator swapped the two, Placeholders would see no change,
    // but this list would.
    QStringList out;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("href=\"(%\\d+)\"")).globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(1);
    out.sort();
    return out;
}

// Compares markup by tag name alone. "<br />" yields "<br" and "</ul>" yields "</ul", so opening
// and closing tags count separately while attributes and spacing are ignored.
QStringList Tags(const QString& text)
{
    QStringList out;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("</?[a-zA-Z]+")).globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(0);
    out.sort();
    return out;
}

// Turns the characters between the quotes of a C++ literal into the key they stand for, so that it
// can be compared with kKeys.
QString Unescape(const QString& literal)
{
    QString out;
    for (int i = 0; i < literal.size(); ++i) {
        if (literal[i] == QLatin1Char('\\') && i + 1 < literal.size()) {
            // Steps over the backslash and takes the next character: n becomes a line break, while
            // an escaped quote or backslash stands for itself. A backslash at the very end has no
            // partner and is copied by the other branch.
            const QChar c = literal[++i];
            out += c == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : c;
        } else {
            out += literal[i];
        }
    }
    return out;
}

// Gives a null string when the file cannot be opened, so a search through the result simply finds
// no match.
QString Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Holds the parsed catalogues for all tests of the suite. The map is static because googletest
// builds a new fixture object for each test, and parsing belongs in the suite's one-time setup.
// Looking up a missing context with [] adds an empty one to the map, which the tests then see as
// having no keys.
class CatalogueSources : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* lang : kLanguages)
            ts[lang] =
                ReadTs(SourceDir() + QStringLiteral("/ui/translations/rigscoutgui_") + lang + QStringLiteral(".ts"));
    }
    static QMap<QString, Catalogue> ts;
};
QMap<QString, Catalogue> CatalogueSources::ts;

// Compares whole sets where it can, so a surplus key fails as well as a missing one. English may
// leave keys out; French and German must list them all.
TEST_F(CatalogueSources, EachLanguageCoversTheKeysItShould)
{
    QSet<QString> all, english;
    for (const Key& k : kKeys) {
        all.insert(QString::fromUtf8(k.key));
        if (k.englishEntry)
            english.insert(QString::fromUtf8(k.key));
    }
    // Guards the table itself: a key entered twice would collapse in the set and bring the size
    // below 55.
    ASSERT_EQ(all.size(), 55);
    EXPECT_EQ(EffectiveKeys(ts["en"]["CompatWindow"]), english);
    const QString filter = QStringLiteral("HTML (*.html *.htm)");
    for (const char* lang : {"fr", "de"}) {
        SCOPED_TRACE(lang);
        const Context& cw = ts[lang]["CompatWindow"];
        // Takes the keys whether translated or not, so the filter must be listed even though its
        // translation is empty.
        EXPECT_EQ(QSet<QString>(cw.keyBegin(), cw.keyEnd()), all);
        // Stops before the entry is read, since a const map returns a default Message for a
        // missing key and the next message would mislead.
        ASSERT_TRUE(cw.contains(filter));
        EXPECT_TRUE(cw[filter].unfinished && cw[filter].translation.isEmpty()) << "the filter stays untranslated";
        // The 55 keys less the one untranslated filter.
        EXPECT_EQ(EffectiveKeys(cw).size(), 54);
        // These texts are the same in the three languages, so they must be filled in with the key
        // itself and not left empty.
        for (const char* same : {"USB", "Version %1"})
            EXPECT_EQ(cw[same].translation, QString::fromLatin1(same));
        EXPECT_EQ(EffectiveKeys(ts[lang]["CompatWindowClass"]).size(), 23);
        EXPECT_EQ(ts[lang]["CompatWindowClass"]["Version X.X"].translation, QStringLiteral("Version X.X"));
    }
    // English needs entries only for form texts that differ from what the .ui file says or are
    // listed on purpose; the other form texts show as written there.
    EXPECT_EQ(EffectiveKeys(ts["en"]["CompatWindowClass"]),
              QSet<QString>({"Halvex Compatibility Check", "Copyright Notice."}));
}

// A French or German text that reads exactly as the English one was never translated.
TEST_F(CatalogueSources, TranslatedTextsDifferFromTheEnglish)
{
    const Context& en = ts["en"]["CompatWindow"];
    for (const char* lang : {"fr", "de"}) {
        const Context& cw = ts[lang]["CompatWindow"];
        for (const Key& k : kKeys) {
            const QString key = QString::fromUtf8(k.key);
            // Skips keys that English leaves as their own text, as there is no English wording to
            // compare with. "Version %1" is rightly the same everywhere, and a missing key is the
            // coverage test's concern.
            if (!k.englishEntry || key == QLatin1String("Version %1") || !cw.contains(key))
                continue;
            EXPECT_NE(cw[key].translation, en[key].translation) << lang << " / " << k.key;
        }
    }
}

// Holds each translation to the structure of its reference: the same placeholders, the same ones
// inside links, the same tags and as many line breaks. Wording and order stay free.
TEST_F(CatalogueSources, TranslationsKeepPlaceholdersTheirRolesAndMarkup)
{
    for (const char* lang : kLanguages) {
        for (const QString& context : {QStringLiteral("CompatWindow"), QStringLiteral("CompatWindowClass")}) {
            const Context& c = ts[lang][context];
            for (auto it = c.begin(); it != c.end(); ++it) {
                // An untranslated entry has no structure to compare; the coverage test decides
                // whether it may be empty.
                if (it->translation.isEmpty())
                    continue;
                // The English text is the reference; a symbolic key without one is its own text.
                const Context& en = ts["en"][context];
                // A key without an English entry is shown as it stands, so the key is what a
                // translation must match. For a key such as "Processor" that means no placeholders
                // and no tags.
                const QString reference = en.contains(it.key()) ? en[it.key()].translation : it.key();
                SCOPED_TRACE(std::string(lang) + " / " + it.key().toStdString());
                EXPECT_EQ(Placeholders(it->translation), Placeholders(reference));
                EXPECT_EQ(LinkPlaceholders(it->translation), LinkPlaceholders(reference));
                EXPECT_EQ(Tags(it->translation), Tags(reference));
                EXPECT_EQ(it->translation.count(QLatin1Char('\n')), reference.count(QLatin1Char('\n')));
            }
        }
        SCOPED_TRACE(lang);
        const Context& cw = ts[lang]["CompatWindow"];
        // The one text whose name comes first and link second.
        EXPECT_TRUE(cw["Video Card Bad Drivers"].translation.contains(QStringLiteral("href=\"%2\"")));
        // The second placeholder must stand on a line of its own inside the list, as it takes the
        // place of the list's items.
        for (const char* usb : {"USB Mixed Pass/Fail", "USB Blacklisted"})
            EXPECT_TRUE(cw[usb].translation.contains(QStringLiteral("\n<ul>\n%2\n</ul>\n")));
        for (const char* pass : {"Result Description Pass", "Result Description Pass Minspec"})
            EXPECT_TRUE(cw[pass].translation.contains(QStringLiteral("<br /><br />\n            ")));
    }
}

// Matches the form's texts with the context "CompatWindowClass" in both directions, so that a text
// edited in the .ui file cannot silently lose its translation.
TEST_F(CatalogueSources, FormTextsAndCatalogueAgree)
{
    // Every translatable text of the form, read from the .ui source.
    QSet<QString> formTexts;
    QFile file(SourceDir() + QStringLiteral("/ui/CompatWindow.ui"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        // Texts marked notr="true" are not meant for translation and never reach the catalogue.
        // Repeated texts merge in the set, so the later count is of distinct texts.
        if (xml.isStartElement() && xml.name() == QLatin1String("string") &&
            xml.attributes().value(QStringLiteral("notr")) != QLatin1String("true")) {
            const QString text = xml.readElementText();
            if (!text.isEmpty())
                formTexts.insert(text);
        }
    }
    // remove returns false when the text is not in the form, so an outdated entry in the exception
    // list fails here. It must run before the count, which leaves these texts out.
    for (const char* untranslated : kUntranslatedFormTexts)
        EXPECT_TRUE(formTexts.remove(QString::fromUtf8(untranslated))) << untranslated;
    EXPECT_EQ(formTexts.size(), 23);
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        const QSet<QString> keys = EffectiveKeys(ts[lang]["CompatWindowClass"]);
        // A subset test, which is all that English has to meet with its two entries; the other
        // languages must match the form exactly.
        EXPECT_TRUE(formTexts.contains(keys)) << "catalogue has a text the form does not show";
        if (QLatin1String(lang) != QLatin1String("en")) {
            EXPECT_EQ(keys, formTexts);
        }
    }
}

// Scans the source files directly in the ui folder for lookups with a literal key and compares the
// keys found with the table.
TEST_F(CatalogueSources, CodeLooksUpOnlyCatalogueKeys)
{
    QSet<QString> known;
    for (const Key& k : kKeys)
        known.insert(QString::fromUtf8(k.key));
    // Matches tr("...") and translate("CompatWindow", "...") and captures the literal with its
    // escapes still in it. The word boundary keeps names that merely end in tr, such as str(, from
    // matching. An escaped quote does not end the literal.
    const QRegularExpression call(
        QStringLiteral("(?:\\btr\\s*\\(|translate\\s*\\(\\s*\"CompatWindow\"\\s*,)\\s*\"((?:[^\"\\\\]|\\\\.)*)\""));
    QSet<QString> used;
    const QDir dir(SourceDir() + QStringLiteral("/ui"));
    for (const QString& name : dir.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files)) {
        QRegularExpressionMatchIterator it = call.globalMatch(Read(dir.filePath(name)));
        while (it.hasNext()) {
            const QString key = Unescape(it.next().captured(1));
            used.insert(key);
            // Without an entry the window would show the key itself, which for a symbolic key is
            // not text meant for users.
            EXPECT_TRUE(known.contains(key))
                << name.toStdString() << " looks up \"" << key.toStdString() << "\", which no catalogue has";
        }
    }
    // Once the window exists, every catalogue key must also be looked up somewhere.
    if (QFile::exists(dir.filePath(QStringLiteral("CompatWindow.cpp")))) {
        // A key handed over in a variable is not seen by the search, so it counts as used only if
        // its literal stands directly in a lookup call somewhere.
        for (const QString& key : known)
            EXPECT_TRUE(used.contains(key)) << "catalogue key \"" << key.toStdString() << "\" is never looked up";
    }
}

// Runs its tests once per language with that language's catalogue in use. The catalogue affects
// the whole process, so it is dropped again after each test and the next one starts without it.
class CompiledCatalogue : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(UseCatalogue(QString::fromLatin1(GetParam()))); }
    void TearDown() override { UseCatalogue(QString()); }
};

// Goes through translate as the program does, so it also notices a .qm file that is out of step
// with its .ts source.
TEST_P(CompiledCatalogue, EveryKeyResolvesToText)
{
    const bool english = QLatin1String(GetParam()) == QLatin1String("en");
    for (const Key& k : kKeys) {
        const QString shown = QCoreApplication::translate("CompatWindow", k.key);
        const QString key = QString::fromUtf8(k.key);
        SCOPED_TRACE(k.key);
        EXPECT_FALSE(shown.isEmpty());
        // Where a catalogue has no translation, translate returns the key. In English the
        // inequality is asked only of keys with a space and no closing dots: "RAM Pass" must
        // change, while "Checking Memory..." may read the same. In French and German both must
        // change.
        if (key == QLatin1String("HTML (*.html *.htm)") || (english && !k.englishEntry)) {
            EXPECT_EQ(shown, key);
        } else if (key != QLatin1String("USB") && key != QLatin1String("Version %1") &&
                   (english ? key.contains(QLatin1Char(' ')) && !key.endsWith(QLatin1String("...")) : true)) {
            // Symbolic keys and English wording alike are replaced.
            EXPECT_NE(shown, key);
        }
    }
    const QString more = QCoreApplication::translate("CompatWindow", "Find out more link");
    // The address comes from the build settings, so the test follows when the product page
    // changes.
    const QString url = QString::fromLatin1(HVX::Ui::Settings::ProductPageUrl);
    EXPECT_TRUE(more.contains(QStringLiteral("href=\"") + url + QStringLiteral("\""))) << more.toStdString();
    EXPECT_FALSE(more.contains(QLatin1Char('@')));
    // The visible link text must be the address without its scheme. The copy is needed because
    // remove edits the string in place.
    EXPECT_TRUE(more.contains(QStringLiteral(">") +
                              QString(url).remove(QRegularExpression(QStringLiteral("^[a-z]+://"))) +
                              QStringLiteral("</a>")));
    EXPECT_NE(QCoreApplication::translate("CompatWindowClass", "Copyright Notice."),
              QStringLiteral("Copyright Notice."));
}

INSTANTIATE_TEST_SUITE_P(Languages, CompiledCatalogue, ::testing::ValuesIn(kLanguages));

// Confirms that a null language leaves no catalogue in use, which the teardown of the fixtures
// relies on.
TEST(NoCatalogue, KeysShowThemselves)
{
    ASSERT_TRUE(UseCatalogue(QString()));
    EXPECT_EQ(QCoreApplication::translate("CompatWindow", "Result Summary Pass"),
              QStringLiteral("Result Summary Pass"));
}

// Checks the resources from both sides: each listed file must exist, and the directories must hold
// no file beyond the list.
TEST(Resources, AllFilesAreCompiledInAtTheirSizesEachImageAlsoAtTwice)
{
    EnsureUiApplication();
    const std::pair<const char*, QSize> images[] = {
        {"halvex.png", {64, 64}},
        {"logo_wordmark.png", {64, 64}},
        {"logo.png", {50, 32}},
        {"logo2.png", {50, 32}},
        {"close-default.png", {24, 24}},
        {"close-on.png", {24, 24}},
        {"minimize-default.png", {24, 24}},
        {"minimize-on.png", {24, 24}},
        {"back-arrow-default.png", {48, 48}},
        {"back-arrow-on.png", {48, 48}},
        {"checkbox-default.png", {24, 24}},
        {"checkbox-on.png", {24, 24}},
        {"check-result.png", {24, 24}},
        {"minspec-result.png", {24, 24}},
        {"failure-result.png.png", {24, 24}},
        {"warning-result.png", {24, 24}},
        {"expand-button-default.png", {24, 24}},
        {"expand-button-on.png", {24, 24}},
        {"result-pass-symbol.png", {48, 48}},
        {"result-pass-minspec-symbol.png", {48, 48}},
        {"result-fail-symbol.png", {48, 48}},
        {"result-unknown-symbol.png", {48, 48}},
        {"no_wi_fi_updated_grey.png", {56, 44}},
        {"save.png", {24, 24}},
        {"reload.png", {24, 24}},
        {"di.png", {465, 240}},
    };
    int count = 0;
    for (const auto& [name, size] : images) {
        // A missing or unreadable file gives a null image of size 0 x 0, so the size check also
        // covers existence.
        const QImage image(QStringLiteral(":/CompatWindow/Resources/") + QString::fromLatin1(name));
        EXPECT_EQ(image.size(), size) << name;
        EXPECT_TRUE(image.hasAlphaChannel()) << name;
        ++count;
        // Qt looks for the sharp copy by inserting "@2x" before the last dot.
        QString sharp = QString::fromLatin1(name);
        sharp.insert(sharp.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        const QImage twice(QStringLiteral(":/CompatWindow/Resources/") + sharp);
        EXPECT_EQ(twice.size(), size * 2) << sharp.toStdString();
        ++count;
    }
    const char* const others[] = {
        "Resources/Compatibility.json",
        "Resources/HalvexSans-Rg.ttf",
        "Resources/HalvexSans-Sm.ttf",
        "Resources/SavedResultsTemplate_en.html",
        "Resources/SavedResultsTemplate_fr.html",
        "Resources/SavedResultsTemplate_de.html",
        "rigscoutgui_en.qm",
        "rigscoutgui_fr.qm",
        "rigscoutgui_de.qm",
    };
    for (const char* name : others) {
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/CompatWindow/") + QString::fromLatin1(name))) << name;
        ++count;
    }
    // 26 images in two sizes make 52, and the 9 other files bring the total to 61.
    EXPECT_EQ(count, 61);
    QStringList all;
    for (const QString& dir : {QStringLiteral(":/CompatWindow"), QStringLiteral(":/CompatWindow/Resources")})
        for (const QString& f : QDir(dir).entryList(QDir::Files))
            all << f;
    // Finds files that were added to the resources but not to the lists above; the message names
    // all files present. Only files are listed, so the Resources directory itself is not counted.
    EXPECT_EQ(all.size(), 61) << all.join(QLatin1Char(' ')).toStdString();
}

// The family name comes from inside the font file, not from its file name, and code or style
// sheets that ask for a font must use exactly that name.
TEST(Resources, FontsCarryTheirFamilyNames)
{
    EnsureUiApplication();
    const std::pair<const char*, const char*> fonts[] = {{"HalvexSans-Rg.ttf", "Halvex Sans"},
                                                         {"HalvexSans-Sm.ttf", "Halvex Sans SemiBold"}};
    for (const auto& [file, family] : fonts) {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/CompatWindow/Resources/") + file);
        // addApplicationFont returns -1 on failure, and there would be no families to compare.
        ASSERT_GE(id, 0) << file;
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList(QString::fromLatin1(family)));
    }
}

// Checks the raw bytes first, for byte order mark and line ends, and then the decoded text for
// what the saved page depends on.
TEST(Resources, TemplatesHaveEveryPlaceholderLineEndsAndImages)
{
    EnsureUiApplication();
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        QFile file(QStringLiteral(":/CompatWindow/Resources/SavedResultsTemplate_") + lang + QStringLiteral(".html"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const bool bom = bytes.startsWith("\xEF\xBB\xBF");
        // The French and German templates begin with a UTF-8 byte order mark, the English one does
        // not.
        EXPECT_EQ(bom, QLatin1String(lang) != QLatin1String("en"));
        // Each LF must belong to a CR LF pair: one bare LF makes the first count larger than the
        // second.
        EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << "CR LF line ends only";
        const QString text = QString::fromUtf8(bytes);
        // The lookahead keeps a longer number from standing in for a shorter one: "%17" does not
        // satisfy the search for "%1".
        for (int n = 1; n <= 18; ++n)
            EXPECT_TRUE(
                text.contains(QRegularExpression(QStringLiteral("%") + QString::number(n) + QStringLiteral("(?!\\d)"))))
                << "%" << n;
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("%(19|[2-9]\\d)"))));
        // The results must sit alone on the line between the two markers, with exactly these line
        // ends.
        EXPECT_TRUE(text.contains(
            QStringLiteral("\r\n// BEGIN_JSON_SERIALIZED_RESULTS\r\n%17\r\n// END_JSON_SERIALIZED_RESULTS\r\n")));
        // The fifth placeholder is a CSS display value, so whatever fills it decides whether the
        // container is shown.
        EXPECT_TRUE(text.contains(QStringLiteral("#orderPcContainer {\r\n    display: %5;")));
        EXPECT_TRUE(
            text.contains(QStringLiteral("href=\"") + QString::fromLatin1(HVX::Compat::Settings::SupportPageUrl)));
        EXPECT_FALSE(text.contains(QLatin1Char('@')));
        // Two embedded PNGs: the mark 80 x 50 and the word mark 120 x 32.
        QList<QSize> sizes;
        // The sizes are collected in document order, so swapping the two images fails, as does an
        // extra one or data that does not decode.
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\"")).globalMatch(text);
        while (it.hasNext())
            sizes << QImage::fromData(QByteArray::fromBase64(it.next().captured(1).toLatin1()), "PNG").size();
        EXPECT_EQ(sizes, QList<QSize>({QSize(80, 50), QSize(120, 32)}));
    }
}

}  // namespace
