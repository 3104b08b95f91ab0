// The machine-wide policy file is taken only from root, in a folder of root's that no
// group or other user may write, and never through a symbolic link; each refusal names
// the file and the reason. Real files and folders, modes and owners.

#include "deploy/Policy.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using namespace HVX::Deploy;
namespace fs = std::filesystem;

namespace {

// Runs ReadMachinePolicy against one real file and folder for each row of kPlaces. The
// parameterised test builds the row's shape, then sets owners and modes, reads the policy, and
// expects either the values from the JSON or a single refusal. The fixture skips these cases
// unless run as root, since giving files to another uid needs it. The last test stands apart and
// covers a file that is not there.
constexpr uid_t kNobody = 65534;

struct PolicyPlace {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    mode_t fileMode;
    uid_t fileOwner;
    gid_t fileGroup;
    // Which of the special shapes replaces the plain file or folder.
    enum Shape { Plain, FileLink, FolderLink, FileIsFolder, FileIsFifo } shape;
    const char* problem;  // "": taken; otherwise the reason given, %F standing for the folder
};

// The refused rows depart from the accepted first row in one respect that matters, so the reason
// expected can come from that alone. The sticky row shows that the sticky bit does not excuse a
// folder all may write in.
const PolicyPlace kPlaces[] = {
    {"RootFile0644InFolder0755", 0755, 0, 0644, 0, 0, PolicyPlace::Plain, ""},
    {"RootFile0600InFolder0700", 0700, 0, 0600, 0, 0, PolicyPlace::Plain, ""},
    {"RootFile0444OfGroupNobody", 0755, 0, 0444, 0, kNobody, PolicyPlace::Plain, ""},
    {"GroupWritableFile", 0755, 0, 0664, 0, 0, PolicyPlace::Plain, "writable by group (mode 0664)"},
    {"OthersWritableFile", 0755, 0, 0646, 0, 0, PolicyPlace::Plain, "writable by others (mode 0646)"},
    {"FileOfNobody", 0755, 0, 0644, kNobody, 0, PolicyPlace::Plain, "owned by uid 65534, not root"},
    {"FileALink", 0755, 0, 0644, 0, 0, PolicyPlace::FileLink, "a symbolic link"},
    {"FolderWritableByOthers", 0757, 0, 0644, 0, 0, PolicyPlace::Plain,
     "its folder %F is writable by others (mode 0757)"},
    {"StickyFolderWritableByAll", 01777, 0, 0644, 0, 0, PolicyPlace::Plain,
     "its folder %F is writable by others (mode 1777)"},
    {"FolderWritableByGroup", 0775, 0, 0644, 0, 0, PolicyPlace::Plain,
     "its folder %F is writable by group (mode 0775)"},
    {"FolderOfNobody", 0755, kNobody, 0644, 0, 0, PolicyPlace::Plain, "its folder %F is owned by uid 65534, not root"},
    {"FolderALink", 0755, 0, 0644, 0, 0, PolicyPlace::FolderLink, "its folder %F is a symbolic link"},
    {"AFolderInPlaceOfTheFile", 0755, 0, 0755, 0, 0, PolicyPlace::FileIsFolder, "not a regular file"},
    // Opened without waiting for a writer, then refused.
    {"AFifoInPlaceOfTheFile", 0755, 0, 0644, 0, 0, PolicyPlace::FileIsFifo, "not a regular file"},
};

class PolicyFile : public ::testing::TestWithParam<PolicyPlace> {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running.
        if (::geteuid() != 0)
            GTEST_SKIP() << "owners and modes of root's files need root";
        ASSERT_TRUE(scratch.IsValid());
    }
    HVX::Testing::ScratchFolder scratch{"policy-file"};
};

