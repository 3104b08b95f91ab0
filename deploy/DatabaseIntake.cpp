/*
 * Judges copies of the requirements database, keeps the accepted ones on disk and picks the one a
 * run uses. TakeDatabaseCopy decides from the copy and the rules alone; the DatabaseIntake
 * constructor fills those rules from the built-in copy, the account's file and the machine-wide
 * number. Select tries the candidate, then the last copy, then the built-in one. Accepting a copy
 * raises the floor through Raise, so later copies are judged against the higher number. Writers in
 * the state folder use one lock file and rename finished files into place.
 */
#include "deploy/DatabaseIntake.h"

#include "deploy/FilePlace.h"
#include "deploy/StateFolder.h"
#include "machine/FileRead.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

namespace HVX {
namespace Deploy {

namespace {

// A file of its own, because the files it guards are replaced by renaming, and a lock on a
// replaced file would not hold back a program that opens the new one.
const char kLockFile[] = "HighestSerial.lock";
const char kSignatureSuffix[] = ".sig";
// A detached signature is a few dozen bytes; anything near this is not one.
constexpr std::size_t kMaxSignatureBytes = 64 * 1024;

std::string SerialText(const Compat::DatabaseSerial& serial)
{
    const std::string rank = std::to_string(serial.Rank());
    // Rank 7 written as an integer gives "7"; any other form gives "7" with its own text in
    // brackets, so the number can still be compared with the floor in the message.
    return serial.Written == Compat::DatabaseSerial::Form::Integer ? rank : rank + " (" + serial.Text() + ")";
}

std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix)
{
    std::filesystem::path named = path;
    // Appends to the whole name and keeps the extension: "db.json" becomes "db.json.sig", where
    // replace_extension would give "db.sig".
    named += suffix;
    return named;
}

// A folder in the way counts as a file that cannot be replaced.
bool RemoveFile(const std::filesystem::path& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link that points to a folder is itself removed
    // and the folder is left alone.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
        return false;
    // Also false when there was no file to remove; the calls here do not look at the result.
    return std::filesystem::remove(path, ec) && !ec;
}

bool Rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code ec;
    // An existing file at `to` is replaced, which Raise relies on to swap in a new number in one
    // step.
    std::filesystem::rename(from, to, ec);
    return !ec;
}

// Replaces the files together: each new one is written aside and flushed first, the
// old ones are moved aside, and only then are the new ones renamed into place. Any
// step that fails puts the old files back and removes what was written, so a reader
// finds the old set or the new one, never a mix (a crash between the renames can
// still leave a mix, which the signature check then refuses).
bool ReplaceTogether(const std::vector<std::pair<std::filesystem::path, const std::string*>>& files, std::string& error)
{
    const auto aside = [](const std::filesystem::path& path) { return WithSuffix(path, ".new"); };
    const auto old = [](const std::filesystem::path& path) { return WithSuffix(path, ".old"); };
    bool ok = true;
    for (const auto& [path, bytes] : files) {
        if (ok && !WriteFlushed(aside(path), *bytes, error)) {
            error = "cannot write '" + Compat::PathToUtf8(aside(path)) + "': " + error;
            ok = false;
        }
    }
    std::vector<std::filesystem::path> movedAside, placed;
    std::error_code ec;
    for (const auto& [path, bytes] : files) {
        if (!ok)
            break;
        // Clears a leftover from an earlier run, so that the current file can take this name.
        RemoveFile(old(path));
        // On the first run there is no current file; the new one is then placed with nothing
        // recorded to move back.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
            ok = Rename(path, old(path));
            if (ok)
                movedAside.push_back(path);
        }
        ok = ok && Rename(aside(path), path);
        if (ok)
            placed.push_back(path);
        else
            error = "cannot put '" + Compat::PathToUtf8(path) + "' in place";
    }
    if (!ok) {
        // The new files go first to free the names. If the database was placed but its signature
        // could not be, `placed` holds the database and `movedAside` both old files: the new
        // database is removed, then both old files return.
        for (const auto& path : placed)
            RemoveFile(path);
        for (const auto& path : movedAside)
            Rename(old(path), path);
    }
    for (const auto& [path, bytes] : files) {
        RemoveFile(aside(path));
        RemoveFile(old(path));
    }
    return ok;
}

