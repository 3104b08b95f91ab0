// Report files in a shared folder and the local queue, on real folders; and the
// JSON form of the machine-wide policy.

#include "deploy/Policy.h"
#include "deploy/ReportDrop.h"
#include "machine/FileRead.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace HVX::Deploy;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A report folder that cannot be reached: its parent is a file, which stops root too.
fs::path Unreachable(const HVX::Testing::ScratchFolder& scratch)
{
    scratch.Write("share", "not a folder");
    return scratch.Path() / "share" / "rigscout";
}

ReportDrop Drop(const fs::path& folder, const fs::path& queue, const std::string& name, const std::string& content)
{
    ReportDrop drop;
    drop.Folder = folder;
    drop.Queue = queue;
    drop.FileName = name;
    drop.Content = content;
    return drop;
}

// The queue's order is the files' times; set them apart so the test does not
// depend on the file system's time resolution.
void Age(const fs::path& file, int secondsAgo)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

}  // namespace

TEST(ReportFileName, HostAndUtcTimeMadeSafeForEveryFileSystem)
{
    const struct {
        const char* host;
        const char* name;
    } cases[] = {
        {"LAB-PC-07", "LAB-PC-07-20261218T021530Z.json"},
        {"lab07.school.example", "lab07.school.example-20261218T021530Z.json"},
        {"..\\..\\evil/host", "_._.._evil_host-20261218T021530Z.json"},
        {"", "unknown-host-20261218T021530Z.json"},
        {"Pièce 3", "Pi__ce_3-20261218T021530Z.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportFileName(c.host, 1797560130), c.name) << c.host;
}

TEST(ReportDrop, WritesIntoNewFoldersAndNeverReplacesAFile)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path share = scratch.Path() / "share" / "room 2" / "rigscout";
    const fs::path queue = scratch.Path() / "queue";
    for (int i = 0; i < 3; ++i) {
        const DropOutcome out =
            DropReport(Drop(share, queue, "PC-1-20261218T021530Z.json", "run " + std::to_string(i)));
        ASSERT_FALSE(out.Queued) << out.Reason;
        EXPECT_EQ(out.Written.parent_path(), share);
    }
    EXPECT_EQ(Names(share), (std::vector<std::string>{"PC-1-20261218T021530Z-2.json", "PC-1-20261218T021530Z-3.json",
                                                      "PC-1-20261218T021530Z.json"}));
    EXPECT_EQ(Read(share / "PC-1-20261218T021530Z.json"), "run 0");
    EXPECT_EQ(Read(share / "PC-1-20261218T021530Z-3.json"), "run 2");
    EXPECT_FALSE(fs::exists(queue));
}

TEST(ReportDrop, QueuesWhileTheShareIsAwayAndDeliversOldestFirstWhenItIsBack)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path share = Unreachable(scratch);
    const fs::path queue = scratch.Path() / "state" / "queue";

    const char* const runs[] = {"PC-1-20261218T010000Z.json", "PC-1-20261218T020000Z.json"};
    for (int i = 0; i < 2; ++i) {
        const DropOutcome out = DropReport(Drop(share, queue, runs[i], runs[i]));
        EXPECT_TRUE(out.Queued);
        EXPECT_NE(out.Reason.find("cannot create the folder"), std::string::npos) << out.Reason;
        EXPECT_EQ(out.Written, queue / runs[i]);
        Age(out.Written, 100 - i);
    }

    fs::remove(scratch.Path() / "share");
    const DropOutcome back = DropReport(Drop(share, queue, "PC-1-20261218T030000Z.json", "third"));
    EXPECT_FALSE(back.Queued) << back.Reason;
    ASSERT_EQ(back.Delivered.size(), 2u);
    EXPECT_EQ(back.Delivered[0].filename(), runs[0]);
    EXPECT_EQ(back.Delivered[1].filename(), runs[1]);
    EXPECT_EQ(Names(share), (std::vector<std::string>{runs[0], runs[1], "PC-1-20261218T030000Z.json"}));
    EXPECT_EQ(Read(share / runs[1]), runs[1]);
    EXPECT_TRUE(Names(queue).empty());
}

TEST(ReportDrop, AFullQueueDropsItsOldestWithANote)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path share = Unreachable(scratch);
    const fs::path queue = scratch.Path() / "queue";
    std::vector<std::string> notes;
    for (int i = 0; i < 5; ++i) {
        ReportDrop drop = Drop(share, queue, "PC-" + std::to_string(i) + ".json", "x");
        drop.QueueLimit = 3;
        const DropOutcome out = DropReport(drop);
        ASSERT_TRUE(out.Queued);
        Age(out.Written, 100 - i);
        notes.insert(notes.end(), out.Notes.begin(), out.Notes.end());
    }
    EXPECT_EQ(Names(queue), (std::vector<std::string>{"PC-2.json", "PC-3.json", "PC-4.json"}));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("dropped the oldest, PC-0.json"), std::string::npos) << notes[0];
}

