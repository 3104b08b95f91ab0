// Report files in a shared folder and the local queue, on real folders; and the
// JSON form of the machine-wide policy.

#include "deploy/Policy.h"
#include "deploy/ReportDrop.h"
#include "machine/FileRead.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "deploy/QueueFolder_win.h"
#include "machine/TextConvert.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <cstring>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace HVX::Deploy;
namespace Compat = HVX::Compat;
namespace fs = std::filesystem;

namespace {

// Checks DropReport, ReportFileName, SharedQueueUsable and ParsePolicyJson by their results and by
// what they leave on disk; each test that touches files works in a scratch folder of its own. Most
// report tests follow one path: Drop fills a request, Unreachable makes the share fail so that the
// report goes to the queue, and removing the blocking file lets a later DropReport deliver what
// waited. Age fixes the order of queued files between those calls, and Names and Read then compare
// folders and contents. Queue ownership is tested through modes, owners and links on POSIX
// systems, and through ACLs and junctions on Windows.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code overload a folder that does not exist gives an empty list instead of an
    // exception, so an expectation of an empty folder also holds for one that was not made.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order. Expected lists must be written in byte order, where
    // '-' comes before '.', so "Z-2.json" stands ahead of "Z.json".
    std::sort(names.begin(), names.end());
    return names;
}

std::string Read(const fs::path& path)
{
    // Binary mode keeps Windows from translating line ends, so contents compare byte for byte. A
    // file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A report folder that cannot be reached: its parent is a file, which stops root too.
fs::path Unreachable(const HVX::Testing::ScratchFolder& scratch)
{
    // The file sits where a folder of the returned path would have to be. Tests bring the share
    // back by removing this one file, after which the whole path can be created.
    scratch.Write("share", "not a folder");
    return scratch.Path() / "share" / "rigscout";
}

ReportDrop Drop(const fs::path& folder, const fs::path& queue, const std::string& name, const std::string& content)
{
    // Fields not set here, such as QueueLimit and BeforeDelivery, keep their defaults; a test that
    // needs them changes the returned object before the call.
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
    // A larger number means an older file. The file must already exist, since this overload throws
    // on failure, so tests call it after the drop that made the file.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

}  // namespace

TEST(ReportFileName, HostAndUtcTimeMadeSafeForEveryFileSystem)
{
    // The third row shows that a leading dot and each slash or backslash become '_', while later
    // dots stay: "..\..\evil/host" gives "_._.._evil_host". In the last row 'è' is two bytes in
    // UTF-8 and so becomes two underscores, and the space a third. An empty host gets a fixed
    // name.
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
    // 1797560130 is 20805 whole days after the epoch, which is 2026-12-18, plus 8130 seconds,
    // which is 02:15:30 UTC. The expected names hold whatever time zone the test runs in.
    for (const auto& c : cases)
        EXPECT_EQ(ReportFileName(c.host, 1797560130), c.name) << c.host;
}

TEST(ReportDrop, WritesIntoNewFoldersAndNeverReplacesAFile)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path share = scratch.Path() / "share" / "room 2" / "rigscout";
    const fs::path queue = scratch.Path() / "queue";
    // All three runs ask for the same file name, so the second and third must find other names:
    // the number goes before the extension, giving -2 and -3, and the first file keeps its
    // content.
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
    // A report that reaches the share directly must not leave even an empty queue folder behind.
    EXPECT_FALSE(fs::exists(queue));
}