// The source of the floor, as the refusal names it.
std::string FloorSource(const IntakeRules& rules, std::int64_t floor)
{
    // On a tie the nearer source is named. With 5 compiled in and 7 for both account and machine,
    // the floor 7 is the account's; with 5 everywhere it is the built-in database's.
    if (rules.MachineHighest && *rules.MachineHighest == floor && floor > rules.AccountHighest)
        return "the highest this computer has taken";
    if (rules.AccountHighest == floor && floor > rules.CompiledIn)
        return "the highest this account has taken";
    return "the number of the built-in database";
}

std::optional<std::int64_t> ParseNumber(std::string_view text)
{
    // Raise ends the number with a newline, which from_chars would leave unread and the check
    // below would refuse.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be the number: "12" followed by a newline gives 12, while "12x" stops at
    // the x and gives none.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return number;
}

}  // namespace

std::string LastCopyFileName(const std::string& program)
{
    return program + "-Compatibility.json";
}

IntakeResult TakeDatabaseCopy(const DatabaseCopy& copy, const IntakeRules& rules)
{
    IntakeResult result;
    if (rules.SignatureRequired()) {
        std::string reason;
        if (!copy.Signature) {
            result.Status = IntakeStatus::SignatureRefused;
            result.Reason = "signature refused: no signature";
            return result;
        }
        if (!rules.Verify(copy.Bytes, *copy.Signature, &reason)) {
            result.Status = IntakeStatus::SignatureRefused;
            result.Reason = "signature refused: " + reason;
            return result;
        }
        // The highest of the three counts, and an unset machine number counts as 0: with 5
        // compiled in, 7 for the account and no machine number the floor is 7, so Serial 6 is
        // refused.
        result.Floor = std::max({rules.CompiledIn, rules.AccountHighest, rules.MachineHighest.value_or(0)});
    }
    std::string error;
    if (!Compat::LoadCompatibilityDatabaseFromMemory(copy.Bytes, result.Database, &error)) {
        result.Status = IntakeStatus::DoesNotLoad;
        result.Reason = "does not load: " + error;
        // A failed load may have filled part of the lists; a refused result carries none of them.
        result.Database = Compat::CompatibilityDatabase();
        return result;
    }
    // An equal Serial passes, which lets the last copy be taken again on each run although it set
    // the floor itself.
    if (rules.SignatureRequired() && result.Database.Serial.Rank() < result.Floor) {
        result.Status = IntakeStatus::BelowFloor;
        result.Reason = "Serial " + SerialText(result.Database.Serial) + " is below " + std::to_string(result.Floor) +
                        ", " + FloorSource(rules, result.Floor);
        result.Database = Compat::CompatibilityDatabase();
        return result;
    }
    result.Status = IntakeStatus::Taken;
    return result;
}

std::string RefusalText(const DatabaseCopy& copy, const IntakeResult& result)
{
    const std::string name = copy.Name == "download" ? std::string("the download") : "'" + copy.Name + "'";
    return "database " + name + " refused: " + result.Reason;
}

