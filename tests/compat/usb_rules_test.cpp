// USB rules: the three lookups, MatchedRefernce, driver flags and the
// combination table.
#include "CheckerTestSupport.h"
#include "compat/Rules.h"

#include <gtest/gtest.h>

using namespace HVX::Compat;
using namespace HVX::Compat::Testing;

namespace {

// Builds one list entry. A product of -1 matches any product of the vendor, as the minimum list
// below uses it.
UsbRequirement Req(int32_t vendor, int32_t product, WindowsVersion os, const std::wstring& provider = L"",
                   VersionQuad minimum = {})
{
    UsbRequirement r;
    r.VendorId = vendor;
    r.ProductId = product;
    r.Os = os;
    r.DriverProviderName = provider;
    r.DriverVersion = minimum;
    return r;
}

// Replaces the controllers and the Windows version of a good machine and leaves the rest, so a
// change in the USB results comes from these two arguments.
CompatReport WithUsb(std::vector<UsbController> list, WindowsVersion os = WindowsVersion::WIN_10)
{
    CompatReport m = GoodMachine();
    m.Os.Version = os;
    m.UsbControllerList = std::move(list);
    return m;
}

}  // namespace

TEST(UsbEmbedded, IntelControllerOnWindows10)
{
    // The matched entry asks for a Microsoft driver of at least 6.3.9600.17393. Version
    // 6.3.9600.17000 is therefore outdated, but from another provider the same version is flagged
    // only as a mismatch. "MICROSOFT CORP" still counts as Microsoft, so the provider test ignores
    // case and accepts extra text.
    const struct {
        const char* label;
        UsbController controller;
        bool outdated;
        bool mismatch;
    } cases[] = {
        {"current", Usb(0x8086, 0x8D31, 3, L"Microsoft", {10, 0, 15063, 0}), false, false},
        {"old driver", Usb(0x8086, 0x8D31, 3, L"Microsoft", {6, 3, 9600, 17000}), true, false},
        {"vendor driver", Usb(0x8086, 0x8D31, 3, L"Intel Corporation", {6, 3, 9600, 17000}), false, true},
        {"provider in other case", Usb(0x8086, 0x8D31, 3, L"MICROSOFT CORP", {10, 0, 0, 0}), false, false},
    };
    for (const auto& c : cases) {
        const CompatReport r = RunMock(WithUsb({c.controller}));
        // The verdict is the same PASS in all four rows, since the driver flags are information
        // beside it and do not lower it.
        EXPECT_EQ(r.UsbResult, CompatResult::PASS) << c.label;
        EXPECT_EQ(r.UsbResultSpecific, UsbSpecificResult::PASS) << c.label;
        EXPECT_EQ(r.UsbHelpUrl, "") << c.label;
        const UsbController& u = r.UsbControllerList[0];
        EXPECT_EQ(u.Compatibility, UsbSpecificResult::PASS) << c.label;
        EXPECT_EQ(u.IsDriverOutdated, c.outdated) << c.label;
        EXPECT_EQ(u.IsDriverProviderMismatch, c.mismatch) << c.label;
        EXPECT_EQ(u.VendorName, "Intel");
        EXPECT_EQ(u.MatchedRefernce.VendorId, 0x8086);
        EXPECT_EQ(u.MatchedRefernce.Os, WindowsVersion::WIN_10);
        EXPECT_EQ(u.MatchedRefernce.DriverProviderName, L"Microsoft");
        // The extra parentheses are needed because the preprocessor does not treat braces as
        // grouping and would split the macro's arguments at the commas.
        EXPECT_EQ(u.MatchedRefernce.DriverVersion, (VersionQuad{6, 3, 9600, 17393}));
    }
}

