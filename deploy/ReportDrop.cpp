#include "deploy/ReportDrop.h"

#include "deploy/FilePlace.h"
#include "deploy/QueueFolder.h"
#include "machine/FileRead.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

namespace HVX {
namespace Deploy {

namespace fs = std::filesystem;

namespace {

// A queued report is a few KB; the limit only keeps a stray file from filling memory.
constexpr std::size_t kMaxReportBytes = 16u * 1024u * 1024u;
// Beyond this many taken names something else is wrong with the folder.
constexpr int kMaxNameTries = 1000;
// A claim older than this belongs to a run that ended mid-delivery.
constexpr std::int64_t kAbandonedClaimSeconds = 10 * 60;
// A part file older than this belongs to a run that died while writing it.
constexpr std::int64_t kAbandonedPartSeconds = 60 * 60;
// A time this far ahead is a clock that was wrong, not a run at work.
constexpr std::int64_t kClockSlackSeconds = 24 * 60 * 60;
const char kClaimMark[] = ".claim-";
const char kPartEnd[] = ".part";

bool SafeNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::int64_t Now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// "<UTC seconds>-<process>-<random>": a name no other writer picks (processes of
// many computers share the folder), carrying when it was made. A rename keeps a
// file's times but not its name, so ages are read from names.
std::string UniqueSuffix()
{
    std::random_device random;
    const unsigned long long bits = (static_cast<unsigned long long>(random()) << 32) ^ random();
    char text[96];
    std::snprintf(text, sizeof text, "%lld-%lu-%016llx", static_cast<long long>(Now()), ProcessNumber(), bits);
    return text;
}

// The time UniqueSuffix wrote at the start of `suffix`; none when it does not start so.
std::optional<std::int64_t> SuffixTime(const std::string& suffix)
{
    const std::string::size_type dash = suffix.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 18)
        return std::nullopt;
    std::int64_t t = 0;
    for (std::string::size_type i = 0; i < dash; ++i) {
        if (suffix[i] < '0' || suffix[i] > '9')
            return std::nullopt;
        t = t * 10 + (suffix[i] - '0');
    }
    return t;
}

bool Abandoned(std::optional<std::int64_t> made, std::int64_t limit)
{
    // A name without a time is an older version's, of no known age: taken as abandoned.
    if (!made)
        return true;
    const std::int64_t age = Now() - *made;
    return age >= limit || age < -kClockSlackSeconds;
}

// ".<name>.<suffix>.part" with a time in its suffix, older than an hour.
bool AbandonedPart(const std::string& name)
{
    if (name.empty() || name[0] != '.' || !EndsWith(name, kPartEnd))
        return false;
    const std::string stem = name.substr(0, name.size() - (sizeof kPartEnd - 1));
    const std::string::size_type dot = stem.rfind('.');
    if (dot == 0 || dot == std::string::npos)
        return false;
    const std::optional<std::int64_t> made = SuffixTime(stem.substr(dot + 1));
    // Only names that show their age: the report folder is shared with other computers.
    return made && Abandoned(made, kAbandonedPartSeconds);
}

bool IsReport(const std::string& name)
{
    return name.size() > 5 && EndsWith(name, ".json") && name[0] != '.';
}

std::string NumberedName(const std::string& name, int n)
{
    if (n == 1)
        return name;
    const std::string::size_type dot = name.rfind(".json");
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    return stem + "-" + std::to_string(n) + ".json";
}

// Writes `content` aside in `folder`, then renames it to `name` or, when that is
// taken, to the first free numbered name. `placed` is the final path.
bool PlaceNew(const Folder& folder, const std::string& name, const std::string& content, fs::path& placed,
              std::string& error)
{
    // Hidden and not ending in ".json", so readers of the folder pass it by.
    const std::string aside = "." + name + "." + UniqueSuffix() + kPartEnd;
    if (!folder.WriteNew(aside, content, error))
        return false;
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::string target = NumberedName(name, n);
        switch (folder.MoveNoReplace(aside, target, error)) {
        case MoveResult::Moved:
            folder.Sync();
            placed = folder.Path() / Compat::PathFromUtf8(target);
            return true;
        case MoveResult::TargetExists: continue;
        case MoveResult::Failed: folder.Remove(aside); return false;
        }
    }
    error = "every name from " + name + " on is taken";
    folder.Remove(aside);
    return false;
}

// Removes the part files whose names show they are older than an hour.
void RemoveAbandonedParts(const Folder& folder, const std::vector<FolderEntry>& entries)
{
    for (const FolderEntry& entry : entries) {
        if (AbandonedPart(entry.Name))
            folder.Remove(entry.Name);
    }
}

bool EnsureFolder(const fs::path& path, Folder& folder, std::string& error)
{
    std::error_code ec, made;
    if (!fs::is_directory(path, ec))
        fs::create_directories(path, made);
    // Runs of many computers make the same folder at once: theirs is as good as ours.
    if (!fs::is_directory(path, ec)) {
        error = "cannot create the folder: " + (made ? made.message() : std::string("not a folder"));
        return false;
    }
    folder = Folder::Open(path, Folder::AtPath::Follow, error);
    if (!folder.IsOpen()) {
        error = "cannot open the folder: " + error;
        return false;
    }
    return true;
}

// The queued reports' names, oldest first; claims left behind by a run that ended
// mid-delivery are put back first.
std::vector<std::string> QueuedReports(const Folder& queue)
{
    std::vector<FolderEntry> entries;
    std::string error;
    if (!queue.List(entries, error))
        return {};
    RemoveAbandonedParts(queue, entries);
    std::vector<FolderEntry> found;
    for (const FolderEntry& entry : entries) {
        if (const auto claim = entry.Name.find(kClaimMark); claim != std::string::npos) {
            if (!Abandoned(SuffixTime(entry.Name.substr(claim + sizeof kClaimMark - 1)), kAbandonedClaimSeconds))
                continue;
            const std::string original = entry.Name.substr(0, claim);
            std::string ignored;
            if (IsReport(original) && queue.MoveNoReplace(entry.Name, original, ignored) == MoveResult::Moved)
                found.push_back({original, entry.Modified});
            continue;
        }
        if (IsReport(entry.Name))
            found.push_back(entry);
    }
    std::sort(found.begin(), found.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return a.Modified != b.Modified ? a.Modified < b.Modified : a.Name < b.Name;
    });
    std::vector<std::string> names;
    for (FolderEntry& entry : found)
        names.push_back(std::move(entry.Name));
    return names;
}

