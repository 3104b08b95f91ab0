/*
 * Checks the loader of the compatibility database from four sides. The shipped JSON file is loaded
 * once and its counts, order and single entries are compared with fixed values. Small documents
 * held in memory then show how texts become numbers, versions and system codes, how the serial
 * number is read, and which documents are refused. The last tests go through real files in a
 * temporary directory. The conversion and refusal cases are tables, so a new case is a new row and
 * the one test body runs it. A refused document has to leave the eight lists empty and give an
 * error that names the place.
 */
#include "compat/CompatibilityDatabase.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "machine/TextConvert.h"
#include "tests/support/SourceTree.h"

using namespace HVX::Compat;
using HVX::Testing::SourceDir;

namespace {

// The path leads into the source tree, so the tests read the file as it is checked in. It is
// widened from UTF-8 because the loader takes a wide path.
std::wstring EmbeddedDatabasePath()
{
    return Utf8ToWide(SourceDir() + "/ui/resources/Compatibility.json");
}

// Looks at the eight requirement lists only. The serial number is not part of the answer, so a
// database with a serial and no entries still counts as empty.
bool IsEmpty(const CompatibilityDatabase& db)
{
    return db.CpuWhiteList.empty() && db.CpuMinSpecList.empty() && db.CpuBlackList.empty() && db.UsbWhiteList.empty() &&
           db.UsbMinSpecList.empty() && db.UsbBlackList.empty() && db.VideoCardWhiteList.empty() &&
           db.VideoCardMinSpecList.empty();
}

// The loaded database is static and shared by the tests of this fixture, so they may read it but
// must not change it. Each of them asserts loaded_ first, because indexing into lists that failed
// to load would be out of range.
class EmbeddedDatabase : public ::testing::Test {
protected:
    // GoogleTest runs this once before the first test of the suite, which saves parsing the file
    // again for each test. The result is kept in loaded_ and error_ so that every test can report
    // why the load failed.
    static void SetUpTestSuite()
    {
        std::string error;
        loaded_ = LoadCompatibilityDatabase(EmbeddedDatabasePath(), db_, &error);
        error_ = error;
    }
    static CompatibilityDatabase db_;
    static bool loaded_;
    static std::string error_;
};
CompatibilityDatabase EmbeddedDatabase::db_;
bool EmbeddedDatabase::loaded_ = false;
std::string EmbeddedDatabase::error_;

TEST_F(EmbeddedDatabase, LoadsWithTheTabledCounts)
{
    ASSERT_TRUE(loaded_) << error_;
    // The counts are exact, so adding or removing an entry in the shipped file means changing the
    // number here as well. The tests below index into these lists and rely on their order.
    EXPECT_EQ(db_.UsbWhiteList.size(), 19u);
    EXPECT_EQ(db_.UsbMinSpecList.size(), 0u);
    EXPECT_EQ(db_.UsbBlackList.size(), 6u);
    EXPECT_EQ(db_.VideoCardWhiteList.size(), 40u);
    EXPECT_EQ(db_.VideoCardMinSpecList.size(), 5u);
    EXPECT_EQ(db_.CpuWhiteList.size(), 75u);
    EXPECT_EQ(db_.CpuMinSpecList.size(), 16u);
    EXPECT_EQ(db_.CpuBlackList.size(), 379u);
    EXPECT_EQ(db_.Serial.Written, DatabaseSerial::Form::Integer);
    // Only a lower bound, so the number can go up with a new publication of the lists without
    // touching this test.
    EXPECT_GE(db_.Serial.Number, 1);
}

TEST_F(EmbeddedDatabase, UsbEntriesInArrayOrder)
{
    ASSERT_TRUE(loaded_) << error_;
    const UsbRequirement& first = db_.UsbWhiteList.front();
    EXPECT_EQ(first.VendorId, 0x8086);
    EXPECT_EQ(first.ProductId, 0x8D31);
    EXPECT_EQ(first.Os, WindowsVersion::WIN_7_SP1);
    EXPECT_EQ(first.DriverProviderName, L"Intel");
    EXPECT_EQ(first.DriverVersion, (VersionQuad{4, 0, 4, 51}));

    // The same device as the first entry, but for Windows 10 with another provider and version.
    // One vendor and product pair may thus stand in the list several times, once for each system
    // it is judged on.
    const UsbRequirement& win10 = db_.UsbWhiteList[12];
    EXPECT_EQ(win10.VendorId, 0x8086);
    EXPECT_EQ(win10.ProductId, 0x8D31);
    EXPECT_EQ(win10.Os, WindowsVersion::WIN_10);
    EXPECT_EQ(win10.DriverProviderName, L"Microsoft");
    EXPECT_EQ(win10.DriverVersion, (VersionQuad{6, 3, 9600, 17393}));

    const UsbRequirement& amd = db_.UsbWhiteList[5];
    EXPECT_EQ(amd.VendorId, 0x1022);
    EXPECT_EQ(amd.ProductId, 0x7812);
    EXPECT_EQ(amd.DriverProviderName, L"Advanced Micro Devices");
    EXPECT_EQ(amd.DriverVersion, (VersionQuad{1, 1, 0, 153}));

    const UsbRequirement& fresco = db_.UsbWhiteList.back();
    EXPECT_EQ(fresco.VendorId, 0x8086);
    EXPECT_EQ(fresco.ProductId, 0x9CB1);

    // Both arrays follow the blacklist entry by entry, so a change to the list in the file has to
    // be made in both. A product of -1 is what the loader stores for "Any"; the first three
    // vendors are listed with every product.
    const int32_t blackVendors[] = {0x1106, 0x1B6F, 0x1912, 0x1B21, 0x104C, 0x1022};
    const int32_t blackProducts[] = {-1, -1, -1, 0x1042, 0x8241, 0x7814};
    for (size_t i = 0; i < db_.UsbBlackList.size(); ++i) {
        const UsbRequirement& e = db_.UsbBlackList[i];
        EXPECT_EQ(e.VendorId, blackVendors[i]) << i;
        EXPECT_EQ(e.ProductId, blackProducts[i]) << i;
        EXPECT_EQ(e.Os, WindowsVersion::WIN_ANY) << i;
        // The blacklist entries carry no driver, so the provider stays empty and the version stays
        // at four zeros.
        EXPECT_TRUE(e.DriverProviderName.empty()) << i;
        EXPECT_EQ(e.DriverVersion, (VersionQuad{0, 0, 0, 0})) << i;
    }
}

TEST_F(EmbeddedDatabase, GraphicsEntriesInArrayOrder)
{
    ASSERT_TRUE(loaded_) << error_;
    const VideoCardInfo& titanZ = db_.VideoCardWhiteList.front();
    EXPECT_EQ(titanZ.Name, L"NVIDIA GeForce GTX TITAN Z");
    // The loader fills both names from the single "Name" member of the entry.
    EXPECT_EQ(titanZ.WhitelistName, titanZ.Name);
    EXPECT_EQ(titanZ.VendorId, 0x10DE);
    EXPECT_EQ(titanZ.ProductId, 0x1001);
    // 255 is the value for any revision. The loader also stores it when an entry has no revision
    // key, as the RevisionForms case shows.
    EXPECT_EQ(titanZ.SubsysRevId, 255);
    EXPECT_EQ(titanZ.VRamMb, 0);
    EXPECT_EQ(titanZ.Compatibility, CompatResult::PASS);
    EXPECT_TRUE(titanZ.DriverVersion.empty());
    EXPECT_EQ(titanZ.SubsysVendorId, 0);

    const VideoCardInfo& gtx1080 = db_.VideoCardWhiteList[19];
    EXPECT_EQ(gtx1080.Name, L"NVIDIA GeForce GTX 1080");
    EXPECT_EQ(gtx1080.ProductId, 0x1B80);

    const VideoCardInfo& rx480 = db_.VideoCardWhiteList.back();
    EXPECT_EQ(rx480.Name, L"AMD RX 480");
    EXPECT_EQ(rx480.VendorId, 0x1002);
    EXPECT_EQ(rx480.ProductId, 0x67DF);
    EXPECT_EQ(rx480.SubsysRevId, 0xC7);

    int nvidia = 0;
    int amd = 0;
    for (const VideoCardInfo& e : db_.VideoCardWhiteList) {
        // The comparison adds 1 or 0. The totals of 33 and 7 make up the 40 entries counted above,
        // so no entry has a third vendor or an unmapped one, which would read as 0.
        nvidia += e.VendorId == 0x10DE;
        amd += e.VendorId == 0x1002;
        // Compares addresses, which works because both references point into the same vector. The
        // last entry is the only one tied to a single revision, 0xC7.
        if (&e != &rx480) {
            EXPECT_EQ(e.SubsysRevId, 255) << WideToUtf8(e.Name);
        }
    }
    EXPECT_EQ(nvidia, 33);
    EXPECT_EQ(amd, 7);

    const auto& min = db_.VideoCardMinSpecList;
    EXPECT_EQ(min[0].Name, L"NVIDIA GTX 960");
    EXPECT_EQ(min[0].ProductId, 0x1401);
    EXPECT_EQ(min[2].Name, L"AMD RX 470");
    EXPECT_EQ(min[2].SubsysRevId, 0xCF);
    EXPECT_EQ(min[3].SubsysRevId, 0xC5);
    EXPECT_EQ(min[4].Name, L"NVIDIA GeForce GTX 980M");
    EXPECT_EQ(min[4].ProductId, 0x13D7);
}

// Finds an entry by its numbers and flags alone. All four values must be equal and the name must
// be empty, so a named entry with the same numbers is no match.
bool HasHeuristic(const std::vector<CpuRequirement>& list, int core, int gen, int tag, const std::wstring& flags)
{
    for (const CpuRequirement& e : list) {
        if (e.CoreType == core && e.Generation == gen && e.PerfTag == tag && e.Flags == flags && e.NameSubStr.empty()) {
            return true;
        }
    }
    return false;
}

// Counts the entries that go by processor name. The rest of a list goes by core type, generation,
// tag and flags: 9 named of 75 leaves 66 such entries in the whitelist.
size_t CountNamed(const std::vector<CpuRequirement>& list)
{
    size_t n = 0;
    for (const CpuRequirement& e : list) {
        n += !e.NameSubStr.empty();
    }
    return n;
}

TEST_F(EmbeddedDatabase, ProcessorEntries)
{
    ASSERT_TRUE(loaded_) << error_;
    EXPECT_EQ(CountNamed(db_.CpuWhiteList), 9u);
    EXPECT_EQ(CountNamed(db_.CpuMinSpecList), 7u);
    EXPECT_EQ(CountNamed(db_.CpuBlackList), 0u);

    const CpuRequirement& named = db_.CpuWhiteList.front();
    // The blank at the end belongs to the text. The loader must not trim it, or the stored name
    // would no longer be the one written in the file.
    EXPECT_EQ(named.NameSubStr, L"Intel(R) Core(TM) i7-7700K ");
    // The lower-case copy is made while loading; the file holds only the name as written.
    EXPECT_EQ(named.NameSubStrLower, L"intel(r) core(tm) i7-7700k ");
    EXPECT_EQ(named.CoreType, 0);
    EXPECT_TRUE(named.Flags.empty());
    EXPECT_EQ(db_.CpuMinSpecList.front().NameSubStr, L"AMD FX(tm)-4350 ");

    EXPECT_TRUE(HasHeuristic(db_.CpuWhiteList, 7, 4, 790, L"K"));
    EXPECT_TRUE(HasHeuristic(db_.CpuWhiteList, 7, 7, 820, L"HK"));
    EXPECT_TRUE(HasHeuristic(db_.CpuWhiteList, 5, 6, 500, L"TE"));
    EXPECT_TRUE(HasHeuristic(db_.CpuMinSpecList, 3, 6, 100, L""));
    EXPECT_TRUE(HasHeuristic(db_.CpuMinSpecList, 7, 2, 600, L"K"));
    EXPECT_TRUE(HasHeuristic(db_.CpuBlackList, 3, 4, 0, L"M"));
    EXPECT_TRUE(HasHeuristic(db_.CpuBlackList, 7, 1, 990, L"X"));
    EXPECT_TRUE(HasHeuristic(db_.CpuBlackList, 5, 4, 402, L"EC"));
    // This is the combination found in the whitelist above, so it must not turn up in the
    // blacklist too.
    EXPECT_FALSE(HasHeuristic(db_.CpuBlackList, 7, 4, 790, L"K"));
    // Covers the whole blacklist, which has no named entries. An entry with a forgotten core type
    // or generation would be loaded with 0 there and fail here.
    for (const CpuRequirement& e : db_.CpuBlackList) {
        EXPECT_TRUE(e.CoreType == 3 || e.CoreType == 5 || e.CoreType == 7);
        EXPECT_GE(e.Generation, 1);
        EXPECT_LE(e.Generation, 6);
    }
}

// Loads the same bytes by way of memory and compares them with the copy loaded from the file, so
// the two entry points cannot drift apart. It samples the blacklist's tags and flags and one
// driver version instead of comparing every member.
TEST_F(EmbeddedDatabase, MemoryCopyLoadsTheSame)
{
    ASSERT_TRUE(loaded_) << error_;
    std::ifstream in(SourceDir() + "/ui/resources/Compatibility.json", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration. The stream is binary so that line ends are not translated on Windows.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CompatibilityDatabase fromMemory;
    ASSERT_TRUE(LoadCompatibilityDatabaseFromMemory(bytes, fromMemory));
    ASSERT_EQ(fromMemory.CpuBlackList.size(), db_.CpuBlackList.size());
    for (size_t i = 0; i < fromMemory.CpuBlackList.size(); ++i) {
        EXPECT_EQ(fromMemory.CpuBlackList[i].PerfTag, db_.CpuBlackList[i].PerfTag);
        EXPECT_EQ(fromMemory.CpuBlackList[i].Flags, db_.CpuBlackList[i].Flags);
    }
    ASSERT_EQ(fromMemory.UsbWhiteList.size(), db_.UsbWhiteList.size());
    EXPECT_EQ(fromMemory.UsbWhiteList[7].DriverVersion, db_.UsbWhiteList[7].DriverVersion);
}

// ---- Conversions of entry members ---------------------------------------

struct ConversionCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    const char* json;
    // Runs after the document has loaded without error. A document that should fail belongs in
    // kRejects instead.
    std::function<void(const CompatibilityDatabase&)> check;
};

class DatabaseConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(DatabaseConversion, LoadsAndConverts)
{
    CompatibilityDatabase db;
    std::string error;
    ASSERT_TRUE(LoadCompatibilityDatabaseFromMemory(GetParam().json, db, &error)) << error;
    GetParam().check(db);
}

// The vendor maps are macros because the cases join them with neighbouring string literals at
// compile time, which a constant could not do. The text has no outer braces, so each case adds its
// own.
#define USB_MAP R"("UsbVidMap": [{"Vendor": "Intel", "VID": "8086"}, {"Vendor": "ASMedia", "VID": "1B21"}])"
#define GPU_MAP R"("VideoCardVidMap": [{"Vendor": "AMD", "VID": "1002"}, {"Vendor": "NVIDIA", "VID": "10DE"}])"

const ConversionCase kConversions[] = {
    {"EmptyObjectGivesEightEmptyLists", "{}", [](const CompatibilityDatabase& db) { EXPECT_TRUE(IsEmpty(db)); }},
    {"EmptyArrays", R"({"UsbVidMap": [], "UsbWhiteList": [], "CpuBlackList": []})",
     [](const CompatibilityDatabase& db) { EXPECT_TRUE(IsEmpty(db)); }},
    {"CommentsAndUnknownMembersIgnored",
     "// maintained by hand\n{ /* lists */ \"CpuWhiteList\": [ {\"Comment\": \"x\", \"NameSubStr\": \"AMD Ryzen \"} // r\n ],"
     " \"Unrelated\": 5 }",
     [](const CompatibilityDatabase& db) {
         // The document has comments in both styles, an unknown member in the entry and another in
         // the root. None of them may stop the load or add an entry.
         ASSERT_EQ(db.CpuWhiteList.size(), 1u);
         EXPECT_EQ(db.CpuWhiteList[0].NameSubStr, L"AMD Ryzen ");
         EXPECT_EQ(db.CpuWhiteList[0].NameSubStrLower, L"amd ryzen ");
     }},
    {"PidAnySpellings",
     "{" USB_MAP R"(, "UsbBlackList": [{"Vendor": "Intel", "PID": "Any", "OS": "Any"},
        {"Vendor": "Intel", "PID": "ANY", "OS": "any"}, {"Vendor": "Intel", "PID": "any", "OS": "ANY"},
        {"Vendor": "Intel", "PID": "aNy", "OS": "Windows - Any Version"}])"
     "}",
     [](const CompatibilityDatabase& db) {
         ASSERT_EQ(db.UsbBlackList.size(), 4u);
         EXPECT_EQ(db.UsbBlackList[0].ProductId, -1);
         EXPECT_EQ(db.UsbBlackList[1].ProductId, -1);
         EXPECT_EQ(db.UsbBlackList[2].ProductId, -1);
         // The first character is a hexadecimal digit and the second is not, so the reading ends
         // after "a" with the value 10.
         EXPECT_EQ(db.UsbBlackList[3].ProductId, 0xA);  // other spellings read as hexadecimal
         for (const auto& e : db.UsbBlackList)
             EXPECT_EQ(e.Os, WindowsVersion::WIN_ANY);
     }},
    {"OsTokens",
     "{" USB_MAP R"(, "UsbBlackList": [{"Vendor": "Intel", "PID": "1", "OS": "WIN_OTHER"},
        {"Vendor": "Intel", "PID": "1", "OS": "WIN_7_SP0"}, {"Vendor": "Intel", "PID": "1", "OS": "WIN_8_0"},
        {"Vendor": "Intel", "PID": "1", "OS": "WIN_10"}, {"Vendor": "Intel", "PID": "1", "OS": "WIN_ANY"},
        {"Vendor": "Intel", "PID": "1", "OS": "win_10"}, {"Vendor": "Intel", "PID": "1", "OS": ""},
        {"Vendor": "Intel", "PID": "1", "OS": "Windows 10"}])"
     "}",
     [](const CompatibilityDatabase& db) {
         // The numbers are written out instead of the enum names, so a renumbering of the enum
         // shows up here. The last three tokens are not known: wrong case or free text loads as
         // 255 and is not refused.
         const int expected[] = {1, 4, 6, 8, 127, 255, 255, 255};
         ASSERT_EQ(db.UsbBlackList.size(), 8u);
         for (size_t i = 0; i < 8; ++i)
             EXPECT_EQ(static_cast<int>(db.UsbBlackList[i].Os), expected[i]) << i;
     }},
    {"HexProductIds",
     "{" USB_MAP R"(, "UsbBlackList": [{"Vendor": "Intel", "PID": "8d31", "OS": "Any"},
        {"Vendor": "Intel", "PID": "  0x8D31", "OS": "Any"}, {"Vendor": "Intel", "PID": "FFFFFFFF", "OS": "Any"},
        {"Vendor": "Intel", "PID": "1042 rev b", "OS": "Any"}])"
     "}",
     [](const CompatibilityDatabase& db) {
         // Lower-case digits, leading blanks and a 0x prefix are all accepted, so the first two
         // texts give the same product.
         EXPECT_EQ(db.UsbBlackList[0].ProductId, 0x8D31);
         EXPECT_EQ(db.UsbBlackList[1].ProductId, 0x8D31);
         // FFFFFFFF still fits into 32 bits and becomes -1 as a signed number, the same value that
         // "Any" gives. One digit more is refused, see PidTooLarge.
         EXPECT_EQ(db.UsbBlackList[2].ProductId, -1);
         EXPECT_EQ(db.UsbBlackList[3].ProductId, 0x1042);  // conversion stops at the blank
     }},
    {"VendorMapKeepsLowSixteenBitsAndLaterEntry",
     R"({"UsbVidMap": [{"Vendor": "Intel", "VID": "1234"}, {"Vendor": "Intel", "VID": "18086"},
        {"Vendor": "NEC", "VID": " 0x1033"}],
        "UsbBlackList": [{"Vendor": "Intel", "PID": "1", "OS": "Any"}, {"Vendor": "NEC", "PID": "1", "OS": "Any"},
        {"Vendor": "intel", "PID": "1", "OS": "Any"}, {"Vendor": "Unknown Inc", "PID": "1", "OS": "Any"}]})",
     [](const CompatibilityDatabase& db) {
         // Two rules at once: the second "Intel" entry replaces the first with its 1234, and of
         // 0x18086 only the low sixteen bits are kept, which gives 0x8086.
         EXPECT_EQ(db.UsbBlackList[0].VendorId, 0x8086);
         EXPECT_EQ(db.UsbBlackList[1].VendorId, 0x1033);
         EXPECT_EQ(db.UsbBlackList[2].VendorId, 0);  // names are case-sensitive
         // A vendor missing from the map does not fail the load; the entry stays in the list with
         // vendor 0.
         EXPECT_EQ(db.UsbBlackList[3].VendorId, 0);
     }},
    {"VendorMapsAreSeparateFamilies",
     "{" USB_MAP "," GPU_MAP R"(, "UsbBlackList": [{"Vendor": "NVIDIA", "PID": "1", "OS": "Any"}],
        "VideoCardWhiteList": [{"Name": "x", "Vendor": "Intel", "PID": "1"}]})",
     [](const CompatibilityDatabase& db) {
         // Each name is known only to the other family's map, so both lookups end with 0. A map
         // shared by the two families would give 0x10DE and 0x8086.
         EXPECT_EQ(db.UsbBlackList[0].VendorId, 0);
         EXPECT_EQ(db.VideoCardWhiteList[0].VendorId, 0);
     }},
    {"MinDriverFirstFourPieces", "{" USB_MAP R"(, "UsbWhiteList": [
        {"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "Microsoft", "MinDriver": "6.3.9600.17393.5"},
        {"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "", "MinDriver": " 1. 2.3b.04"}],
        "UsbMinSpecList": [
        {"Vendor": "ASMedia", "PID": "Any", "OS": "WIN_8_1", "DriverProvider": "ASMedia", "MinDriver": "1.16.33.1"}]})",
     [](const CompatibilityDatabase& db) {
         ASSERT_EQ(db.UsbWhiteList.size(), 2u);
         // A fifth piece is dropped, while fewer than four are refused, see MinDriverThreePieces.
         EXPECT_EQ(db.UsbWhiteList[0].DriverVersion, (VersionQuad{6, 3, 9600, 17393}));
         EXPECT_EQ(db.UsbWhiteList[0].DriverProviderName, L"Microsoft");
         // Each piece is read as a decimal number: blanks before it are skipped, reading stops at
         // the first other character, so "3b" gives 3, and "04" gives 4.
         EXPECT_EQ(db.UsbWhiteList[1].DriverVersion, (VersionQuad{1, 2, 3, 4}));
         EXPECT_TRUE(db.UsbWhiteList[1].DriverProviderName.empty());
         ASSERT_EQ(db.UsbMinSpecList.size(), 1u);
         EXPECT_EQ(db.UsbMinSpecList[0].VendorId, 0x1B21);
         EXPECT_EQ(db.UsbMinSpecList[0].ProductId, -1);
         EXPECT_EQ(db.UsbMinSpecList[0].Os, WindowsVersion::WIN_8_1);
     }},
    {"RevisionForms", "{" GPU_MAP R"(, "VideoCardWhiteList": [
        {"Name": "a", "Vendor": "AMD", "PID": "67DF", "RevID": "ANY"},
        {"Name": "b", "Vendor": "AMD", "PID": "67DF", "RevID": ""},
        {"Name": "c", "Vendor": "AMD", "PID": "67DF", "RevID": "FF"},
        {"Name": "d", "Vendor": "AMD", "PID": "67DF", "RevID": "1C7"},
        {"Name": "e", "Vendor": "AMD", "PID": "67DF"},
        {"Name": "f", "Vendor": "AMD", "PID": "67DF", "SubsysVID": "C4"},
        {"Name": "g", "Vendor": "AMD", "PID": "67DF", "SubsysVID": "C4", "RevID": "00c7"},
        {"Name": "h", "Vendor": "AMD", "PID": "67DF", "RevID": "aNY"}]})",
     [](const CompatibilityDatabase& db) {
         // In the order of the entries a to h. Only the low eight bits count, so "1C7" gives 0xC7.
         // Without "RevID" the value of "SubsysVID" is taken as the revision, giving 0xC4 for f;
         // when both are present "RevID" wins, giving 0xC7 for g. "Any" is recognised in whatever
         // case it is written, unlike for a product.
         const int expected[] = {255, 255, 255, 0xC7, 255, 0xC4, 0xC7, 255};
         ASSERT_EQ(db.VideoCardWhiteList.size(), 8u);
         for (size_t i = 0; i < 8; ++i)
             EXPECT_EQ(db.VideoCardWhiteList[i].SubsysRevId, expected[i]) << i;
         EXPECT_EQ(db.VideoCardWhiteList[0].SubsysVendorId, 0);
     }},
    {"GraphicsEntryShape", "{" GPU_MAP R"(, "VideoCardMinSpecList": [
        {"Name": "NVIDIA GTX 960", "Vendor": "NVIDIA", "PID": "1401", "MinVRamMb": 4096, "Comment": "4 GB only"}]})",
     [](const CompatibilityDatabase& db) {
         ASSERT_EQ(db.VideoCardMinSpecList.size(), 1u);
         const VideoCardInfo& e = db.VideoCardMinSpecList[0];
         EXPECT_EQ(e.Name, L"NVIDIA GTX 960");
         EXPECT_EQ(e.WhitelistName, L"NVIDIA GTX 960");
         EXPECT_EQ(e.VendorId, 0x10DE);
         EXPECT_EQ(e.ProductId, 0x1401);
         EXPECT_EQ(e.VRamMb, 4096);
         EXPECT_EQ(e.Compatibility, CompatResult::PASS);
         // The entry has no key for these members, so they must keep the values of a fresh
         // VideoCardInfo.
         EXPECT_FALSE(e.IsDriverCompatible);
         EXPECT_FALSE(e.PassHybridCheck);
         EXPECT_EQ(e.LUID.AsUInt64(), 0u);
     }},
    {"ProcessorEntryDefaults",
     R"({"CpuBlackList": [{"CoreType": 3, "Generation": 4, "PerfTag": 0, "Flags": "M"}, {"Generation": 2},
        {"NameSubStr": "Intel(R) Pentium(R) ", "CoreType": 9, "Generation": 9, "PerfTag": 900, "Flags": "K"}]})",
     [](const CompatibilityDatabase& db) {
         ASSERT_EQ(db.CpuBlackList.size(), 3u);
         EXPECT_EQ(db.CpuBlackList[0].Flags, L"M");
         EXPECT_TRUE(db.CpuBlackList[0].NameSubStr.empty());
         // Keys left out of a processor entry are no error: numbers become 0 and texts stay empty.
         // The second entry gives only its generation.
         EXPECT_EQ(db.CpuBlackList[1].CoreType, 0);
         EXPECT_EQ(db.CpuBlackList[1].Generation, 2);
         EXPECT_EQ(db.CpuBlackList[1].PerfTag, 0);
         EXPECT_TRUE(db.CpuBlackList[1].Flags.empty());
         // A name and the numeric members can stand in one entry, and the loader keeps both.
         EXPECT_EQ(db.CpuBlackList[2].NameSubStrLower, L"intel(r) pentium(r) ");
         EXPECT_EQ(db.CpuBlackList[2].PerfTag, 900);
     }},
    {"ListsKeepTheirOwnOrder",
     R"({"CpuMinSpecList": [{"NameSubStr": "b "}, {"NameSubStr": "a "}, {"NameSubStr": "c "}]})",
     [](const CompatibilityDatabase& db) {
         // The names are out of alphabetical order on purpose, so sorting while loading would be
         // noticed.
         ASSERT_EQ(db.CpuMinSpecList.size(), 3u);
         EXPECT_EQ(db.CpuMinSpecList[0].NameSubStr, L"b ");
         EXPECT_EQ(db.CpuMinSpecList[1].NameSubStr, L"a ");
         EXPECT_EQ(db.CpuMinSpecList[2].NameSubStr, L"c ");
         EXPECT_TRUE(db.CpuWhiteList.empty());
     }},
};

