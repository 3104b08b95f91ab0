#pragma once
// The one rule by which both programs take a requirements database copy (the
// download, the copy kept from an earlier run, the working directory's, the
// DatabaseFile policy's): the maker's signature where the build has the key,
// a copy that loads, and a Serial no lower than the highest taken. What the
// account has taken is remembered in its own state folder, not in the
// temporary folder beside the copies it guards.

#include "compat/CompatibilityDatabase.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HVX {
namespace Deploy {

// In the state folder: the highest Serial this account has taken, shared by both
// programs, and each program's last copy, "<program>-Compatibility.json" with
// its ".sig" beside it.
inline constexpr const char* HighestSerialFileName = "HighestSerial.txt";
std::string LastCopyFileName(const std::string& program);

struct DatabaseCopy {
    std::string Name;  // "download", or the copy's full path (UTF-8)
    std::string Bytes;
    std::optional<std::string> Signature;  // the detached signature's bytes; none: there is none
};

// The maker's check of a detached signature over `data`: true, or false with the reason.
// The program passes it in, so this library needs no cryptography of its own.
using SignatureCheck = std::function<bool(std::string_view data, std::string_view signature, std::string* reason)>;

struct IntakeRules {
    // Set exactly when the build carries the maker's key: a copy must then carry the
    // signature and reach the floor. Unset: copies are taken as they are, and
    // development databases without a Serial keep working.
    SignatureCheck Verify;
    std::int64_t CompiledIn = 0;                 // the built-in copy's Serial
    std::int64_t AccountHighest = 0;             // the highest this account has taken
    std::optional<std::int64_t> MachineHighest;  // set only where a run may raise it

    bool SignatureRequired() const { return static_cast<bool>(Verify); }
};

enum class IntakeStatus { Taken, SignatureRefused, DoesNotLoad, BelowFloor };

struct IntakeResult {
    IntakeStatus Status = IntakeStatus::DoesNotLoad;
    std::string Reason;                      // one line; empty when taken
    Compat::CompatibilityDatabase Database;  // the lists that judge, when taken
    std::int64_t Floor = 0;                  // what the Serial had to reach; 0 without a key

    bool Taken() const { return Status == IntakeStatus::Taken; }
};

// Signature first, so nothing unsigned is even parsed in a build with the key;
// then the load; then the floor.
IntakeResult TakeDatabaseCopy(const DatabaseCopy& copy, const IntakeRules& rules);

// "database '/full/path/db.json' refused: Serial 3 is below 7, the highest this
// account has taken", the line both programs write for a refused copy.
std::string RefusalText(const DatabaseCopy& copy, const IntakeResult& result);

// A copy on disk by its full path, with the signature beside it ("<file>.sig")
// when `withSignature`. None with the reason when the database cannot be read.
std::optional<DatabaseCopy> ReadDatabaseCopy(const std::filesystem::path& path, bool withSignature, std::string& error);

// What a program gives the intake: its name names its last copy in the state folder.
struct IntakeSetup {
    SignatureCheck Verify;
    std::filesystem::path StateFolder;  // the account's; see AccountStateFolder()
    std::string Program;                // "rigscout" or "rigscoutgui"
    bool MachineWide = true;            // honour and raise the machine-wide number where the run may
    std::string_view BuiltIn;           // the compiled-in copy
};

// Which copy judges a run, and what the program has to say about the others.
struct Selection {
    enum class Source { Candidate, LastCopy, BuiltIn, None };
    Source From = Source::None;
    std::string Label;  // the candidate's name, the last copy's full path, or "built-in"
    Compat::CompatibilityDatabase Database;
    std::optional<IntakeStatus> CandidateStatus;  // none: no candidate
    std::vector<std::string> Refusals;            // RefusalText lines, in the order they happened
    std::string KeepError;                        // the candidate was taken but could not be kept
    std::string BuiltInError;                     // From is None: why the built-in copy did not load
};

// The numbers and the last copy of one program of this account. Reads the
// numbers once, when made.
class DatabaseIntake {
public:
    explicit DatabaseIntake(IntakeSetup setup);

    const IntakeRules& Rules() const { return rules_; }
    // Lines about the state folder and the numbers that could not be read, for the log.
    const std::vector<std::string>& Problems() const { return problems_; }
    std::filesystem::path LastCopyPath() const;
    std::filesystem::path HighestSerialPath() const;

    IntakeResult Take(const DatabaseCopy& copy) const { return TakeDatabaseCopy(copy, rules_); }
    // The taken copy becomes this program's last copy (with its signature, written
    // aside and renamed together) and raises the highest numbers to its Serial.
    // False with the reason when the copy could not be written; the numbers are
    // raised even then, since the copy was taken.
    bool Keep(const DatabaseCopy& copy, const IntakeResult& taken, std::string& error);
    // The candidate when it is taken (and then kept), else the last copy this
    // program took, else the built-in copy.
    Selection Select(const std::optional<DatabaseCopy>& candidate);

private:
    void Raise(std::int64_t serial);

    IntakeSetup setup_;
    IntakeRules rules_;
    bool stateUsable_ = false;
    std::vector<std::string> problems_;
};

// The account's highest number as its file says: none when missing or unreadable.
std::optional<std::int64_t> ReadHighestSerial(const std::filesystem::path& file);

}  // namespace Deploy
}  // namespace HVX