TEST(ReportDrop, QueuesWhileTheShareIsAwayAndDeliversOldestFirstWhenItIsBack)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path share = Unreachable(scratch);
    const fs::path queue = scratch.Path() / "state" / "queue";

    const char* const runs[] = {"PC-1-20261218T010000Z.json", "PC-1-20261218T020000Z.json"};
    for (int i = 0; i < 2; ++i) {
        // The name doubles as the content, so that after delivery the content shows which report a
        // file really holds.
        const DropOutcome out = DropReport(Drop(share, queue, runs[i], runs[i]));
        EXPECT_TRUE(out.Queued);
        EXPECT_NE(out.Reason.find("cannot create the folder"), std::string::npos) << out.Reason;
        EXPECT_EQ(out.Written, queue / runs[i]);
        // The first report is set to 100 seconds ago and the second to 99, which makes runs[0] the
        // older by file time. Delivered must later list them in that order.
        Age(out.Written, 100 - i);
    }

    // With the blocking file gone the share's folders can be created, and the next drop must both
    // write its own report and empty the queue.
    fs::remove(scratch.Path() / "share");
    const DropOutcome back = DropReport(Drop(share, queue, "PC-1-20261218T030000Z.json", "third"));
    EXPECT_FALSE(back.Queued) << back.Reason;
    // Asserted, not merely expected, because the next lines index both elements.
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
        // With room for three, the fourth report pushes out PC-0 and the fifth PC-1. That leaves
        // PC-2 to PC-4 and exactly two notes over the five runs.
        drop.QueueLimit = 3;
        const DropOutcome out = DropReport(drop);
        ASSERT_TRUE(out.Queued);
        // Ageing each file right after its drop keeps the next arrival the newest, so the oldest
        // is always the lowest number still queued.
        Age(out.Written, 100 - i);
        notes.insert(notes.end(), out.Notes.begin(), out.Notes.end());
    }
    EXPECT_EQ(Names(queue), (std::vector<std::string>{"PC-2.json", "PC-3.json", "PC-4.json"}));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("dropped the oldest, PC-0.json"), std::string::npos) << notes[0];
}

// A run that died between claiming a queued file and delivering it: a fresh claim
// may be another run's at work and is left alone, an old one is delivered. Their
// ages are read from their names, since a rename keeps a file's times.
TEST(ReportDrop, AClaimIsOldByTheTimeInItsName)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path queue = scratch.Path() / "queue";
    const fs::path share = scratch.Path() / "share";
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // A claim's name is the report's name, ".claim-", the Unix time of the claim and two further
    // parts. At 660 seconds this one must count as abandoned while the 60-second one below must
    // not, so the age limit has to lie between the two.
    const std::string old = "PC-OLD.json.claim-" + std::to_string(now - 11 * 60) + "-99-00000000000000aa";
    const std::string busy = "PC-NEW.json.claim-" + std::to_string(now - 60) + "-98-00000000000000bb";
    scratch.Write("queue/" + old, "old");
    // A claimed file keeps the time of the report it was: hours old by that.
    Age(scratch.Write("queue/" + busy, "busy"), 3 * 3600);
    const DropOutcome out = DropReport(Drop(share, queue, "PC-NOW.json", "now"));
    // One delivery shows that the age came from the name: the file time of the busy claim is three
    // hours back, and going by that would have delivered it as well.
    ASSERT_EQ(out.Delivered.size(), 1u);
    // The claim suffix is taken off again, so the report arrives under the name it was queued
    // with.
    EXPECT_EQ(out.Delivered[0].filename(), "PC-OLD.json");
    EXPECT_EQ(Read(share / "PC-OLD.json"), "old");
    EXPECT_EQ(Names(queue), std::vector<std::string>{busy});
}

