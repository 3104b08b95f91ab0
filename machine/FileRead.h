#pragma once
// Reading whole input files (mock machines, results files, saved pages) through
// std::filesystem::path, so a name reaches the platform in its own encoding:
// wide on Windows, bytes elsewhere.

#include <cstddef>
#include <filesystem>
#include <string>

namespace HVX {
namespace Compat {

// A path from UTF-8 text (JSON, the Linux command line); never depends on the
// process locale.
std::filesystem::path PathFromUtf8(const std::string& text);
// The path as UTF-8 text for messages and pages.
std::string PathToUtf8(const std::filesystem::path& path);

enum class FileReadStatus { Ok, CannotOpen, TooLarge, ReadError };

// Reads the whole file into `content` (replaced, its capacity reused). A file
// larger than `limit` bytes is refused by its size before any byte is read,
// and again if it grows past the limit while being read. `error` gets a short
// reason when the status is not Ok.
FileReadStatus ReadWholeFile(const std::filesystem::path& path, std::size_t limit, std::string& content,
                             std::string& error);

// Writes `content` to the file, created or truncated. False with a reason in
// `error` when it cannot be opened or written completely.
bool WriteWholeFile(const std::filesystem::path& path, const std::string& content, std::string& error);

}  // namespace Compat
}  // namespace HVX