// Delivers the queued reports oldest first; stops at the first the folder does not
// take, which stays queued. Each is claimed by a rename first, under a name that
// tells when, so two runs of this computer never deliver the same file twice.
void DeliverQueue(const ReportDrop& drop, const Folder& folder, const Folder& queue, DropOutcome& outcome,
                  std::string& error)
{
    for (const std::string& name : QueuedReports(queue)) {
        const std::string claim = name + kClaimMark + UniqueSuffix();
        std::string ignored;
        if (queue.MoveNoReplace(name, claim, ignored) != MoveResult::Moved)
            continue;  // another run took it
        queue.Sync();
        std::string content, readError;
        if (queue.Read(claim, kMaxReportBytes, content, readError) != Compat::FileReadStatus::Ok) {
            outcome.Notes.push_back("queued report " + Compat::PathToUtf8(queue.Path() / Compat::PathFromUtf8(name)) +
                                    " cannot be read (" + readError + "); left in the queue");
            queue.MoveNoReplace(claim, name, ignored);
            continue;
        }
        if (drop.BeforeDelivery)
            drop.BeforeDelivery(name);
        fs::path placed;
        if (!PlaceNew(folder, name, content, placed, error)) {
            queue.MoveNoReplace(claim, name, ignored);
            return;
        }
        queue.Remove(claim);
        outcome.Delivered.push_back(placed);
    }
}

void TrimQueue(const Folder& queue, std::size_t limit, DropOutcome& outcome)
{
    const std::vector<std::string> queued = QueuedReports(queue);
    for (std::size_t i = 0; queued.size() - i > limit; ++i) {
        if (queue.Remove(queued[i]))
            outcome.Notes.push_back("report queue full (" + std::to_string(limit) + " files): dropped the oldest, " +
                                    queued[i]);
    }
}

}  // namespace

std::string ReportFileName(const std::string& host, std::int64_t utcSeconds)
{
    std::string name;
    for (char c : host)
        name += SafeNameChar(c) ? c : '_';
    // A leading dot would hide the file; the folder's readers skip hidden files.
    if (!name.empty() && name[0] == '.')
        name[0] = '_';
    if (name.empty())
        name = "unknown-host";
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &t);
#else
    gmtime_r(&t, &utc);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return name + "-" + stamp + ".json";
}

DropOutcome DropReport(const ReportDrop& drop)
{
    DropOutcome outcome;
    QueueFolder queue;
    if (!drop.Queue.empty()) {
        queue = OpenQueueFolder(drop.Queue, false);
        if (queue.State == QueueState::Refused)
            outcome.Notes.push_back("the queue folder " + Compat::PathToUtf8(drop.Queue) +
                                    " is not used: " + queue.Why);
    }
    std::string error;
    Folder folder;
    if (EnsureFolder(drop.Folder, folder, error)) {
        std::vector<FolderEntry> entries;
        std::string listError;
        // A share may let this computer write without listing; then nothing is tidied.
        if (folder.List(entries, listError))
            RemoveAbandonedParts(folder, entries);
        if (queue.State == QueueState::Usable)
            DeliverQueue(drop, folder, queue.Handle, outcome, error);
        if (error.empty() && PlaceNew(folder, drop.FileName, drop.Content, outcome.Written, error))
            return outcome;
    }
    outcome.Reason = error;
    std::string queueError = "no queue folder";
    if (!drop.Queue.empty() && queue.State == QueueState::Missing) {
        queue = OpenQueueFolder(drop.Queue, true);
        if (queue.State == QueueState::Refused)
            queueError = queue.Why;
    } else if (queue.State == QueueState::Refused) {
        queueError = "the queue folder is not used";
    }
    if (queue.State == QueueState::Usable &&
        PlaceNew(queue.Handle, drop.FileName, drop.Content, outcome.Written, queueError)) {
        outcome.Queued = true;
        TrimQueue(queue.Handle, drop.QueueLimit, outcome);
        return outcome;
    }
    outcome.Notes.push_back("the queue cannot take it either: " + queueError);
    return outcome;
}

DropOutcome DropReportFile(const Compat::CompatReport& report, const Compat::ReportOrigin& origin,
                           const fs::path& folder, const fs::path& queue)
{
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    ReportDrop drop;
    drop.Folder = folder;
    drop.FileName = ReportFileName(origin.Host, now);
    drop.Content = Compat::WriteReportFileJson(report, origin, now) + "\n";
    drop.Queue = queue;
    return DropReport(drop);
}

}  // namespace Deploy
}  // namespace HVX
