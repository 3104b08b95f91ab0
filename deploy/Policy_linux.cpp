#include "deploy/Policy.h"

#include "machine/FileRead.h"

#include <system_error>

namespace HVX {
namespace Deploy {

Policy ReadMachinePolicy(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(Compat::PathFromUtf8(path), ec)) {
        Policy none;
        none.Source = path;
        return none;
    }
    // A policy is a few lines; the limit only keeps a wrong file from filling memory.
    constexpr std::size_t kLimit = 64 * 1024;
    std::string content, error;
    if (Compat::ReadWholeFile(Compat::PathFromUtf8(path), kLimit, content, error) != Compat::FileReadStatus::Ok) {
        Policy unread;
        unread.Source = path;
        unread.Problems.push_back("cannot be read: " + error + "; no policy taken");
        return unread;
    }
    return ParsePolicyJson(content, path);
}

}  // namespace Deploy
}  // namespace HVX
