#pragma once
// Delivering one report file into a folder many computers write at once (a
// network share, typically), and keeping it in a local queue while that folder
// cannot be reached. A file appears whole under its final name or not at all,
// and no file already there is ever replaced.

#include "compat/ReportJson.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace HVX {
namespace Deploy {

// "<host>-<UTC time>.json", e.g. "LAB-PC-07-20261218T021530Z.json". Characters a
// file name cannot carry everywhere become "_"; no host gives "unknown-host".
std::string ReportFileName(const std::string& host, std::int64_t utcSeconds);

struct ReportDrop {
    std::filesystem::path Folder;  // the report folder; created with its parents where it can be
    std::string FileName;          // ReportFileName's; "-2", "-3", ... before ".json" when taken
    std::string Content;
    std::filesystem::path Queue;  // DefaultQueueFolder() in the programs
    std::size_t QueueLimit = 50;
    // Called with each queued report's name just before it goes to the folder; tests
    // slow the delivery with it the way a slow share does.
    std::function<void(const std::string&)> BeforeDelivery;
};

struct DropOutcome {
    std::filesystem::path Written;  // the new report's file, in the folder or the queue; empty when lost
    bool Queued = false;
    std::string Reason;                            // why the folder did not take it, when queued or lost
    std::vector<std::filesystem::path> Delivered;  // queued files delivered first, oldest first
    std::vector<std::string> Notes;                // a line each for the log: files dropped from a full queue
};

// Delivers every queued file into the folder, oldest first, then the new report;
// when the folder cannot take it, the new report goes into the queue, and the
// oldest queued files go when the queue holds more than its limit.
DropOutcome DropReport(const ReportDrop& drop);

// One check's report file: the results with `origin`, named for its host and the
// time now, dropped into `folder` as DropReport does.
DropOutcome DropReportFile(const Compat::CompatReport& report, const Compat::ReportOrigin& origin,
                           const std::filesystem::path& folder, const std::filesystem::path& queue);

}  // namespace Deploy
}  // namespace HVX