TEST(ReportDrop, NothingIsLostWhenNeitherShareNorQueueCanTakeIt)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    // A file named "state" stands where the queue's parent folder would be, so creating the queue
    // fails just as creating the share does.
    scratch.Write("state", "a file where the queue should be");
    const DropOutcome out = DropReport(Drop(Unreachable(scratch), scratch.Path() / "state" / "queue", "a.json", "x"));
    // An empty Written together with a false Queued is how a caller learns that the report was
    // stored nowhere; Reason must then say why.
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
    // The body is 20000 bytes long so that a file published before it was fully written has a
    // chance to show up as a short one.
    const std::string body(20000, 'r');
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                // Half the writers share one name, as hosts of the same image would.
                const std::string name = w % 2 ? "SAME-20261218T021530Z.json" : "PC" + std::to_string(w) + ".json";
                // No queue is given, so a drop that fails at the share shows up as a missing file.
                // The "writer:run:" prefix makes every content unique, which lets the checks below
                // tell lost reports from duplicated ones.
                DropReport(Drop(share, fs::path(), name, std::to_string(w) + ":" + std::to_string(i) + ":" + body));
            }
        });
    }
    for (auto& t : writers)
        t.join();

    const std::vector<std::string> names = Names(share);
    // 16 writers of 25 reports make 400 files. Names lists whatever is in the folder, so a
    // leftover part file would also break this count. The even writers reuse their own name 25
    // times, and the odd ones put 200 reports under one shared name.
    ASSERT_EQ(names.size(), std::size_t(kWriters * kEach));
    std::set<std::string> bodies;
    for (const std::string& name : names) {
        ASSERT_EQ(name.rfind(".json"), name.size() - 5) << name;
        const std::string content = Read(share / name);
        ASSERT_EQ(content.substr(content.size() - body.size()), body) << name;
        // Cuts the text before the second colon: "3:17:rrr" gives "3:17", the writer and its run.
        bodies.insert(content.substr(0, content.find(":", content.find(":") + 1)));
    }
    // As many different prefixes as files means that no report was stored twice and none took the
    // place of another.
    EXPECT_EQ(bodies.size(), names.size());
}

// Unfinished .part files a run that died left behind go once their names show them an hour
// old; in the report folder, which other computers write, nothing else is touched.
TEST(ReportDrop, PartFilesLeftByADeadRunAreRemovedOnceOld)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path share = scratch.Path() / "share";
    const fs::path queue = scratch.Path() / "queue";
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // The three names differ in the time they carry: two hours ago, ten minutes ago, and none. A
    // name without a readable time gives no proof of age, so that file must stay.
    const std::string old = ".PC-1.json." + std::to_string(now - 2 * 3600) + "-7-00000000000000aa.part";
    const std::string fresh = ".PC-2.json." + std::to_string(now - 600) + "-7-00000000000000bb.part";
    const std::string timeless = ".PC-3.json.notime.part";
    // Both folders get the same three files, because leftovers are to be cleared from the queue as
    // well, even in a run whose own report goes straight to the share.
    for (const fs::path& folder : {share, queue}) {
        for (const std::string& name : {old, fresh, timeless})
            Age(scratch.Write(Compat::PathToUtf8(folder.filename()) + "/" + name, "part"), 3 * 3600);
    }
    const DropOutcome out = DropReport(Drop(share, queue, "PC-NOW.json", "now"));
    ASSERT_FALSE(out.Queued) << out.Reason;
    // The file times were all set three hours back, so removing by file time would have taken the
    // fresh and timeless ones too. Nor may a part file in the queue be delivered as a report.
    EXPECT_EQ(Names(share), (std::vector<std::string>{fresh, timeless, "PC-NOW.json"}));
    EXPECT_EQ(Names(queue), (std::vector<std::string>{fresh, timeless}));
}

#ifndef _WIN32
// The queue a run as root delivers from: made for this account alone, and not used
// where another account could have put files in it or pointed it elsewhere.
TEST(ReportQueueFolder, IsMadeForThisAccountAlone)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    // Two levels below "state" are checked, since an account able to write in the queue's parent
    // could swap the queue itself.
    const fs::path queue = scratch.Path() / "state" / "rigscout" / "queue";
    const DropOutcome out = DropReport(Drop(Unreachable(scratch), queue, "PC.json", "x"));
    ASSERT_TRUE(out.Queued) << out.Reason;
    for (const fs::path& folder : {queue, queue.parent_path()}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        // The mask 07777 takes in the set-id and sticky bits, so the mode must be 0700 exactly,
        // with nothing extra.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
}