// One machine's controllers with the combined results they must give. A null code means that no
// help link is expected.
struct UsbCombo {
    const char* label;
    std::vector<UsbController> controllers;
    CompatResult result;
    UsbSpecificResult specific;
    const char* code;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay in the
// same one as UsbCombo. Without it a failure would print the parameter as raw bytes.
void PrintTo(const UsbCombo& c, std::ostream* os)
{
    *os << c.label;
}

class UsbCombination : public ::testing::TestWithParam<UsbCombo> {};

TEST_P(UsbCombination, EmbeddedLists)
{
    const UsbCombo& c = GetParam();
    const CompatReport r = RunMock(WithUsb(c.controllers));
    EXPECT_EQ(r.UsbResult, c.result);
    EXPECT_EQ(r.UsbResultSpecific, c.specific);
    // The null test comes first so that HelpLink is only called with a code. Otherwise the URL
    // must be empty.
    EXPECT_EQ(r.UsbHelpUrl, c.code ? HelpLink(c.code) : "");
}

// The rows show that the result is not simply the best or worst controller. An unlisted USB 2
// controller alone gives MINSPEC, but together with an unlisted USB 3 one it gives PASS. A
// blacklisted controller beside an unknown USB 3 one is mixed, while beside a USB 1 one it stays
// BLACKLIST, since USB 1 adds nothing usable. An empty list counts the same as USB 1 only.
INSTANTIATE_TEST_SUITE_P(
    Table, UsbCombination,
    ::testing::Values(
        UsbCombo{"usb2_unlisted", {Usb(0x1234, 0x0001, 2)}, CompatResult::MINSPEC, UsbSpecificResult::MINSPEC, nullptr},
        UsbCombo{"via_and_unknown_usb3",
                 {Usb(0x1106, 0x3483, 3), Usb(0x1234, 0x0002, 3)},
                 CompatResult::UNKNOWN,
                 UsbSpecificResult::MIXED_PASS_FAIL,
                 "64926"},
        UsbCombo{"via_alone", {Usb(0x1106, 0x3483, 3)}, CompatResult::FAIL, UsbSpecificResult::BLACKLIST, "84182"},
        UsbCombo{"usb1_only",
                 {Usb(0x8086, 0x7020, 1), Usb(0x8086, 0x7112, 0)},
                 CompatResult::FAIL,
                 UsbSpecificResult::NO_USB2_OR_3,
                 "41772"},
        UsbCombo{"none", {}, CompatResult::FAIL, UsbSpecificResult::NO_USB2_OR_3, "41772"},
        UsbCombo{"unknown_usb3_and_usb2",
                 {Usb(0x1234, 0x0002, 3), Usb(0x1234, 0x0001, 2)},
                 CompatResult::PASS,
                 UsbSpecificResult::PASS,
                 nullptr},
        UsbCombo{"via_and_usb1",
                 {Usb(0x1106, 0x3483, 3), Usb(0x8086, 0x7020, 1)},
                 CompatResult::FAIL,
                 UsbSpecificResult::BLACKLIST,
                 "84182"}));

TEST(UsbRules, NotJudgedOnServersAndOldSystems)
{
    // The same controller passes on Windows 10, so the UNKNOWN comes from the version alone. The
    // report's list must also be empty, although the machine had a controller.
    for (int version : {1, 2, 3, 4}) {
        const CompatReport r = RunMock(WithUsb({Usb(0x8086, 0x8D31, 3)}, WindowsVersion(version)));
        EXPECT_EQ(r.UsbResult, CompatResult::UNKNOWN) << version;
        EXPECT_EQ(r.UsbResultSpecific, UsbSpecificResult::UNKNOWN);
        EXPECT_EQ(r.UsbHelpUrl, HelpLink("18823"));
        EXPECT_TRUE(r.UsbControllerList.empty());
        EXPECT_FALSE(r.UsbMatchedController);
    }
    CompatReport server = WithUsb({Usb(0x8086, 0x8D31, 3)});
    // The version stays at Windows 10 here, which leaves the server flag as the only reason for
    // not judging.
    server.Os.IsServer = true;
    const CompatReport r = RunMock(server);
    EXPECT_EQ(r.UsbResultSpecific, UsbSpecificResult::UNKNOWN);
    EXPECT_TRUE(r.UsbControllerList.empty());
}

TEST(UsbRules, PerControllerMarksVendorNamesAndKeptController)
{
    // One controller of each kind, in this order: passing, unlisted USB 3, blacklisted and USB 1.
    // The checks below rely on the report keeping that order.
    const CompatReport r = RunMock(
        WithUsb({Usb(0x8086, 0x8D31, 3), Usb(0x1033, 0x0194, 3), Usb(0x1106, 0x3483, 3), Usb(0x8086, 0x7020, 1)}));
    // Fatal, because the lines below index up to the fourth element.
    ASSERT_EQ(r.UsbControllerList.size(), 4u);
    EXPECT_EQ(r.UsbControllerList[0].Compatibility, UsbSpecificResult::PASS);
    EXPECT_EQ(r.UsbControllerList[1].Compatibility, UsbSpecificResult::UNKNOWN_USB3);
    EXPECT_EQ(r.UsbControllerList[1].VendorName, "");  // NEC is not in the built-in table
    // No list entry matched this controller, so its reference keeps the vendor of -1.
    EXPECT_EQ(r.UsbControllerList[1].MatchedRefernce.VendorId, -1);
    EXPECT_EQ(r.UsbControllerList[2].Compatibility, UsbSpecificResult::BLACKLIST);
    EXPECT_TRUE(r.UsbControllerList[2].IsBlacklisted);
    EXPECT_EQ(r.UsbControllerList[2].VendorName, "VIA Labs");
    // The USB 1 controller still gets a mark of its own, although it takes no part in choosing the
    // kept controller.
    EXPECT_EQ(r.UsbControllerList[3].Compatibility, UsbSpecificResult::NO_USB2_OR_3);
    // The last judged controller is kept; the USB 1 one is never judged.
    ASSERT_TRUE(r.UsbMatchedController);
    EXPECT_EQ(r.UsbMatchedController->VendorId, 0x1106);
    // One blacklisted controller is enough to turn the overall result from PASS to mixed, even
    // with a passing one present.
    EXPECT_EQ(r.UsbResultSpecific, UsbSpecificResult::MIXED_PASS_FAIL);
}

TEST(UsbRules, MatchedReferenceComesFromTheLastListThatMatched)
{
    // A small database of one vendor, so that each case can be traced by hand through the three
    // lists.
    CompatibilityDatabase db;
    db.UsbBlackList = {Req(0x1B21, 0x1042, WindowsVersion::WIN_ANY)};
    // The product of -1 makes this entry match any product of the vendor on Windows 10.
    db.UsbMinSpecList = {Req(0x1B21, -1, WindowsVersion::WIN_10, L"ASMedia", {1, 0, 0, 0})};
    // The first entry names Windows 8.1, so it does not match on the Windows 10 machine and cannot
    // replace the minimum list's reference for product 0x1042. The last two differ in provider and
    // version only, and the scan has to stop at the first of them.
    db.UsbWhiteList = {Req(0x1B21, 0x1042, WindowsVersion::WIN_8_1, L"ASMedia", {9, 0, 0, 0}),
                       Req(0x1B21, 0x1142, WindowsVersion::WIN_10, L"ASMedia", {2, 0, 0, 0}),
                       Req(0x1B21, 0x1142, WindowsVersion::WIN_10, L"Other", {3, 0, 0, 0})};

    // A refProduct of -1 is the minimum entry's own product value copied into the reference, not a
    // sign that nothing matched.
    const struct {
        const char* label;
        int32_t product;
        uint8_t major;
        UsbSpecificResult verdict;
        int32_t refProduct;
        WindowsVersion refOs;
    } cases[] = {
        // Black and minimum lists both match: BLACKLIST, reference from the minimum list.
        {"black wins the verdict", 0x1042, 3, UsbSpecificResult::BLACKLIST, -1, WindowsVersion::WIN_10},
        // White list's first matching entry; a USB 3 white entry passes.
        {"white first match", 0x1142, 3, UsbSpecificResult::PASS, 0x1142, WindowsVersion::WIN_10},
        // A USB 2 controller on the white list only reaches MINSPEC.
        {"white but usb2", 0x1142, 2, UsbSpecificResult::MINSPEC, 0x1142, WindowsVersion::WIN_10},
        // The minimum list (any product) decides a USB 3 controller with no white entry.
        {"minimum list, any product", 0x2142, 3, UsbSpecificResult::MINSPEC, -1, WindowsVersion::WIN_10},
    };
    for (const auto& c : cases) {
        // Provider and version are the same in all rows, so the verdicts differ only by product
        // and USB version.
        UsbController u = Usb(0x1B21, c.product, c.major, L"ASMedia Technology", {1, 5, 0, 0});
        const CompatReport r = RunMock(WithUsb({u}), true, db);
        const UsbController& got = r.UsbControllerList[0];
        EXPECT_EQ(got.Compatibility, c.verdict) << c.label;
        EXPECT_EQ(got.MatchedRefernce.ProductId, c.refProduct) << c.label;
        EXPECT_EQ(got.MatchedRefernce.Os, c.refOs) << c.label;
    }

    // Driver flags accumulate over the lookups but never change the verdict.
    UsbController u = Usb(0x1B21, 0x1142, 3, L"ASMedia Technology", {1, 5, 0, 0});
    EXPECT_NE(MatchUsbRequirement(u, WindowsVersion::WIN_10, db.UsbWhiteList), kNoEntry);
    EXPECT_TRUE(u.IsDriverOutdated);
    EXPECT_FALSE(u.IsDriverProviderMismatch);
    UsbController other = Usb(0x1B21, 0x1142, 3, L"ASMedia", {1, 5, 0, 0});
    // None of the entries is for this Windows version, so the lookup returns kNoEntry and leaves
    // the reference untouched.
    EXPECT_EQ(MatchUsbRequirement(other, WindowsVersion::WIN_7_SP1, db.UsbWhiteList), kNoEntry);
    EXPECT_EQ(other.MatchedRefernce.VendorId, -1);
}