std::optional<DatabaseCopy> ReadDatabaseCopy(const std::filesystem::path& path, bool withSignature, std::string& error)
{
    std::error_code ec;
    // The full path makes the name in messages independent of the working directory. If it cannot
    // be worked out, the path is used as given.
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec)
        full = path;
    DatabaseCopy copy;
    copy.Name = Compat::PathToUtf8(full.lexically_normal());
    if (Compat::ReadWholeFile(full, Compat::MaxDatabaseBytes, copy.Bytes, error) != Compat::FileReadStatus::Ok)
        return std::nullopt;
    if (withSignature) {
        std::string signature, ignored;
        // None, unreadable or oversized: the signature check refuses it as missing.
        if (Compat::ReadWholeFile(WithSuffix(full, kSignatureSuffix), kMaxSignatureBytes, signature, ignored) ==
            Compat::FileReadStatus::Ok)
            copy.Signature = std::move(signature);
    }
    return copy;
}

std::optional<std::int64_t> ReadHighestSerial(const std::filesystem::path& file)
{
    std::string text, error;
    // The longest 64-bit number takes 20 characters, so 64 bytes are ample and a larger file is
    // not a number.
    if (Compat::ReadWholeFile(file, 64, text, error) != Compat::FileReadStatus::Ok)
        return std::nullopt;
    return ParseNumber(text);
}

// The setup is moved into setup_ first, so the body reads only the member. BuiltIn is a view that
// Select loads from again, so its bytes must outlive this object.
DatabaseIntake::DatabaseIntake(IntakeSetup setup) : setup_(std::move(setup))
{
    rules_.Verify = setup_.Verify;
    std::string error;
    stateUsable_ = PrepareStateFolder(setup_.StateFolder, error);
    if (!stateUsable_)
        problems_.push_back("the state folder cannot be used, nothing is remembered: " + error);
    if (!rules_.SignatureRequired())
        return;
    Compat::CompatibilityDatabase builtIn;
    // If the built-in copy does not load, its number stays 0 here; Select reports the error if it
    // comes to need that copy.
    if (Compat::LoadCompatibilityDatabaseFromMemory(setup_.BuiltIn, builtIn))
        rules_.CompiledIn = builtIn.Serial.Rank();
    if (stateUsable_) {
        const std::filesystem::path file = HighestSerialPath();
        std::error_code ec;
        const std::optional<std::int64_t> highest = ReadHighestSerial(file);
        if (highest)
            rules_.AccountHighest = *highest;
        else if (std::filesystem::exists(file, ec))
            problems_.push_back("the highest Serial in '" + Compat::PathToUtf8(file) +
                                "' is unreadable; the built-in database's number counts instead");
    }
    if (setup_.MachineWide) {
        const MachineSerial machine = ReadMachineHighestSerial();
        // A missing machine number becomes 0 rather than unset, because Raise writes the
        // machine-wide number only when this is set.
        if (machine.Administrator)
            rules_.MachineHighest = machine.Highest.value_or(0);
    }
}

std::filesystem::path DatabaseIntake::LastCopyPath() const
{
    return setup_.StateFolder / LastCopyFileName(setup_.Program);
}

std::filesystem::path DatabaseIntake::HighestSerialPath() const
{
    return setup_.StateFolder / HighestSerialFileName;
}

void DatabaseIntake::Raise(std::int64_t serial)
{
    if (!rules_.SignatureRequired())
        return;
    // Raised in memory first, so this object holds later copies to the new floor even if neither
    // number can be stored.
    rules_.AccountHighest = std::max(rules_.AccountHighest, serial);
    if (rules_.MachineHighest && *rules_.MachineHighest < serial) {
        std::string error;
        if (RaiseMachineHighestSerial(serial, error))
            rules_.MachineHighest = serial;
        else
            problems_.push_back(error);
    }
    if (!stateUsable_)
        return;
    std::string error;
    const auto lock = LockFile(setup_.StateFolder / kLockFile, error);
    // Instances share the file: one that took a higher number meanwhile keeps it.
    const std::optional<std::int64_t> current = ReadHighestSerial(HighestSerialPath());
    // Read again after asking for the lock: if this run took 7 and another instance has since
    // stored 9, the 9 stays.
    if (current && *current >= serial)
        return;
    // The process number in the name keeps the unfinished files of running instances apart.
    const std::filesystem::path aside =
        WithSuffix(HighestSerialPath(), (".new" + std::to_string(ProcessNumber())).c_str());
    if (!WriteFlushed(aside, std::to_string(serial) + "\n", error) || !Rename(aside, HighestSerialPath())) {
        RemoveFile(aside);
        problems_.push_back("cannot remember Serial " + std::to_string(serial) + " in '" +
                            Compat::PathToUtf8(HighestSerialPath()) + "'" + (error.empty() ? "" : ": " + error));
    }
}

