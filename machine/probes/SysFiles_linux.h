#pragma once
// Small readers for kernel text files; every failure is an empty optional or list.

#include <optional>
#include <string>
#include <vector>

namespace HVX {
namespace Compat {

// The whole file, or nothing when it cannot be opened or read (sysfs attributes may
// refuse reads with an error after a successful open).
std::optional<std::string> ReadSysFile(const std::string& path);
// Entry names of a directory without "." and "..", sorted; empty when it cannot be listed.
std::vector<std::string> ListDirectory(const std::string& path);
// The last path component a symbolic link points to ("../drivers/xhci_hcd" -> "xhci_hcd").
std::optional<std::string> LinkTargetName(const std::string& path);
bool PathExists(const std::string& path);

}  // namespace Compat
}  // namespace HVX
