#pragma once
// The platform's rename that refuses to replace an existing file.

#include <filesystem>
#include <string>

namespace HVX {
namespace Deploy {

enum class MoveResult { Moved, TargetExists, Failed };

// Renames `from` to `to` in the same folder unless `to` exists; `error` says why on Failed.
MoveResult MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// This process, for names no other process of this computer picks.
unsigned long ProcessNumber();

}  // namespace Deploy
}  // namespace HVX
