// The one rule for taking a database copy: the acceptance table through the rule
// itself and through copies of the checker (one with a test maker's key, one
// without a key) reading a DatabaseFile policy; and the state the rule keeps in
// the account's folder. Keys and signatures are made with the openssl command, as
// the maker makes them.

#include "deploy/DatabaseIntake.h"
#include "deploy/StateFolder.h"
#include "machine/FileRead.h"
#ifdef RIGSCOUT_INTAKE_KEYS
#include "net/DatabaseSignature.h"
#endif
#include "tests/deploy/IntakeCases.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <stdlib.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace HVX::Deploy;
using HVX::Testing::IntakeCase;
using HVX::Testing::ScratchFolder;
namespace Compat = HVX::Compat;
namespace fs = std::filesystem;

namespace {

#ifdef RIGSCOUT_INTAKE_KEYS
std::string ReadText(const fs::path& path)
{
    std::string content, error;
    return Compat::ReadWholeFile(path, 1u << 26, content, error) == Compat::FileReadStatus::Ok ? content
                                                                                               : std::string();
}

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(Compat::WriteWholeFile(path, text, error)) << path << ": " << error;
}

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// The makers' keys, made once for the whole program; the checker with a test key
// reads the public half of "maker" from the folder its build names.
class MakerKeys {
public:
    static const MakerKeys& Get()
    {
        static const MakerKeys keys;
        return keys;
    }

    bool Usable() const { return usable_; }
    HVX::DatabaseKey PublicKey() const { return HVX::DatabaseKey(ReadText(folder_ / "maker.pub.pem")); }

    // `file`.sig beside it, by "maker" or "other".
    bool Sign(const fs::path& file, const std::string& maker) const
    {
        return Run("openssl pkeyutl -sign -rawin -inkey " + Quoted(folder_ / (maker + ".key")) + " -in " +
                   Quoted(file) + " -out " + Quoted(file.string() + ".sig"));
    }

private:
    MakerKeys()
    {
#ifdef RIGSCOUT_INTAKE_DIR
        folder_ = RIGSCOUT_INTAKE_DIR;
#else
        folder_ = fs::temp_directory_path() / "rigscout-intake-keys";
#endif
        fs::create_directories(folder_);
        usable_ = true;
        for (const char* maker : {"maker", "other"})
            usable_ = usable_ && Run("openssl genpkey -algorithm ed25519 -out " +
                                     Quoted(folder_ / (std::string(maker) + ".key")) + " 2>/dev/null");
        usable_ = usable_ && Run("openssl pkey -in " + Quoted(folder_ / "maker.key") + " -pubout -out " +
                                 Quoted(folder_ / "maker.pub.pem"));
    }

    fs::path folder_;
    bool usable_ = false;
};

SignatureCheck Verifier(const HVX::DatabaseKey& key)
{
    return [key](std::string_view data, std::string_view signature, std::string* reason) {
        return key.Verify(data, signature, reason);
    };
}

std::string BuiltIn()
{
    return ReadText(fs::path(HVX::Testing::SourceDir()) / "ui" / "resources" / "Compatibility.json");
}

std::int64_t BuiltInSerial()
{
    Compat::CompatibilityDatabase database;
    EXPECT_TRUE(Compat::LoadCompatibilityDatabaseFromMemory(BuiltIn(), database));
    return database.Serial.Rank();
}

// A database pair on disk as the case says: the copy, and its signature unless there is none.
fs::path WriteCaseCopy(const fs::path& path, const IntakeCase& c, const std::string& mark)
{
    WriteText(path, HVX::Testing::CaseDatabase(BuiltIn(), c.Loads, c.Serial, mark));
    if (c.Signature != "none") {
        EXPECT_TRUE(MakerKeys::Get().Sign(path, c.Signature == "good" ? "maker" : "other"));
    }
    return path;
}

class DatabaseIntakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MakerKeys::Get().Usable())
            GTEST_SKIP() << "no openssl command to make the makers' keys";
        ASSERT_TRUE(scratch.IsValid());
        n = BuiltInSerial();
        cases = HVX::Testing::ReadIntakeCases(
            (fs::path(HVX::Testing::SourceDir()) / "tests" / "deploy" / "intake_cases.tsv").string(), n);
        ASSERT_FALSE(cases.empty());
    }

    ScratchFolder scratch{"intake"};
    std::int64_t n = 0;
    std::vector<IntakeCase> cases;
};

