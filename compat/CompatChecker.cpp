/*
 * Turns a requirements database and a machine description into one report. Each public entry point
 * calls Begin to reset the state, settles which database db_ refers to and then hands over to Run,
 * or to FailedLoad when loading fails. Run fills report_ category by category and folds the
 * verdicts into one. The checks share report_, mock_, probe_ and db_ as members, so a checker
 * serves one evaluation at a time but can be reused for the next.
 */
#include "compat/CompatChecker.h"

#include "compat/HelpLinks.h"
#include "compat/Rules.h"

namespace HVX {
namespace Compat {

namespace {

const wchar_t kProbeNotReady[] = L"Critical WMI initialization failure";

// The strongest verdict wins: FAIL > UNKNOWN > MINSPEC > PASS.
CompatResult Combine(CompatResult overall, CompatResult v)
{
    // UNKNOWN replaces only PASS and MINSPEC, so an earlier FAIL stands. For example, MINSPEC
    // followed by UNKNOWN gives UNKNOWN, and a later MINSPEC no longer changes it because the next
    // test requires PASS.
    if ((overall == CompatResult::PASS || overall == CompatResult::MINSPEC) && v == CompatResult::UNKNOWN)
        overall = CompatResult::UNKNOWN;
    if (overall == CompatResult::PASS && v == CompatResult::MINSPEC)
        overall = CompatResult::MINSPEC;
    if (v == CompatResult::FAIL)
        overall = CompatResult::FAIL;
    return overall;
}

}  // namespace

CompatChecker::CompatChecker() : CompatChecker(std::shared_ptr<MachineProbe>(CreatePlatformProbe())) {}

CompatChecker::CompatChecker(std::shared_ptr<MachineProbe> probe) : probe_(std::move(probe))
{
    // A null probe falls back to the platform's, since Run dereferences probe_ unconditionally.
    if (!probe_)
        probe_ = CreatePlatformProbe();
}

void CompatChecker::Begin(const CompatReport* mockMachine)
{
    // The error list lives outside the checker, so entries from an earlier evaluation would
    // otherwise show up in this report.
    ClearInternalErrors();
    mock_ = mockMachine;
    report_ = CompatReport();
    database_ = CompatibilityDatabase();
    // An earlier call may have left db_ pointing at a caller's database, which only had to live
    // for that call.
    db_ = &database_;
}

CompatReport CompatChecker::FailedLoad()
{
    database_ = CompatibilityDatabase();
    report_.DatabaseLoaded = false;
    // Added before the list is copied on the next line, or the report would lack it.
    AddInternalError(DatabaseLoadFailedError);
    report_.InternalErrors = CurrentInternalErrors();
    return report_;
}

CompatReport CompatChecker::Evaluate(const std::wstring& databasePath, const CompatReport* mockMachine)
{
    Begin(mockMachine);
    if (!LoadCompatibilityDatabase(databasePath, database_))
        return FailedLoad();
    return Run();
}

CompatReport CompatChecker::EvaluateBytes(std::string_view databaseBytes, const CompatReport* mockMachine)
{
    Begin(mockMachine);
    if (!LoadCompatibilityDatabaseFromMemory(databaseBytes, database_))
        return FailedLoad();
    return Run();
}

CompatReport CompatChecker::Evaluate(const CompatibilityDatabase& database, const CompatReport* mockMachine)
{
    Begin(mockMachine);
    // Must follow Begin, which points db_ back at the checker's own copy.
    db_ = &database;
    return Run();
}

CompatReport CompatChecker::Run()
{
    // Only a serial written as an integer is reported; an absent one or one of another form leaves
    // the field empty.
    report_.DatabaseSerial = db_->Serial.Written == DatabaseSerial::Form::Integer
                                 ? std::optional<std::int64_t>(db_->Serial.Number)
                                 : std::nullopt;
    CheckOs();
    CheckRam();
    CheckUsb();

    // Readiness matters only for the processor and video card checks, and it is asked even when a
    // mock record is given. Otherwise both become UNKNOWN, so the overall result cannot be better
    // than UNKNOWN.
    if (probe_->IsReady()) {
        CheckCpu();
        CheckVideoCards();
    } else {
        report_.CpuResult = CompatResult::UNKNOWN;
        report_.CpuHelpUrl = SupportPageUrl();
        report_.VideoCardResult = CompatResult::UNKNOWN;
        report_.VideoCardHelpUrl = SupportPageUrl();
        report_.ProbeReady = false;
        AddInternalError(kProbeNotReady);
    }

    // Every specific result other than PASS counts as a failure, including those that only ask for
    // a service pack or an update.
    report_.OsResult = report_.OsResultSpecific == OsSpecificResult::PASS ? CompatResult::PASS : CompatResult::FAIL;

    CompatResult overall = CompatResult::PASS;
    for (CompatResult v :
         {report_.UsbResult, report_.CpuResult, report_.VideoCardResult, report_.RamResult, report_.OsResult})
        overall = Combine(overall, v);
    report_.OverallResult = overall;

    // Copied last, so that errors added by any of the checks are included.
    report_.InternalErrors = CurrentInternalErrors();
    return report_;
}

OsJudgement JudgeOs(const OsInfo& os)
{
    // Tested before the version, so a 32-bit or server edition of Windows 10 fails despite its
    // passing version.
    if (!os.Is64bit || os.IsServer)
        return {OsSpecificResult::FAIL_OTHER, HelpCode::OsOther};
    switch (os.Version) {
    case WindowsVersion::WIN_XP:
    case WindowsVersion::WIN_VISTA: return {OsSpecificResult::FAIL_OTHER, HelpCode::OsUpgrade};
    case WindowsVersion::WIN_7_SP0: return {OsSpecificResult::WIN7_INSTALL_SP1, HelpCode::OsUpgrade};
    case WindowsVersion::WIN_7_SP1:
    case WindowsVersion::WIN_8_1:
    case WindowsVersion::WIN_10: return {OsSpecificResult::PASS, nullptr};
    case WindowsVersion::WIN_8_0: return {OsSpecificResult::WIN8_INSTALL_8_1, HelpCode::OsUpgrade};
    default: return {OsSpecificResult::FAIL_OTHER, HelpCode::OsOther};
    }
}

void CompatChecker::CheckOs()
{
    report_.Os = mock_ ? mock_->Os : probe_->OperatingSystem();
    const OsJudgement judgement = JudgeOs(report_.Os);
    report_.OsResultSpecific = judgement.Result;
    // A passing system has a null help code, and its help link is left untouched.
    if (judgement.HelpCode)
        report_.OsHelpUrl = HelpLink(judgement.HelpCode);
}

void CompatChecker::CheckRam()
{
    report_.RamMb = mock_ ? mock_->RamMb : probe_->InstalledRamMb();
    // A negative size means it could not be read. This comes first because such a value would also
    // satisfy the too-small test and turn UNKNOWN into FAIL; exactly kPassingRamMb passes.
    if (report_.RamMb < 0) {
        report_.RamResult = CompatResult::UNKNOWN;
        report_.RamHelpUrl = HelpLink(HelpCode::RamUnreadable);
    } else if (report_.RamMb < kPassingRamMb) {
        report_.RamResult = CompatResult::FAIL;
        report_.RamHelpUrl = HelpLink(HelpCode::RamTooSmall);
    } else {
        report_.RamResult = CompatResult::PASS;
    }
}

}  // namespace Compat
}  // namespace HVX
