/*
 * Checks the helpers behind the saved results page one at a time, with no window involved: filling
 * placeholders, escaping JSON for an HTML comment, cutting it out again, the symbol for a verdict
 * and the choice of template. Escaping and cutting are two ends of one path, as the JSON put into
 * the page has to be readable from it later. Only the template tests need an application object.
 */
#include "ui/SavedResults.h"

#include "tests/support/UiTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(FillPlaceholdersTest, FillsInOnePassWithoutReSubstitutingValues)
{
    // A device name carrying "%3" must come out as typed, not as the third value.
    const QString filled = FillPlaceholders(
        QStringLiteral("<%1|%2|%3|%10|%11>"),
        {QStringLiteral("a%3"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("4"), QStringLiteral("5"),
         QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("ten")});
    // %10 is read as the tenth value, not as %1 and a zero. %11 has no value in a list of ten and
    // stays as written.
    EXPECT_EQ(filled, QStringLiteral("<a%3|b|c|ten|%11>"));
    // Percent signs that are no placeholder stay.
    EXPECT_EQ(FillPlaceholders(QStringLiteral("100% %0 %"), {QStringLiteral("x")}), QStringLiteral("100% %0 %"));
}

TEST(EscapeJsonForHtmlCommentTest, CannotCloseTheCommentAndParsesToTheSameValue)
{
    const std::string json = R"({"Name": "evil --> <script>alert(1)</script> & co", "Plain": "x"})";
    const std::string escaped = EscapeJsonForHtmlComment(json);
    // Without angle brackets the text can hold neither "-->" nor a tag.
    EXPECT_EQ(escaped.find('<'), std::string::npos);
    EXPECT_EQ(escaped.find('>'), std::string::npos);
    EXPECT_EQ(escaped.find('&'), std::string::npos);
    const QJsonDocument original = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    const QJsonDocument roundTrip = QJsonDocument::fromJson(QByteArray::fromStdString(escaped));
    ASSERT_TRUE(roundTrip.isObject());
    // Equal after parsing, so the replacements must be escapes that JSON itself undoes; HTML
    // entities would stay in the strings.
    EXPECT_EQ(original, roundTrip);
}

TEST(ExtractSavedResultsJsonTest, CutsBetweenTheMarkers)
{
    const QString page = QStringLiteral("<html><!--\n// BEGIN_JSON_SERIALIZED_RESULTS\n{\"a\": 1}\n"
                                        "// END_JSON_SERIALIZED_RESULTS\n--></html>");
    // The line breaks next to the markers are not part of the result.
    EXPECT_EQ(ExtractSavedResultsJson(page), QStringLiteral("{\"a\": 1}"));
    EXPECT_TRUE(ExtractSavedResultsJson(QStringLiteral("no markers")).isEmpty());
}

TEST(SavedResultSymbolTest, OneSymbolPerVerdict)
{
    EXPECT_EQ(SavedResultSymbol(0), QStringLiteral("<font color=\"green\">+</font>"));
    EXPECT_EQ(SavedResultSymbol(1), QStringLiteral("<font color=\"green\">-</font>"));
    EXPECT_EQ(SavedResultSymbol(2), QStringLiteral("<font color=\"red\">X</font>"));
    EXPECT_EQ(SavedResultSymbol(3), QStringLiteral("<font color=\"#efca00\">?</font>"));
    // Numbers outside 0 to 3 give an empty text, on either side of the range.
    EXPECT_TRUE(SavedResultSymbol(7).isEmpty());
    EXPECT_TRUE(SavedResultSymbol(-1).isEmpty());
}

struct TemplateCase {
    const char* code;
    const char* expectedLanguage;  // the template that must be chosen
};

class TemplateChoiceTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateChoiceTest, CodeWithoutTemplateFallsBackToItsLanguageThenEnglish)
{
    EnsureApplication();
    const TemplateCase c = GetParam();
    const QString chosen = LoadSavedResultsTemplate(QString::fromLatin1(c.code));
    const QString expected = LoadSavedResultsTemplate(QString::fromLatin1(c.expectedLanguage));
    // Two failed loads would compare equal, so an empty template has to stop the test first.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(chosen, expected);
    // The template comes back unfilled, with its placeholders still in it.
    EXPECT_TRUE(chosen.contains(QStringLiteral("%18")));
    // Neither a byte order mark nor carriage returns may reach the page.
    EXPECT_FALSE(chosen.startsWith(QChar(0xFEFF)));
    EXPECT_FALSE(chosen.contains(QLatin1Char('\r')));
}

// "de_AT" falls back to "de", and "zh" has no template and gets English. "FR" gets English too, as
// the code is matched with its case.
INSTANTIATE_TEST_SUITE_P(Languages, TemplateChoiceTest,
                         ::testing::Values(TemplateCase{"en", "en"}, TemplateCase{"fr_FR", "fr"},
                                           TemplateCase{"de_AT", "de"}, TemplateCase{"zh", "en"},
                                           TemplateCase{"FR", "en"}, TemplateCase{"", "en"}));

// Without this, the fallback cases would also pass if each code led to the same text.
TEST(TemplateChoiceTest, TheThreeTemplatesDiffer)
{
    EnsureApplication();
    const QString en = LoadSavedResultsTemplate(QStringLiteral("en"));
    EXPECT_NE(en, LoadSavedResultsTemplate(QStringLiteral("fr")));
    EXPECT_NE(en, LoadSavedResultsTemplate(QStringLiteral("de")));
}

}  // namespace