// The lambda names each test after its row, so a failure reads
// Entries/DatabaseConversion.LoadsAndConverts/OsTokens instead of ending in a number.
INSTANTIATE_TEST_SUITE_P(Entries, DatabaseConversion, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The publication number ----------------------------------------------

// Whatever "Serial" holds, the lists load: only a build with the maker's key
// looks at it, and ranks every value that is no integer as 0.
TEST(DatabaseSerialTest, ReadWithoutRefusingTheLists)
{
    using Form = DatabaseSerial::Form;
    // The rows near the upper end mark the border: 9223372036854775807 is the largest signed
    // 64-bit value and ranks as itself, while one more counts as no integer and ranks 0. A
    // negative number keeps its own rank, so -3 ranks below a missing serial.
    struct Case {
        // A non-empty text ends with a comma, because the list follows directly after it in the
        // document built below.
        const char* member;  // the root's members before the list
        Form written;
        int64_t rank;
        const char* text;
    } cases[] = {
        {"", Form::Absent, 0, "absent"},
        {R"("Serial": 12,)", Form::Integer, 12, "12"},
        {R"("Serial": -3,)", Form::Integer, -3, "-3"},
        {R"("Serial": 9223372036854775807,)", Form::Integer, INT64_MAX, "9223372036854775807"},
        {R"("Serial": 9223372036854775808,)", Form::NotAnInteger, 0, "not an integer"},
        {R"("Serial": "12",)", Form::NotAnInteger, 0, "not an integer"},
        {R"("Serial": 12.5,)", Form::NotAnInteger, 0, "not an integer"},
        {R"("Serial": 1e300,)", Form::NotAnInteger, 0, "not an integer"},
        {R"("Serial": null,)", Form::NotAnInteger, 0, "not an integer"},
        {R"("Serial": {"Number": 12},)", Form::NotAnInteger, 0, "not an integer"},
    };
    for (const Case& c : cases) {
        // Names the member in the failure message, since all rows run inside one test.
        SCOPED_TRACE(c.member);
        CompatibilityDatabase db;
        std::string error;
        ASSERT_TRUE(LoadCompatibilityDatabaseFromMemory(
            std::string("{") + c.member + R"("CpuWhiteList": [{"NameSubStr": "AMD Ryzen "}]})", db, &error))
            << error;
        // The list must arrive whole whatever the serial was, even when it is an object or null.
        EXPECT_EQ(db.CpuWhiteList.size(), 1u);
        EXPECT_EQ(db.Serial.Written, c.written);
        EXPECT_EQ(db.Serial.Rank(), c.rank);
        EXPECT_EQ(db.Serial.Text(), c.text);
    }
}

// ---- Documents that must not load ---------------------------------------

struct RejectCase {
    const char* name;
    // A std::string and not a plain pointer, because the deeply nested documents are built at run
    // time by Nested.
    std::string json;
    // Only a part of the message has to match. For a fault inside a list it starts with the place,
    // written as list, index counted from zero, and key, such as UsbBlackList[0].Vendor.
    const char* errorContains;
};

class DatabaseRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(DatabaseRejects, FailsAndLeavesTheListsEmpty)
{
    // Start from a filled database: a failed load must not leave half a copy behind.
    CompatibilityDatabase db;
    ASSERT_TRUE(LoadCompatibilityDatabase(EmbeddedDatabasePath(), db));
    // Makes sure there is something to clear; without it the check after the failed load would
    // hold for lists that had been empty all along.
    ASSERT_FALSE(IsEmpty(db));

    std::string error;
    EXPECT_FALSE(LoadCompatibilityDatabaseFromMemory(GetParam().json, db, &error));
    EXPECT_TRUE(IsEmpty(db));
    EXPECT_NE(error.find(GetParam().errorContains), std::string::npos) << error;
    // The message has to stay on one line, whatever the document contained.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// Opens the given number of arrays or objects and closes none; Nested('{', 2) gives {"a":{"a":
// with nothing after it. Callers that want a closed document add the brackets themselves.
std::string Nested(char open, size_t depth)
{
    std::string s;
    for (size_t i = 0; i < depth; ++i)
        s += open == '{' ? "{\"a\":" : "[";
    return s;
}

// Several rows are the counterparts of values that load. The 100000 levels must end in an error
// and not in an exhausted stack; DeepButClosed is well-formed JSON with 41 levels, so there the
// depth alone is the reason, even under an unknown member. The product 100000000 and the tag
// 4294967296 are both 2 to the power of 32, just too large for 32 bits. The vendor "I" is in no
// map, which is allowed, so those rows fail on MinDriver alone. In LaterListBroken the good lists
// come first and must be cleared again.
const RejectCase kRejects[] = {
    {"Empty", "", "not a JSON document"},
    {"BlanksOnly", "  \n\t ", "not a JSON document"},
    {"NotJson", "UsbWhiteList = []", "not a JSON document"},
    {"Truncated", R"({"CpuWhiteList": [{"NameSubStr": "AMD FX(tm)-8350 "})", "not a JSON document"},
    {"TextAfterDocument", "{} {}", "not a JSON document"},
    {"DeepArrays", "{\"CpuWhiteList\": " + Nested('[', 100000), "not a JSON document"},
    {"DeepObjects", Nested('{', 100000), "not a JSON document"},
    {"DeepButClosed", "{\"Extra\": " + Nested('[', 40) + std::string(40, ']') + "}", "not a JSON document"},
    {"RootArray", "[]", "root is not an object"},
    {"RootNull", "null", "root is not an object"},
    {"RootNumber", "42", "root is not an object"},
    {"ListIsObject", R"({"CpuWhiteList": {}})", "CpuWhiteList: expected an array"},
    {"ListIsNull", R"({"UsbBlackList": null})", "UsbBlackList: expected an array"},
    {"EntryNotObject", R"({"CpuBlackList": [{"CoreType": 3}, "i3-2100"]})", "CpuBlackList[1]: expected an object"},
    {"VendorNotText", R"({"UsbBlackList": [{"Vendor": 32902, "PID": "1", "OS": "Any"}]})",
     "UsbBlackList[0].Vendor: expected a text"},
    {"VendorMissing", R"({"UsbBlackList": [{"PID": "1", "OS": "Any"}]})", "UsbBlackList[0].Vendor: missing"},
    {"OsMissing", R"({"UsbBlackList": [{"Vendor": "Intel", "PID": "1"}]})", "UsbBlackList[0].OS: missing"},
    {"VidNotHex", R"({"UsbVidMap": [{"Vendor": "Intel", "VID": "Intel"}]})", "UsbVidMap[0].VID"},
    {"VidEmpty", R"({"VideoCardVidMap": [{"Vendor": "AMD", "VID": ""}]})", "VideoCardVidMap[0].VID"},
    {"VidNumber", R"({"VideoCardVidMap": [{"Vendor": "AMD", "VID": 4098}]})", "VideoCardVidMap[0].VID"},
    {"PidNotHex", R"({"UsbBlackList": [{"Vendor": "Intel", "PID": "xyz", "OS": "Any"}]})", "UsbBlackList[0].PID"},
    {"PidTooLarge", R"({"UsbBlackList": [{"Vendor": "Intel", "PID": "100000000", "OS": "Any"}]})",
     "UsbBlackList[0].PID"},
    {"PidNegative", R"({"UsbBlackList": [{"Vendor": "Intel", "PID": "-1", "OS": "Any"}]})", "UsbBlackList[0].PID"},
    {"OsNotText", R"({"UsbBlackList": [{"Vendor": "Intel", "PID": "1", "OS": 8}]})", "UsbBlackList[0].OS"},
    {"MinDriverThreePieces",
     R"({"UsbWhiteList": [{"Vendor": "Intel", "PID": "1", "OS": "WIN_10", "DriverProvider": "x", "MinDriver": "1.2.3"}]})",
     "UsbWhiteList[0].MinDriver"},
    {"MinDriverNotNumber",
     R"({"UsbMinSpecList": [{"Vendor": "I", "PID": "1", "OS": "WIN_10", "DriverProvider": "x", "MinDriver": "1.x.3.4"}]})",
     "UsbMinSpecList[0].MinDriver"},
    {"MinDriverEmptyPiece",
     R"({"UsbWhiteList": [{"Vendor": "I", "PID": "1", "OS": "WIN_10", "DriverProvider": "x", "MinDriver": "1..3.4"}]})",
     "UsbWhiteList[0].MinDriver"},
    {"MinDriverOverflow",
     R"({"UsbWhiteList": [{"Vendor": "I", "PID": "1", "OS": "WIN_10", "DriverProvider": "x", "MinDriver": "1.2.3.99999999999"}]})",
     "UsbWhiteList[0].MinDriver"},
    {"MinDriverMissing", R"({"UsbWhiteList": [{"Vendor": "I", "PID": "1", "OS": "WIN_10", "DriverProvider": "x"}]})",
     "UsbWhiteList[0].MinDriver: missing"},
    {"RevIdNotHex", R"({"VideoCardWhiteList": [{"Name": "x", "Vendor": "AMD", "PID": "1", "RevID": "rev c7"}]})",
     "VideoCardWhiteList[0].RevID"},
    {"SubsysVidNotHex", R"({"VideoCardMinSpecList": [{"Name": "x", "Vendor": "AMD", "PID": "1", "SubsysVID": "z"}]})",
     "VideoCardMinSpecList[0].SubsysVID"},
    {"NameMissing", R"({"VideoCardWhiteList": [{"Vendor": "AMD", "PID": "1"}]})", "VideoCardWhiteList[0].Name"},
    {"MinVRamFractional", R"({"VideoCardWhiteList": [{"Name": "x", "Vendor": "AMD", "PID": "1", "MinVRamMb": 3.5}]})",
     "VideoCardWhiteList[0].MinVRamMb: expected an integer"},
    {"CoreTypeAsText", R"({"CpuWhiteList": [{"CoreType": "7", "Generation": 4}]})",
     "CpuWhiteList[0].CoreType: expected an integer"},
    {"PerfTagTooLarge", R"({"CpuMinSpecList": [{"CoreType": 7, "PerfTag": 4294967296}]})",
     "CpuMinSpecList[0].PerfTag: expected an integer"},
    {"FlagsAsNumber", R"({"CpuBlackList": [{"CoreType": 7, "Flags": 1}]})", "CpuBlackList[0].Flags: expected a text"},
    {"NameSubStrAsNull", R"({"CpuBlackList": [{"NameSubStr": null}]})", "CpuBlackList[0].NameSubStr"},
    {"LaterListBroken", R"({"UsbWhiteList": [], "CpuWhiteList": [{"NameSubStr": "ok "}], "CpuBlackList": 1})",
     "CpuBlackList: expected an array"},
};

INSTANTIATE_TEST_SUITE_P(Documents, DatabaseRejects, ::testing::ValuesIn(kRejects),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Files ----------------------------------------------------------------

class DatabaseFile : public ::testing::Test {
protected:
    // The test's name is part of the path, so the tests of this fixture do not share a directory.
    // Creating it does not fail when it is already there.
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("rigscout-db-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Returns the full path of the new file. The name is taken as UTF-8 on every platform, and
    // binary mode writes the content byte for byte.
    std::filesystem::path Write(const std::string& utf8Name, const std::string& content)
    {
        const std::filesystem::path p = dir_ / std::filesystem::u8path(utf8Name);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test opens it for loading.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    std::filesystem::path dir_;
};

// The directory exists and only the file is missing. The error has to name the file, so that a
// user can tell which path was tried.
TEST_F(DatabaseFile, MissingFileFails)
{
    CompatibilityDatabase db;
    std::string error;
    const std::wstring path = Utf8ToWide((dir_ / "absent.json").u8string());
    EXPECT_FALSE(LoadCompatibilityDatabase(path, db, &error));
    EXPECT_TRUE(IsEmpty(db));
    EXPECT_NE(error.find("absent.json"), std::string::npos) << error;
}

// A path that exists but is no regular file must fail like a missing one and leave the lists
// empty.
TEST_F(DatabaseFile, DirectoryFails)
{
    CompatibilityDatabase db;
    EXPECT_FALSE(LoadCompatibilityDatabase(Utf8ToWide(dir_.u8string()), db));
    EXPECT_TRUE(IsEmpty(db));
}

TEST_F(DatabaseFile, NonAsciiPathAndContent)
{
    // The name holds an a with umlaut and a check mark. The check mark is not in Windows-1252, so
    // a path squeezed through that code page would not find the file. A \x escape takes in all
    // hexadecimal digits after it, so the character that follows one must not be such a digit.
    const auto p = Write("Kompatibilit\xC3\xA4t \xE2\x9C\x93.json",
                         "{\"CpuWhiteList\": [{\"NameSubStr\": \"Proz\xC3\xA9sseur \"}]}");
    CompatibilityDatabase db;
    std::string error;
    ASSERT_TRUE(LoadCompatibilityDatabase(Utf8ToWide(p.u8string()), db, &error)) << error;
    ASSERT_EQ(db.CpuWhiteList.size(), 1u);
    // The two bytes C3 A9 in the file must arrive as the single wide character U+00E9.
    EXPECT_EQ(db.CpuWhiteList[0].NameSubStr, L"Proz\u00E9sseur ");
}

TEST_F(DatabaseFile, EmptyFileFails)
{
    const auto p = Write("empty.json", "");
    CompatibilityDatabase db;
    EXPECT_FALSE(LoadCompatibilityDatabase(Utf8ToWide(p.u8string()), db));
}

TEST_F(DatabaseFile, OversizedFileFails)
{
    // Valid JSON padded with blanks beyond the size any real copy could have.
    std::string content = "{}";
    // Blanks after the document are allowed in JSON, so the parser would accept this text. With 65
    // MiB of them the refusal has to come from the size limit, which the error text below
    // confirms.
    content.append(65u * 1024u * 1024u, ' ');
    const auto p = Write("huge.json", content);
    CompatibilityDatabase db;
    std::string error;
    EXPECT_FALSE(LoadCompatibilityDatabase(Utf8ToWide(p.u8string()), db, &error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

}  // namespace
