#pragma once
// The machine-wide queue under %ProgramData%: used only where administrators alone
// can change it, from the ProgramData folder down.

#include <filesystem>
#include <string>

namespace HVX {
namespace Deploy {

// Whether `root`\Halvex\Rigscout\queue may be used (`root` is %ProgramData% in the
// programs): every folder on the way belongs to SYSTEM or Administrators and lets
// no other account change it, none is a reparse point, and this account may write
// in the queue. A privileged run makes the missing folders with the installer's
// protected ACL. False with the reason otherwise.
bool SharedQueueUsable(const std::filesystem::path& root, std::string& why);

// A folder's owner and DACL as this program sees them, in SDDL; for diagnostics.
std::string FolderSecurityText(const std::filesystem::path& folder);

}  // namespace Deploy
}  // namespace HVX
