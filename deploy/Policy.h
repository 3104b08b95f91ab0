#pragma once
// Machine-wide settings an administrator sets once: on Windows the policy key
// HKLM\Software\Policies\Halvex\Rigscout, elsewhere a JSON file with the same
// member names (build setting RIGSCOUT_POLICY_FILE). Users cannot write either,
// so a value set there wins over the command line. The values, their names and
// forms are written down once, in deploy/PolicyValues.tsv (deploy/PolicyTable.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HVX {
namespace Deploy {

struct Policy {
    std::optional<std::string> ReportDir;     // UTF-8; every run writes its report file there
    std::optional<bool> UpdateCheck;          // false: no version check, no download
    std::optional<bool> Telemetry;            // false: never asked, never sent
    std::optional<std::string> DatabaseFile;  // UTF-8; judged by instead of the download
    std::string Source;                       // where the values were read, for log lines
    // Values that were there but could not be taken, a line each for the log.
    std::vector<std::string> Problems;

    bool Empty() const { return !ReportDir && !UpdateCheck && !Telemetry && !DatabaseFile; }
};

// The policy of this machine; an empty one where none is set. Windows reads the
// registry; elsewhere the JSON form is read from `jsonPath`, the build setting
// RIGSCOUT_POLICY_FILE in the programs, and taken only when the file and its folder
// are root's and no group or other user may write them, the file no symbolic link:
// otherwise none of it is taken and Problems says which file and why. A missing
// file is no policy, without a problem.
Policy ReadMachinePolicy(const std::string& jsonPath);

// The JSON form: an object with any of the four members. Strings for the paths,
// 0/1 or false/true for the switches; anything else is a problem and is not taken.
Policy ParsePolicyJson(std::string_view text, const std::string& source);

}  // namespace Deploy
}  // namespace HVX