TEST_P(PolicyFile, IsTakenOnlyFromRootAndNeverThroughALink)
{
    const PolicyPlace& s = GetParam();
    const fs::path real = scratch.Path() / "etc-real";
    const fs::path folder = scratch.Path() / "etc";
    const fs::path file = folder / "policy.json";
    const std::string json = R"({"ReportDir": "/srv/vr", "UpdateCheck": 0})";

    fs::create_directories(s.shape == PolicyPlace::FolderLink ? real : folder);
    // The folder that really exists, which gets the owner and mode below; in the FolderLink case
    // "etc" is merely a link to it.
    const fs::path made = s.shape == PolicyPlace::FolderLink ? real : folder;
    if (s.shape == PolicyPlace::FolderLink)
        fs::create_directory_symlink(real, folder);
    if (s.shape == PolicyPlace::FileLink) {
        // The link's target is a root file of mode 0644 with valid content, in the same folder. It
        // would be accepted under its own name, so the link is the sole ground for refusal.
        scratch.Write("etc/elsewhere.json", json);
        ASSERT_EQ(::chmod((folder / "elsewhere.json").c_str(), 0644), 0);
        fs::create_symlink(folder / "elsewhere.json", file);
    } else if (s.shape == PolicyPlace::FileIsFolder) {
        fs::create_directory(file);
    } else if (s.shape == PolicyPlace::FileIsFifo) {
        ASSERT_EQ(::mkfifo(file.c_str(), s.fileMode), 0);
    } else {
        scratch.Write("etc/policy.json", json);
    }
    // chown and chmod follow links, so for FileLink they would act on the target, which is already
    // as it should be.
    if (s.shape != PolicyPlace::FileLink) {
        ASSERT_EQ(::chown(file.c_str(), s.fileOwner, s.fileGroup), 0);
        // An explicit chmod gives the exact mode, whatever the umask took away when the file,
        // folder or fifo was created.
        ASSERT_EQ(::chmod(file.c_str(), s.fileMode), 0);
    }
    ASSERT_EQ(::chown(made.c_str(), s.folderOwner, 0), 0);
    ASSERT_EQ(::chmod(made.c_str(), s.folderMode), 0);

    const Policy p = ReadMachinePolicy(file.string());
    // Source names the file even when its content was refused.
    EXPECT_EQ(p.Source, file.string());
    if (!*s.problem) {
        EXPECT_TRUE(p.Problems.empty()) << p.Problems.front();
        EXPECT_EQ(p.ReportDir.value_or("(none)"), "/srv/vr");
        // The 0 in the JSON must arrive as a value that is set to false, not as one left unset.
        EXPECT_EQ(p.UpdateCheck, std::optional<bool>(false));
        return;
    }
    // The folder's path is known only at run time, so the table holds %F. For FolderLink the
    // message names the link "etc", not the folder behind it.
    std::string want = s.problem;
    if (const auto at = want.find("%F"); at != std::string::npos)
        want.replace(at, 2, folder.string());
    ASSERT_EQ(p.Problems.size(), 1u);
    EXPECT_EQ(p.Problems.front(), want + "; no policy taken");
    // The refused plain files hold valid JSON, so an empty policy shows that nothing of it was
    // taken over.
    EXPECT_TRUE(p.Empty());
}

// The row's name becomes part of the test's name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Places, PolicyFile, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<PolicyPlace>& info) {
                             return std::string(info.param.name);
                         });

// Does not use the fixture class despite the shared name, so it runs without root and makes its
// own scratch folder.
TEST(PolicyFile, MissingIsNoPolicyWithoutAWord)
{
    HVX::Testing::ScratchFolder scratch("policy-file");
    ASSERT_TRUE(scratch.IsValid());
    // Both a missing file in an existing folder and a missing folder count as having no policy,
    // not as a problem to report.
    for (const fs::path& missing : {scratch.Path() / "policy.json", scratch.Path() / "no-folder" / "policy.json"}) {
        const Policy p = ReadMachinePolicy(missing.string());
        EXPECT_TRUE(p.Empty()) << missing;
        EXPECT_TRUE(p.Problems.empty()) << missing << ": " << p.Problems.front();
    }
}

}  // namespace