bool DatabaseIntake::Keep(const DatabaseCopy& copy, const IntakeResult& taken, std::string& error)
{
    // Comes before the folder check, since the numbers in memory and for the machine do not depend
    // on the folder, and before the lock below, since Raise asks for the same lock itself.
    Raise(taken.Database.Serial.Rank());
    if (!stateUsable_) {
        error = "the state folder cannot be used";
        return false;
    }
    std::string lockError;
    // One instance at a time replaces the pair, so the aside names are never shared.
    const auto lock = LockFile(setup_.StateFolder / kLockFile, lockError);
    const std::filesystem::path path = LastCopyPath();
    // The list points into `copy` instead of duplicating its bytes, so `copy` must stay unchanged
    // until ReplaceTogether returns.
    std::vector<std::pair<std::filesystem::path, const std::string*>> files = {{path, &copy.Bytes}};
    // With a key, the next run judges the last copy by its signature too, and would refuse it if
    // only the database were stored.
    if (rules_.SignatureRequired() && copy.Signature)
        files.emplace_back(WithSuffix(path, kSignatureSuffix), &*copy.Signature);
    return ReplaceTogether(files, error);
}

Selection DatabaseIntake::Select(const std::optional<DatabaseCopy>& candidate)
{
    Selection selection;
    if (candidate) {
        IntakeResult result = Take(*candidate);
        selection.CandidateStatus = result.Status;
        if (result.Taken()) {
            // A copy that cannot be stored still judges this run. KeepError is the only sign of
            // the failure, so it must not stay empty.
            if (!Keep(*candidate, result, selection.KeepError) && selection.KeepError.empty())
                selection.KeepError = "unknown reason";
            selection.From = Selection::Source::Candidate;
            selection.Label = candidate->Name;
            // Moved out only after Keep, which still reads the Serial from this result.
            selection.Database = std::move(result.Database);
            return selection;
        }
        selection.Refusals.push_back(RefusalText(*candidate, result));
    }
    std::string error;
    if (stateUsable_) {
        std::error_code ec;
        if (std::filesystem::exists(LastCopyPath(), ec)) {
            if (const std::optional<DatabaseCopy> last =
                    ReadDatabaseCopy(LastCopyPath(), rules_.SignatureRequired(), error)) {
                // The last copy meets the same rules again. If the other program has since stored
                // 9 as the account's highest, a last copy with Serial 7 is refused and the
                // built-in one is used.
                IntakeResult result = Take(*last);
                if (result.Taken()) {
                    // Writes the account's number anew from this copy when its file was missing or
                    // unreadable.
                    Raise(result.Database.Serial.Rank());
                    selection.From = Selection::Source::LastCopy;
                    selection.Label = last->Name;
                    selection.Database = std::move(result.Database);
                    return selection;
                }
                selection.Refusals.push_back(RefusalText(*last, result));
            }
        }
    }
    // The last resort is loaded directly, without Take: neither a signature nor the floor applies
    // to it.
    if (Compat::LoadCompatibilityDatabaseFromMemory(setup_.BuiltIn, selection.Database, &error)) {
        selection.From = Selection::Source::BuiltIn;
        selection.Label = "built-in";
    } else {
        selection.From = Selection::Source::None;
        selection.BuiltInError = error;
    }
    return selection;
}

}  // namespace Deploy
}  // namespace HVX