TEST_F(DatabaseIntakeTest, TheTableThroughTheRule)
{
    const HVX::DatabaseKey key = MakerKeys::Get().PublicKey();
    for (const IntakeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path path = WriteCaseCopy(scratch.Path() / "copy.json", c, c.Name);
        std::string error;
        const std::optional<DatabaseCopy> copy = ReadDatabaseCopy(path, c.Key, error);
        ASSERT_TRUE(copy) << error;
        IntakeRules rules;
        if (c.Key)
            rules.Verify = Verifier(key);
        rules.CompiledIn = n;
        rules.AccountHighest = c.Account.value_or(0);
        rules.MachineHighest = c.Machine;
        const IntakeResult result = TakeDatabaseCopy(*copy, rules);
        EXPECT_STREQ(HVX::Testing::CaseOutcomeName(result.Status), HVX::Testing::CaseOutcomeName(c.Outcome))
            << result.Reason;
        EXPECT_EQ(result.Reason.empty(), result.Taken());
        if (result.Taken()) {
            EXPECT_EQ(result.Database.Serial.Rank(), c.Serial.value_or(0));
        }
        fs::remove(path.string() + ".sig");
    }
}

// The line names the copy by its full path, its Serial and the number it fell below,
// and where that number comes from.
TEST_F(DatabaseIntakeTest, RefusalLinesNameTheCopyItsNumberAndTheFloor)
{
    const HVX::DatabaseKey key = MakerKeys::Get().PublicKey();
    IntakeCase c;
    c.Serial = 3;
    c.Signature = "good";
    const fs::path path = WriteCaseCopy(scratch.Path() / "db.json", c, "three");
    std::string error;
    const std::optional<DatabaseCopy> copy = ReadDatabaseCopy(path, true, error);
    ASSERT_TRUE(copy) << error;
    EXPECT_EQ(copy->Name, (scratch.Path() / "db.json").string());
    const struct {
        const char* name;
        std::int64_t account;
        std::optional<std::int64_t> machine;
        std::string line;
    } rows[] = {
        {"the account's", 7, std::nullopt, "Serial 3 is below 7, the highest this account has taken"},
        {"the machine's", 5, 9, "Serial 3 is below 9, the highest this computer has taken"},
        {"the compiled-in copy's", 0, 0, "Serial 3 is below 4, the number of the built-in database"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IntakeRules rules;
        rules.Verify = Verifier(key);
        rules.CompiledIn = row.machine == 0 ? 4 : 1;
        rules.AccountHighest = row.account;
        rules.MachineHighest = row.machine;
        const IntakeResult result = TakeDatabaseCopy(*copy, rules);
        EXPECT_EQ(RefusalText(*copy, result), "database '" + copy->Name + "' refused: " + row.line);
    }
}

#ifndef _WIN32
// The account's own folder, made private; a folder others can write is made private
// again, and a link in its place is not followed.
TEST_F(DatabaseIntakeTest, TheStateFolderIsTheAccountsAlone)
{
    const fs::path state = scratch.Path() / "state";
    ASSERT_EQ(setenv("XDG_STATE_HOME", state.c_str(), 1), 0);
    EXPECT_EQ(AccountStateFolder(), state / "rigscout");
    ASSERT_EQ(setenv("XDG_STATE_HOME", "relative/state", 1), 0);
    EXPECT_NE(AccountStateFolder(), fs::path("relative/state/rigscout")) << "relative values are ignored";
    unsetenv("XDG_STATE_HOME");

    std::string error;
    ASSERT_TRUE(PrepareStateFolder(state / "rigscout", error)) << error;
    struct stat info {};
    ASSERT_EQ(stat((state / "rigscout").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_EQ(chmod((state / "rigscout").c_str(), 0777), 0);
    ASSERT_TRUE(PrepareStateFolder(state / "rigscout", error)) << error;
    ASSERT_EQ(stat((state / "rigscout").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    fs::create_directory_symlink(state / "rigscout", scratch.Path() / "link");
    EXPECT_FALSE(PrepareStateFolder(scratch.Path() / "link", error));
}
#endif

// Instances of both programs raise one number: whatever order they finish in, it ends
// at the highest any of them took, and each program's last copy is its own pair.
TEST_F(DatabaseIntakeTest, KeepingRaisesTheSharedNumberAndNeverLowersIt)
{
    const HVX::DatabaseKey key = MakerKeys::Get().PublicKey();
    IntakeSetup setup;
    setup.Verify = Verifier(key);
    setup.StateFolder = scratch.Path() / "state";
    setup.MachineWide = false;
    const std::string builtIn = BuiltIn();
    setup.BuiltIn = builtIn;

    std::vector<DatabaseCopy> copies;
    for (std::int64_t serial = n; serial < n + 12; ++serial) {
        IntakeCase c;
        c.Serial = serial;
        c.Signature = "good";
        const fs::path path =
            WriteCaseCopy(scratch.Path() / ("copy" + std::to_string(serial) + ".json"), c, std::to_string(serial));
        std::string error;
        copies.push_back(*ReadDatabaseCopy(path, true, error));
    }
    // Made before any of them keeps: each starts from no number at all.
    std::vector<DatabaseIntake> intakes;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        setup.Program = i % 2 ? "rigscout" : "rigscoutgui";
        intakes.emplace_back(setup);
    }
    std::vector<std::thread> threads;
    // Highest first, so the lower numbers come in after it.
    for (std::size_t i = copies.size(); i-- > 0;) {
        threads.emplace_back([&, i] {
            const IntakeResult taken = intakes[i].Take(copies[i]);
            std::string error;
            EXPECT_TRUE(taken.Taken()) << taken.Reason;
            EXPECT_TRUE(intakes[i].Keep(copies[i], taken, error)) << error;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(ReadHighestSerial(setup.StateFolder / HighestSerialFileName), n + 11);
    for (const char* program : {"rigscout", "rigscoutgui"}) {
        SCOPED_TRACE(program);
        const fs::path last = setup.StateFolder / LastCopyFileName(program);
        const std::string bytes = ReadText(last);
        const std::string signature = ReadText(last.string() + ".sig");
        std::string reason;
        EXPECT_TRUE(key.Verify(bytes, signature, &reason)) << "a pair from two copies: " << reason;
    }
    const std::vector<fs::path> left = [&] {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(setup.StateFolder))
            names.push_back(entry.path().filename());
        return names;
    }();
    for (const fs::path& name : left)
        EXPECT_EQ(name.string().find(".new"), std::string::npos) << name;
}

#if defined(RIGSCOUT_INTAKE_CHECKER_KEYED) && defined(RIGSCOUT_INTAKE_CHECKER_KEYLESS)
// The checker as a fleet runs it: the DatabaseFile policy names a copy on a share,
// the account's state folder holds what earlier runs took.
class CheckerIntakeTest : public DatabaseIntakeTest {
protected:
    struct Outcome {
        std::string database;  // the summary line's database=
        std::string err;
    };

    Outcome RunChecker(const IntakeCase& c, const fs::path& state)
    {
        const fs::path out = scratch.Path() / "out.txt", err = scratch.Path() / "err.txt";
        const std::string command = "XDG_STATE_HOME=" + Quoted(state) + " " +
                                    Quoted(c.Key ? RIGSCOUT_INTAKE_CHECKER_KEYED : RIGSCOUT_INTAKE_CHECKER_KEYLESS) +
                                    " --summary --mock " +
                                    Quoted(HVX::Testing::ExampleMachinePath("recommended-desktop.json")) + " >" +
                                    Quoted(out) + " 2>" + Quoted(err);
        std::system(command.c_str());
        Outcome outcome;
        const std::string line = ReadText(out);
        const std::size_t start = line.find(" database=");
        // A database without a Serial has no serial= after it.
        std::size_t end = line.find(" serial=", start);
        if (end == std::string::npos)
            end = line.find_last_not_of('\n') + 1;
        if (start != std::string::npos)
            outcome.database = line.substr(start + 10, end - start - 10);
        outcome.err = ReadText(err);
        return outcome;
    }
};

TEST_F(CheckerIntakeTest, TheTableThroughTheChecker)
{
    const fs::path policy = fs::path(RIGSCOUT_INTAKE_DIR) / "policy.json";
    for (const IntakeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Machine) {
            std::cout << "[ SKIPPED  ] " << c.Name << ": no machine-wide number on this system\n";
            continue;
        }
        const fs::path state = scratch.Path() / "state";
        fs::remove_all(state);
        const fs::path folder = state / "rigscout";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        if (c.Account)
            WriteText(folder / HighestSerialFileName, std::to_string(*c.Account) + "\n");
        const fs::path last = folder / LastCopyFileName("rigscout");
        std::string lastBytes;
        if (c.Last) {
            IntakeCase held;
            held.Serial = c.Last;
            held.Signature = "good";
            WriteCaseCopy(last, held, "held");
            lastBytes = ReadText(last);
        }
        const fs::path share = scratch.Path() / "share" / "db.json";
        fs::remove(share.string() + ".sig");
        WriteCaseCopy(share, c, c.Name);
        WriteText(policy, "{\"DatabaseFile\": \"" + share.string() + "\"}");
        fs::permissions(
            policy, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

        const Outcome outcome = RunChecker(c, state);
        std::cout << "[ ANSWER   ] " << c.Name << ": judged by " << outcome.database << "\n";
        const std::string expected = c.Judges == "copy"   ? share.string()
                                     : c.Judges == "last" ? last.string()
                                                          : std::string("built-in");
        EXPECT_EQ(outcome.database, expected) << outcome.err;
        if (c.Outcome == HVX::Deploy::IntakeStatus::BelowFloor) {
            const std::string floor = std::to_string(std::max({n, c.Account.value_or(0)}));
            const std::string serial = c.Serial ? std::to_string(*c.Serial) : "0 (absent)";
            EXPECT_NE(outcome.err.find("rigscout: database '" + share.string() + "' refused: Serial " + serial +
                                       " is below " + floor + ", "),
                      std::string::npos)
                << outcome.err;
        }
        if (c.Outcome != HVX::Deploy::IntakeStatus::Taken) {
            EXPECT_NE(outcome.err.find("' is not used; judging by "), std::string::npos) << outcome.err;
        }
        const std::optional<std::int64_t> highest = ReadHighestSerial(folder / HighestSerialFileName);
        if (c.Outcome == HVX::Deploy::IntakeStatus::Taken) {
            EXPECT_EQ(ReadText(last), ReadText(share)) << "the copy taken is the checker's last copy";
            if (c.Key) {
                EXPECT_EQ(highest, std::max(c.Account.value_or(0), c.Serial.value_or(0)));
            } else {
                EXPECT_EQ(highest, c.Account) << "a build without the key keeps no number";
            }
        } else {
            EXPECT_EQ(ReadText(last), lastBytes) << "a refused copy is not kept";
            // The last copy judging is taken again, and raises the number as any copy taken does.
            EXPECT_EQ(highest, c.Key && c.Judges == "last" ? std::max(c.Account.value_or(0), *c.Last) : c.Account);
        }
    }
    fs::remove(policy);
}
#endif

#endif  // RIGSCOUT_INTAKE_KEYS

// A stand-in for the maker's signature where this build has no cryptography: the
// floor, not the signature, is what these cases are about.
SignatureCheck StandInVerifier()
{
    return [](std::string_view data, std::string_view signature, std::string* reason) {
        if (signature == "signed " + std::to_string(data.size()))
            return true;
        *reason = "signature does not verify";
        return false;
    };
}

DatabaseCopy StandInCopy(const std::string& name, std::int64_t serial)
{
    DatabaseCopy copy;
    copy.Name = name;
    copy.Bytes = "{\"Serial\": " + std::to_string(serial) + "}";
    copy.Signature = "signed " + std::to_string(copy.Bytes.size());
    return copy;
}

#ifdef _WIN32
// An administrator run honours and raises the machine-wide number, which a user cannot
// reset with the account's own. It is the machine's: the test runs only where
// RIGSCOUT_TEST_MACHINE_SERIAL is set, as in a scratch Wine prefix.
TEST(MachineWideSerial, AnAdministratorRunRaisesItAndIsHeldToIt)
{
    if (!std::getenv("RIGSCOUT_TEST_MACHINE_SERIAL"))
        GTEST_SKIP() << "set RIGSCOUT_TEST_MACHINE_SERIAL to let the test raise this machine's number";
    const MachineSerial before = ReadMachineHighestSerial();
    ASSERT_TRUE(before.Administrator) << "HKLM\\Software\\Halvex\\Rigscout cannot be written";
    const std::int64_t base = before.Highest.value_or(0);
    ScratchFolder scratch("machine-serial");
    ASSERT_TRUE(scratch.IsValid());
    const std::string builtIn = "{\"Serial\": 1}";
    IntakeSetup setup;
    setup.Verify = StandInVerifier();
    setup.StateFolder = scratch.Path() / "state";
    setup.Program = "rigscout";
    setup.BuiltIn = builtIn;

    {
        DatabaseIntake intake(setup);
        ASSERT_TRUE(intake.Rules().MachineHighest);
        const Selection taken = intake.Select(StandInCopy("C:\\share\\newer.json", base + 5));
        EXPECT_EQ(taken.Label, "C:\\share\\newer.json");
        EXPECT_TRUE(taken.KeepError.empty()) << taken.KeepError;
    }
    EXPECT_EQ(ReadMachineHighestSerial().Highest, base + 5);
    std::cout << "[ MACHINE  ] HighestSerial raised from " << base << " to " << base + 5 << "\n";

    // The account's own number reset, as any user can: the machine's still holds.
    fs::remove(setup.StateFolder / HighestSerialFileName);
    DatabaseIntake intake(setup);
    const Selection refused = intake.Select(StandInCopy("C:\\share\\older.json", base + 3));
    ASSERT_EQ(refused.Refusals.size(), 1u);
    EXPECT_EQ(refused.Refusals[0], "database 'C:\\share\\older.json' refused: Serial " + std::to_string(base + 3) +
                                       " is below " + std::to_string(base + 5) +
                                       ", the highest this computer has taken");
    EXPECT_EQ(refused.From, Selection::Source::LastCopy);
    EXPECT_EQ(refused.Label, (setup.StateFolder / LastCopyFileName("rigscout")).u8string());
    std::cout << "[ MACHINE  ] " << refused.Refusals[0] << "; judged by " << refused.Label << "\n";

    // A lower number is never written over a higher one.
    std::string error;
    EXPECT_TRUE(RaiseMachineHighestSerial(base + 1, error)) << error;
    EXPECT_EQ(ReadMachineHighestSerial().Highest, base + 5);
}
#endif

// The account's number alone, where no machine-wide number is honoured: the floor is
// the highest of the compiled-in copy's and the account's, and only a taken copy raises it.
TEST(AccountSerial, OnlyATakenCopyRaisesIt)
{
    ScratchFolder scratch("account-serial");
    ASSERT_TRUE(scratch.IsValid());
    const std::string builtIn = "{\"Serial\": 2}";
    IntakeSetup setup;
    setup.Verify = StandInVerifier();
    setup.StateFolder = scratch.Path() / "state";
    setup.Program = "rigscoutgui";
    setup.MachineWide = false;
    setup.BuiltIn = builtIn;
    const fs::path number = setup.StateFolder / HighestSerialFileName;

    DatabaseIntake first(setup);
    EXPECT_EQ(first.Select(StandInCopy("download", 1)).From, Selection::Source::BuiltIn);
    EXPECT_FALSE(fs::exists(number)) << "neither a refusal nor the compiled-in copy raises it";
    DatabaseCopy forged = StandInCopy("download", 9);
    forged.Signature = "signed 1";
    EXPECT_EQ(first.Select(forged).Refusals.at(0), "database the download refused: signature refused: signature does "
                                                   "not verify");
    EXPECT_EQ(first.Select(StandInCopy("download", 4)).From, Selection::Source::Candidate);
    EXPECT_EQ(ReadHighestSerial(number), 4);

    DatabaseIntake second(setup);
    EXPECT_EQ(second.Rules().AccountHighest, 4);
    const Selection older = second.Select(StandInCopy("download", 3));
    EXPECT_EQ(older.Refusals.at(0), "database the download refused: Serial 3 is below 4, the highest this account has "
                                    "taken");
    EXPECT_EQ(older.From, Selection::Source::LastCopy);
}

}  // namespace