// A run that died between claiming a queued file and delivering it: a fresh claim
// may be another run's at work and is left alone, an old one is delivered.
TEST(ReportDrop, AClaimLeftByARunThatDiedIsDeliveredOnceItIsOld)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path queue = scratch.Path() / "queue";
    const fs::path share = scratch.Path() / "share";
    Age(scratch.Write("queue/PC-OLD.json.claim-99-00000000000000aa", "old"), 11 * 60);
    scratch.Write("queue/PC-NEW.json.claim-98-00000000000000bb", "busy");
    const DropOutcome out = DropReport(Drop(share, queue, "PC-NOW.json", "now"));
    ASSERT_EQ(out.Delivered.size(), 1u);
    EXPECT_EQ(out.Delivered[0].filename(), "PC-OLD.json");
    EXPECT_EQ(Read(share / "PC-OLD.json"), "old");
    EXPECT_EQ(Names(queue), std::vector<std::string>{"PC-NEW.json.claim-98-00000000000000bb"});
}

TEST(ReportDrop, NothingIsLostWhenNeitherShareNorQueueCanTakeIt)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    scratch.Write("state", "a file where the queue should be");
    const DropOutcome out = DropReport(Drop(Unreachable(scratch), scratch.Path() / "state" / "queue", "a.json", "x"));
    EXPECT_TRUE(out.Written.empty());
    EXPECT_FALSE(out.Queued);
    EXPECT_FALSE(out.Reason.empty());
}

// Many computers write into one share at once, often in the same second: every
// file must arrive whole and under its own name, and no part file may stay.
TEST(ReportDrop, ConcurrentWritersEachGetAWholeFileOfTheirOwn)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path share = scratch.Path() / "share";
    constexpr int kWriters = 16;
    constexpr int kEach = 25;
    const std::string body(20000, 'r');
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                // Half the writers share one name, as hosts of the same image would.
                const std::string name = w % 2 ? "SAME-20261218T021530Z.json" : "PC" + std::to_string(w) + ".json";
                DropReport(Drop(share, fs::path(), name, std::to_string(w) + ":" + std::to_string(i) + ":" + body));
            }
        });
    }
    for (auto& t : writers)
        t.join();

    const std::vector<std::string> names = Names(share);
    ASSERT_EQ(names.size(), std::size_t(kWriters * kEach));
    std::set<std::string> bodies;
    for (const std::string& name : names) {
        ASSERT_EQ(name.rfind(".json"), name.size() - 5) << name;
        const std::string content = Read(share / name);
        ASSERT_EQ(content.substr(content.size() - body.size()), body) << name;
        bodies.insert(content.substr(0, content.find(":", content.find(":") + 1)));
    }
    EXPECT_EQ(bodies.size(), names.size());
}

TEST(Policy, JsonFormTakesWhatIsValidAndNamesTheRest)
{
    const struct {
        const char* json;
        const char* reportDir;
        int updateCheck;  // -1: not set
        int telemetry;
        const char* databaseFile;
        const char* problem;  // a text of the first problem, or ""
    } cases[] = {
        {R"({"ReportDir": "/srv/vr", "UpdateCheck": 0, "Telemetry": false, "DatabaseFile": "/srv/db.json"})", "/srv/vr",
         0, 0, "/srv/db.json", ""},
        {R"({"UpdateCheck": true, "Telemetry": 1})", nullptr, 1, 1, nullptr, ""},
        {R"({})", nullptr, -1, -1, nullptr, ""},
        {R"({"UpdateCheck": 2, "ReportDir": "/srv"})", "/srv", -1, -1, nullptr, "UpdateCheck is not 0, 1"},
        {R"({"ReportDir": ""})", nullptr, -1, -1, nullptr, "ReportDir is not a non-empty string"},
        {R"({"ReportDir": 5})", nullptr, -1, -1, nullptr, "ReportDir is not a non-empty string"},
        {R"({"Reportdir": "/srv"})", nullptr, -1, -1, nullptr, "unknown member \"Reportdir\""},
        {R"(["/srv"])", nullptr, -1, -1, nullptr, "not a JSON object"},
        {R"({"ReportDir": "/srv",)", nullptr, -1, -1, nullptr, "not valid JSON"},
    };
    for (const auto& c : cases) {
        const Policy p = ParsePolicyJson(c.json, "policy.json");
        SCOPED_TRACE(c.json);
        EXPECT_EQ(p.ReportDir.value_or("(none)"), c.reportDir ? c.reportDir : "(none)");
        EXPECT_EQ(p.DatabaseFile.value_or("(none)"), c.databaseFile ? c.databaseFile : "(none)");
        EXPECT_EQ(p.UpdateCheck ? int(*p.UpdateCheck) : -1, c.updateCheck);
        EXPECT_EQ(p.Telemetry ? int(*p.Telemetry) : -1, c.telemetry);
        if (*c.problem) {
            ASSERT_FALSE(p.Problems.empty());
            EXPECT_NE(p.Problems.front().find(c.problem), std::string::npos) << p.Problems.front();
        } else {
            EXPECT_TRUE(p.Problems.empty()) << p.Problems.front();
        }
    }
}