TEST(ReportQueueFolder, AQueueAnotherAccountCouldChangeIsNotUsed)
{
    const struct {
        const char* kind;
        const char* why;
    } cases[] = {
        {"link", "is not used: it is a symbolic link"},
        {"mode", "is not used: other accounts may write in it (mode 0777)"},
        {"owner", "is not used: it belongs to uid 65534, not to this account"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Only root can give a folder away.
        if (std::string(c.kind) == "owner" && geteuid() != 0)
            continue;
        // A new scratch folder for each case keeps one case's link, mode or owner from affecting
        // the next.
        HVX::Testing::ScratchFolder scratch("deploy");
        const fs::path queue = scratch.Path() / "queue";
        fs::path planted;
        if (std::string(c.kind) == "link") {
            planted = scratch.Write("elsewhere/PLANTED.json", "forged");
            // The link's target gets mode 0700 and belongs to this account, so the link itself is
            // the one thing left to refuse.
            fs::permissions(planted.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
            fs::create_directory_symlink(planted.parent_path(), queue);
        } else {
            planted = scratch.Write("queue/PLANTED.json", "forged");
            // The "mode" case opens the folder to everyone. The "owner" case gets 0700, so that
            // the foreign uid alone decides.
            fs::permissions(queue, c.kind == std::string("mode") ? fs::perms::all : fs::perms::owner_all,
                            fs::perm_options::replace);
            if (std::string(c.kind) == "owner") {
                ASSERT_EQ(chown(queue.c_str(), 65534, 65534), 0);
            }
        }
        const fs::path share = scratch.Path() / "share";
        // The share can be reached here: a refused queue must not stop the new report from
        // arriving, but the planted one must stay behind and a note must say why.
        const DropOutcome back = DropReport(Drop(share, queue, "NEW.json", "new"));
        EXPECT_TRUE(back.Delivered.empty());
        EXPECT_EQ(Names(share), std::vector<std::string>{"NEW.json"});
        ASSERT_FALSE(back.Notes.empty());
        EXPECT_NE(back.Notes[0].find(c.why), std::string::npos) << back.Notes[0];

        // Now the share is blocked as well. The report must not be put into the refused queue, so
        // nothing is written, and a second note tells that the queue was no way out.
        const DropOutcome away =
            DropReport(Drop(scratch.Write("away", "not a folder") / "x", queue, "AWAY.json", "away"));
        EXPECT_TRUE(away.Written.empty());
        EXPECT_FALSE(away.Queued);
        ASSERT_EQ(away.Notes.size(), 2u);
        EXPECT_NE(away.Notes[1].find("the queue cannot take it either"), std::string::npos) << away.Notes[1];
        // For the link case this looks into the link's target, so it also shows that AWAY.json was
        // not written through the link.
        EXPECT_EQ(Names(planted.parent_path()), std::vector<std::string>{"PLANTED.json"});
    }
}

// Links planted in the queue under the names of reports, claims and part files:
// never followed, never delivered, never counted, and their targets left as they were.
TEST(ReportQueueFolder, LinksInTheQueueAreNeverFollowed)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path queue = scratch.Path() / "queue";
    const fs::path victim = scratch.Write("victim/victim.json", "victim");
    // Three hours is past the age at which claims and part files count as abandoned, so the
    // planted names would qualify for delivery or removal if they were ordinary files.
    const std::int64_t old = static_cast<std::int64_t>(std::time(nullptr)) - 3 * 3600;
    // Letting DropReport create the queue gives it the owner and mode that later runs accept; a
    // folder made by the test might be refused before its links are looked at.
    ASSERT_TRUE(DropReport(Drop(Unreachable(scratch), queue, "REAL-1.json", "real 1")).Queued);
    Age(queue / "REAL-1.json", 200);
    const std::string links[] = {"EVIL.json", "EVIL.json.claim-" + std::to_string(old) + "-1-00000000000000aa",
                                 ".EVIL.json." + std::to_string(old) + "-1-00000000000000aa.part", "FOLDER.json"};
    for (const std::string& link : links) {
        if (link == "FOLDER.json")
            fs::create_directory_symlink(victim.parent_path(), queue / link);
        else
            fs::create_symlink(victim, queue / link);
    }
    // A real folder with a report's name is not a report either: it must be neither delivered nor
    // counted.
    fs::create_directory(queue / "DIR.json");

    ReportDrop full = Drop(Unreachable(scratch), queue, "REAL-2.json", "real 2");
    // With a limit of one and two real reports, exactly one must go. If the links or the folder
    // were counted, more entries would be over the limit and there would be more than one note.
    full.QueueLimit = 1;
    const DropOutcome trimmed = DropReport(full);
    ASSERT_TRUE(trimmed.Queued);
    ASSERT_EQ(trimmed.Notes.size(), 1u);
    EXPECT_NE(trimmed.Notes[0].find("dropped the oldest, REAL-1.json"), std::string::npos) << trimmed.Notes[0];

    // Opens the way to the share, so REAL-2 is delivered from the queue beside the new REAL-3.
    fs::remove(scratch.Path() / "share");
    const fs::path share = scratch.Path() / "share" / "rigscout";
    const DropOutcome back = DropReport(Drop(share, queue, "REAL-3.json", "real 3"));
    ASSERT_EQ(back.Delivered.size(), 1u);
    EXPECT_EQ(Names(share), (std::vector<std::string>{"REAL-2.json", "REAL-3.json"}));
    std::vector<std::string> left(std::begin(links), std::end(links));
    left.push_back("DIR.json");
    std::sort(left.begin(), left.end());
    // All planted entries are still there under their own names, so the run neither claimed,
    // renamed nor removed them.
    EXPECT_EQ(Names(queue), left);
    EXPECT_EQ(Read(victim), "victim");
    EXPECT_EQ(Names(victim.parent_path()), std::vector<std::string>{"victim.json"});
}
#endif

#ifdef _WIN32
namespace {

// Puts the DACL of an SDDL text on a folder, and the owner too if the text names one. The DACL is
// set as protected, so entries of the parent folder do not flow in and change what the test is
// about.
bool SetSecurity(const fs::path& folder, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    // Both pointers point into sd, which must therefore not be freed until SetNamedSecurityInfoW
    // has used them.
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    GetSecurityDescriptorOwner(sd, &owner, &defaulted);
    const DWORD what =
        (owner ? OWNER_SECURITY_INFORMATION : 0) | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    const DWORD rc = SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT, what, owner, nullptr,
                                           dacl, nullptr);
    LocalFree(sd);
    return rc == ERROR_SUCCESS;
}

// A junction from `link` (an empty folder) to `target`, as an account that may write
// in the folder above makes one.
bool MakeJunction(const fs::path& link, const fs::path& target)
{
    const std::wstring substitute = L"\\??\\" + target.wstring();
    const std::wstring print = target.wstring();
    // Eight bytes of header, eight for the four offsets and lengths, then both names with their
    // terminators. For the target C:\t the names have 8 and 4 characters, so the buffer takes 16 +
    // 14 * 2 = 44 bytes.
    std::vector<unsigned char> buffer(8 + 8 + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
    auto put16 = [&](std::size_t at, std::size_t v) {
        buffer[at] = static_cast<unsigned char>(v & 0xff);
        buffer[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    const std::size_t subBytes = substitute.size() * sizeof(wchar_t), printBytes = print.size() * sizeof(wchar_t);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    // The data length leaves out the eight header bytes: 36 for the C:\t example.
    put16(4, buffer.size() - 8);
    put16(8, 0);
    put16(10, subBytes);
    // Offsets count from the start of the names, at byte 16, and lengths leave out the terminator.
    // In the example the substitute name is 16 bytes long, so the print name starts at 18.
    put16(12, subBytes + sizeof(wchar_t));
    put16(14, printBytes);
    std::memcpy(buffer.data() + 16, substitute.c_str(), subBytes + sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + subBytes + sizeof(wchar_t), print.c_str(), printBytes + sizeof(wchar_t));
    // Backup semantics are needed to open a folder at all, and the reparse point flag opens the
    // folder itself instead of following a link already there.
    const HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    nullptr, 0, &got, nullptr);
    CloseHandle(h);
    return ok;
}

}  // namespace

// The machine-wide queue under a stand-in for ProgramData. Wine keeps and shows the
// ACLs set here but enforces none, so the folders' owners and DACLs are printed as the
// program sees them.
TEST(SharedQueue, IsUsedOnlyWhereAdministratorsAloneCanChangeIt)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path root = scratch.Path() / "ProgramData";
    const fs::path queue = root / "Halvex" / "Rigscout" / "queue";
    fs::create_directory(root);
    std::string why;
    // The root has the owner and ACL of an ordinary folder of this account. It must be refused
    // before anything is created, which the check for "Halvex" below confirms.
    EXPECT_FALSE(SharedQueueUsable(root, why));
    std::cout << "a folder this account made: " << FolderSecurityText(root) << "\n  refused: " << why << "\n";
    EXPECT_FALSE(fs::exists(root / "Halvex"));

    // A queue folder any account may add files to, as this account's own.
    fs::create_directories(scratch.Path() / "open");
    ASSERT_TRUE(SetSecurity(scratch.Path() / "open", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)"));
    // Here the queue goes to DropReport directly, which shows that it judges the folder itself and
    // does not rely on an earlier SharedQueueUsable call.
    const DropOutcome open = DropReport(Drop(Unreachable(scratch), scratch.Path() / "open", "PC.json", "x"));
    EXPECT_FALSE(open.Queued);
    ASSERT_FALSE(open.Notes.empty());
    EXPECT_NE(open.Notes[0].find("its ACL lets S-1-1-0 change it"), std::string::npos) << open.Notes[0];
    std::cout << "a queue anyone may write in: " << FolderSecurityText(scratch.Path() / "open") << "\n  "
              << open.Notes[0] << "\n";

    // ProgramData's own default: Users may add files and folders, and nothing more.
    ASSERT_TRUE(SetSecurity(root, L"O:SYD:P(A;OICIIO;GA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
                                  L"(A;OICI;0x1200a9;;;BU)(A;CI;0x100116;;;BU)"));
    std::cout << "ProgramData's default ACL set, read back: " << FolderSecurityText(root) << "\n";
    // An rfind from position 0 that returns 0 means "starts with". Where the owner just set does
    // not read back, the accepting cases could not pass, so the test ends here.
    if (FolderSecurityText(root).rfind("O:SY", 0) != 0) {
        // Wine keeps no owner or ACL of a file: it shows ones made from the Unix mode.
        std::cout << "this system does not keep the owner it was given: the accepting cases are not run\n";
        return;
    }
    why.clear();
    // No test code has made the queue so far. This call creates the folders, and the owner and ACL
    // checked next are the ones it gave them: administrators as owner, full access for SYSTEM and
    // administrators, nothing inherited.
    EXPECT_TRUE(SharedQueueUsable(root, why)) << why;
    std::cout << "queue made by a privileged run: " << FolderSecurityText(queue) << "\n";
    EXPECT_EQ(FolderSecurityText(queue).rfind("O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", 0), 0u)
        << FolderSecurityText(queue);
    DropOutcome out = DropReport(Drop(Unreachable(scratch), queue, "PC.json", "x"));
    EXPECT_TRUE(out.Queued) << out.Reason;

    // A folder on the way that lets another account add files, and ProgramData that
    // lets Users remove what is in it.
    const struct {
        fs::path folder;
        const wchar_t* sddl;
        const char* why;
    } cases[] = {
        {root / "Halvex" / "Rigscout", L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x100116;;;BU)",
         "Rigscout: its ACL lets S-1-5-32-545 change it"},
        {queue, L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;FA;;;WD)",
         "queue: its ACL lets S-1-1-0 change it"},
        {root, L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x100156;;;BU)",
         "ProgramData: its ACL lets S-1-5-32-545"},
    };
    for (const auto& c : cases) {
        // The folder's security is saved as SDDL text and put back after the case, so every row
        // starts from the accepted state and its one change is what gets refused.
        const std::wstring before = HVX::Compat::Utf8ToWide(FolderSecurityText(c.folder));
        ASSERT_TRUE(SetSecurity(c.folder, c.sddl));
        why.clear();
        EXPECT_FALSE(SharedQueueUsable(root, why)) << c.why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        ASSERT_TRUE(SetSecurity(c.folder, before.c_str()));
    }

    // The queue swapped for a junction to a folder elsewhere.
    fs::rename(queue, root / "queue-moved");
    fs::create_directory(queue);
    if (MakeJunction(queue, scratch.Path() / "elsewhere")) {
        why.clear();
        EXPECT_FALSE(SharedQueueUsable(root, why));
        EXPECT_NE(why.find("reparse point"), std::string::npos) << why;
        // DropReport must refuse the junction as well, otherwise the report would be written
        // wherever it leads.
        const DropOutcome swapped = DropReport(Drop(Unreachable(scratch), queue, "PC.json", "x"));
        EXPECT_FALSE(swapped.Queued);
        std::cout << "a junction in place of the queue: " << why << "\n";
    } else {
        std::cout << "no junction can be made here (error " << GetLastError() << "): that case is not run\n";
    }
}
#endif

