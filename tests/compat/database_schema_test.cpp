// The one description of the database against the loader and the shipped copy:
// every list and key it names is one the loader reads, in the form it names.

#include "compat/CompatibilityDatabase.h"
#include "compat/DatabaseSchema.h"
#include "machine/FileRead.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

namespace HVX {
namespace Compat {
namespace {

using HVX::Testing::SourceDir;

// A value in the key's form that the loader takes. Every text is "x", so the
// vendor maps map the vendor the lists name.
std::string GoodValue(KeyForm form)
{
    switch (form) {
    case KeyForm::VendorName: return "\"x\"";
    case KeyForm::VendorId:
    case KeyForm::ProductId: return "\"1234\"";
    case KeyForm::Revision: return "\"00C7\"";
    case KeyForm::OsToken: return "\"WIN_10\"";
    case KeyForm::DriverVersion: return "\"1.2.3.4\"";
    case KeyForm::Integer: return "1";
    case KeyForm::Text: return "\"x\"";
    }
    return "null";
}

// One entry with every key of the shape in its form, but `without` left out and
// `wrong` written as an array, which no form is.
std::string Entry(const ListShape& shape, const std::string& without, const std::string& wrong)
{
    std::string entry = "{";
    for (const auto& key : shape.Keys) {
        if (key.Name == without)
            continue;
        if (entry.size() > 1)
            entry += ", ";
        entry += std::string("\"") + key.Name + "\": " + (key.Name == wrong ? "[]" : GoodValue(key.Form));
    }
    return entry + "}";
}

// Every list of the schema with one entry.
std::string Document(DatabaseList list, const std::string& without, const std::string& wrong)
{
    std::string json = "{\"Serial\": 1";
    for (const auto& shape : DatabaseShapes()) {
        const bool target = shape.List == list;
        json += std::string(", \"") + shape.Name + "\": [" +
                Entry(shape, target ? without : std::string(), target ? wrong : std::string()) + "]";
    }
    return json + "}";
}

TEST(DatabaseSchemaTest, AnEntryWithEveryKeyInItsFormLoads)
{
    CompatibilityDatabase db;
    std::string error;
    ASSERT_TRUE(LoadCompatibilityDatabaseFromMemory(Document(DatabaseList::UsbVidMap, "", ""), db, &error)) << error;
    for (const auto& shape : DatabaseShapes()) {
        const std::size_t size = shape.Family == ListFamily::Usb         ? UsbList(db, shape.List).size()
                                 : shape.Family == ListFamily::VideoCard ? VideoCardList(db, shape.List).size()
                                 : shape.Family == ListFamily::Cpu       ? CpuList(db, shape.List).size()
                                                                         : 1u;
        EXPECT_EQ(size, 1u) << shape.Name;
    }
    // The vendor maps gave the lists their vendor; the OS token and the "Any"-free ids read as written.
    ASSERT_EQ(db.UsbWhiteList.size(), 1u);
    EXPECT_EQ(db.UsbWhiteList[0].VendorId, 0x1234);
    EXPECT_EQ(db.UsbWhiteList[0].Os, WindowsVersion::WIN_10);
    EXPECT_EQ(db.UsbWhiteList[0].DriverVersion.ToString(), "1.2.3.4");
    ASSERT_EQ(db.VideoCardMinSpecList.size(), 1u);
    EXPECT_EQ(db.VideoCardMinSpecList[0].SubsysRevId, 0xC7);
}

// Each key the schema names is read by the loader: a required one that is
// missing, and any one of the wrong type, is refused at exactly that place.
TEST(DatabaseSchemaTest, TheLoaderReadsEveryKeyItNames)
{
    for (const auto& shape : DatabaseShapes()) {
        for (const auto& key : shape.Keys) {
            const std::string place = std::string(shape.Name) + "[0]." + key.Name + ": ";
            CompatibilityDatabase db;
            std::string error;
            if (key.Required) {
                EXPECT_FALSE(LoadCompatibilityDatabaseFromMemory(Document(shape.List, key.Name, ""), db, &error))
                    << place << "missing";
                EXPECT_EQ(error, place + "missing");
            }
            // The older revision key is read only without RevID.
            const bool oldRevision = std::string(key.Name) == DatabaseKey::OldRevision;
            std::string doc = Document(shape.List, oldRevision ? DatabaseKey::Revision : "", key.Name);
            EXPECT_FALSE(LoadCompatibilityDatabaseFromMemory(doc, db, &error)) << place << "of the wrong type";
            EXPECT_EQ(error.rfind(place, 0), 0u) << error;
            if (oldRevision) {
                doc = Document(shape.List, "", key.Name);
                EXPECT_TRUE(LoadCompatibilityDatabaseFromMemory(doc, db, &error))
                    << "RevID wins over " << key.Name << ": " << error;
            }
        }
    }
}

TEST(DatabaseSchemaTest, TheShippedDatabaseHoldsTheListsInTheirOrder)
{
    std::string content, error;
    ASSERT_EQ(
        ReadWholeFile(PathFromUtf8(SourceDir() + "/ui/resources/Compatibility.json"), MaxDatabaseBytes, content, error),
        FileReadStatus::Ok)
        << error;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseCommentsFlag>(content.data(), content.size());
    ASSERT_FALSE(doc.HasParseError());
    std::vector<std::string> members, lists;
    for (const auto& m : doc.GetObject()) {
        if (std::string(m.name.GetString()) != DatabaseSerialMember)
            members.emplace_back(m.name.GetString());
    }
    for (const auto& shape : DatabaseShapes())
        lists.emplace_back(shape.Name);
    EXPECT_EQ(members, lists);
    for (const auto& shape : DatabaseShapes()) {
        EXPECT_EQ(&Shape(shape.List), &shape);
        EXPECT_EQ(FindShape(shape.Name), &shape);
    }
    EXPECT_EQ(FindShape(DatabaseSerialMember), nullptr);
}

TEST(DatabaseSchemaTest, AnySpellingsAndSystemTokens)
{
    for (const char* any : {"Any", "ANY", "any"})
        EXPECT_TRUE(IsAnyProductId(any)) << any;
    EXPECT_FALSE(IsAnyProductId("aNy"));
    for (const char* any : {"Any", "aNy", ""})
        EXPECT_TRUE(IsAnyRevision(any)) << any;
    EXPECT_FALSE(IsAnyRevision("Anything"));
    for (const char* token : {"WIN_ANY", "Any", "any", "ANY", "Windows - Any Version"})
        EXPECT_EQ(ParseOsToken(token), WindowsVersion::WIN_ANY) << token;
    EXPECT_EQ(ParseOsToken("win_10"), WindowsVersion::WIN_UNKNOWN);
    EXPECT_EQ(DatabaseOsToken(WindowsVersion::WIN_ANY), "WIN_ANY");
    const std::pair<WindowsVersion, const char*> written[] = {
        {WindowsVersion::WIN_OTHER, "WIN_OTHER"}, {WindowsVersion::WIN_XP, "WIN_XP"},
        {WindowsVersion::WIN_VISTA, "WIN_VISTA"}, {WindowsVersion::WIN_7_SP0, "WIN_7_SP0"},
        {WindowsVersion::WIN_7_SP1, "WIN_7_SP1"}, {WindowsVersion::WIN_8_0, "WIN_8_0"},
        {WindowsVersion::WIN_8_1, "WIN_8_1"},     {WindowsVersion::WIN_10, "WIN_10"},
        {WindowsVersion::WIN_ANY, "WIN_ANY"}};
    for (const auto& [code, token] : written) {
        EXPECT_EQ(DatabaseOsToken(code), token);
        EXPECT_EQ(ParseOsToken(token), code) << token;
    }
    EXPECT_EQ(DatabaseOsToken(WindowsVersion::WIN_UNKNOWN), "");
    EXPECT_EQ(DatabaseOsToken(WindowsVersion(0)), "");
}

}  // namespace
}  // namespace Compat
}  // namespace HVX
