#include "deploy/ReportDrop.h"

#include "deploy/FilePlace.h"
#include "machine/FileRead.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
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
constexpr auto kAbandonedClaim = std::chrono::minutes(10);
const char kClaimMark[] = ".claim-";

bool SafeNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// A name no other writer picks: processes of many computers share the folder.
std::string UniqueSuffix()
{
    std::random_device random;
    const unsigned long long bits = (static_cast<unsigned long long>(random()) << 32) ^ random();
    char text[64];
    std::snprintf(text, sizeof text, "%lu-%016llx", ProcessNumber(), bits);
    return text;
}

std::string NumberedName(const std::string& name, int n)
{
    if (n == 1)
        return name;
    const std::string::size_type dot = name.rfind(".json");
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    return stem + "-" + std::to_string(n) + ".json";
}

bool WriteAside(const fs::path& path, const std::string& content, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot create a file in the folder";
        return false;
    }
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
        error = "cannot write a file in the folder";
        std::error_code ec;
        fs::remove(path, ec);
        return false;
    }
    return true;
}

// Writes `content` aside in `folder`, then renames it to `name` or, when that is
// taken, to the first free numbered name. `placed` is the final path.
bool PlaceNew(const fs::path& folder, const std::string& name, const std::string& content, fs::path& placed,
              std::string& error)
{
    // Hidden and not ending in ".json", so readers of the folder pass it by.
    const fs::path aside = folder / Compat::PathFromUtf8("." + name + "." + UniqueSuffix() + ".part");
    if (!WriteAside(aside, content, error))
        return false;
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const fs::path target = folder / Compat::PathFromUtf8(NumberedName(name, n));
        switch (MoveNoReplace(aside, target, error)) {
        case MoveResult::Moved: placed = target; return true;
        case MoveResult::TargetExists: continue;
        case MoveResult::Failed: {
            std::error_code ec;
            fs::remove(aside, ec);
            return false;
        }
        }
    }
    error = "every name from " + name + " on is taken";
    std::error_code ec;
    fs::remove(aside, ec);
    return false;
}

bool EnsureFolder(const fs::path& folder, std::string& error)
{
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return true;
    fs::create_directories(folder, ec);
    if (!ec && fs::is_directory(folder, ec))
        return true;
    error = "cannot create the folder: " + (ec ? ec.message() : std::string("not a folder"));
    return false;
}

struct Queued {
    fs::path Path;
    fs::file_time_type Time;
};

// The queued reports, oldest first; claims left behind by a run that ended
// mid-delivery are put back first.
std::vector<Queued> QueuedReports(const fs::path& queue)
{
    std::vector<Queued> found;
    std::error_code ec;
    fs::directory_iterator it(queue, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc))
            continue;
        const std::string name = Compat::PathToUtf8(it->path().filename());
        const fs::file_time_type time = it->last_write_time(fileEc);
        if (fileEc)
            continue;
        if (const auto claim = name.find(kClaimMark); claim != std::string::npos) {
            if (fs::file_time_type::clock::now() - time < kAbandonedClaim)
                continue;
            const fs::path original = queue / Compat::PathFromUtf8(name.substr(0, claim));
            std::string ignored;
            if (MoveNoReplace(it->path(), original, ignored) == MoveResult::Moved)
                found.push_back({original, time});
            continue;
        }
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 && name[0] != '.')
            found.push_back({it->path(), time});
    }
    std::sort(found.begin(), found.end(), [](const Queued& a, const Queued& b) {
        return a.Time != b.Time ? a.Time < b.Time : a.Path.filename() < b.Path.filename();
    });
    return found;
}

// Delivers the queued reports oldest first; stops at the first the folder does not
// take, which stays queued. Each is claimed by a rename first, so two runs of this
// computer never deliver the same file twice.
void DeliverQueue(const fs::path& folder, const fs::path& queue, DropOutcome& outcome, std::string& error)
{
    for (const Queued& q : QueuedReports(queue)) {
        const fs::path claim =
            queue / Compat::PathFromUtf8(Compat::PathToUtf8(q.Path.filename()) + kClaimMark + UniqueSuffix());
        std::string ignored;
        if (MoveNoReplace(q.Path, claim, ignored) != MoveResult::Moved)
            continue;  // another run took it
        std::string content, readError;
        if (Compat::ReadWholeFile(claim, kMaxReportBytes, content, readError) != Compat::FileReadStatus::Ok) {
            outcome.Notes.push_back("queued report " + Compat::PathToUtf8(q.Path) + " cannot be read (" + readError +
                                    "); left in the queue");
            MoveNoReplace(claim, q.Path, ignored);
            continue;
        }
        fs::path placed;
        if (!PlaceNew(folder, Compat::PathToUtf8(q.Path.filename()), content, placed, error)) {
            MoveNoReplace(claim, q.Path, ignored);
            return;
        }
        std::error_code ec;
        fs::remove(claim, ec);
        outcome.Delivered.push_back(placed);
    }
}

void TrimQueue(const fs::path& queue, std::size_t limit, DropOutcome& outcome)
{
    std::vector<Queued> queued = QueuedReports(queue);
    for (std::size_t i = 0; queued.size() - i > limit; ++i) {
        std::error_code ec;
        if (fs::remove(queued[i].Path, ec))
            outcome.Notes.push_back("report queue full (" + std::to_string(limit) + " files): dropped the oldest, " +
                                    Compat::PathToUtf8(queued[i].Path.filename()));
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
    std::string error;
    if (EnsureFolder(drop.Folder, error)) {
        if (!drop.Queue.empty())
            DeliverQueue(drop.Folder, drop.Queue, outcome, error);
        if (error.empty() && PlaceNew(drop.Folder, drop.FileName, drop.Content, outcome.Written, error))
            return outcome;
    }
    outcome.Reason = error;
    std::string queueError = "no queue folder";
    if (!drop.Queue.empty() && EnsureFolder(drop.Queue, queueError) &&
        PlaceNew(drop.Queue, drop.FileName, drop.Content, outcome.Written, queueError)) {
        outcome.Queued = true;
        TrimQueue(drop.Queue, drop.QueueLimit, outcome);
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