TEST(Policy, JsonFormTakesWhatIsValidAndNamesTheRest)
{
    const struct {
        const char* json;
        const char* reportDir;
        // Telemetry below uses -1 in the same way, so a setting that is absent can be told from
        // one set to 0.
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
    // The row with UpdateCheck 2 shows that one bad value does not cost the valid ReportDir beside
    // it. Text that is not a JSON object, or not JSON at all, sets nothing. "Reportdir" shows that
    // member names are matched by case.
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
            // The message is evaluated only when the expectation fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(p.Problems.empty()) << p.Problems.front();
        }
    }
}

// Several runs of one computer find the same aged queue when the share comes back
// (a logon and a scheduled run, say) and the share is slow: each report must arrive
// exactly once, however long the others take.
TEST(ReportQueue, RunsDeliveringOneAgedQueueAtOnceDeliverEachReportOnce)
{
    HVX::Testing::ScratchFolder scratch("deploy");
    const fs::path share = scratch.Path() / "share";
    const fs::path queue = scratch.Path() / "queue";
    constexpr int kQueued = 5;
    constexpr int kRuns = 4;
    // File times run from 3600 to 3596 seconds ago. They are old enough that a run judging claims
    // by file time would take every claim of another run for an abandoned one.
    for (int i = 0; i < kQueued; ++i)
        Age(scratch.Write("queue/OLD-" + std::to_string(i) + ".json", "old " + std::to_string(i)), 3600 - i);
    std::vector<std::thread> runs;
    for (int r = 0; r < kRuns; ++r) {
        runs.emplace_back([&, r] {
            ReportDrop drop = Drop(share, queue, "NEW-" + std::to_string(r) + ".json", "new");
            // Waiting 300 ms before each delivery keeps the claims open long enough for the runs
            // to overlap, which is when a report could be taken twice.
            drop.BeforeDelivery = [](const std::string&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            };
            DropReport(drop);
        });
    }
    for (auto& t : runs)
        t.join();
    std::vector<std::string> old;
    // A second delivery of the same report would not replace the first but get a numbered name
    // such as OLD-0-2.json, so it would appear in this list and fail the comparison.
    for (const std::string& name : Names(share))
        if (name.rfind("OLD-", 0) == 0)
            old.push_back(name);
    std::cout << "aged queue of " << kQueued << " reports, " << kRuns << " runs at once: " << old.size()
              << " delivered files\n";
    EXPECT_EQ(old, (std::vector<std::string>{"OLD-0.json", "OLD-1.json", "OLD-2.json", "OLD-3.json", "OLD-4.json"}));
    for (int i = 0; i < kQueued; ++i)
        EXPECT_EQ(Read(share / ("OLD-" + std::to_string(i) + ".json")), "old " + std::to_string(i));
    // An empty queue also means that no claim file was left behind by any of the runs.
    EXPECT_EQ(Names(queue), std::vector<std::string>{});
}
