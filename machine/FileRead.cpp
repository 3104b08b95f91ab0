/*
 * Converts paths to and from UTF-8 and reads or writes whole files in binary mode, so line endings
 * pass through unchanged. Failures come back as a status or false, with the reason in the caller's
 * error string, and a failed read leaves content empty.
 */
#include "machine/FileRead.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace HVX {
namespace Compat {

std::filesystem::path PathFromUtf8(const std::string& text)
{
    return std::filesystem::u8path(text);
}

std::string PathToUtf8(const std::filesystem::path& path)
{
    // Relies on C++17, where u8string returns std::string; from C++20 on it returns std::u8string,
    // which does not convert.
    return path.u8string();
}

FileReadStatus ReadWholeFile(const std::filesystem::path& path, std::size_t limit, std::string& content,
                             std::string& error)
{
    content.clear();
    std::error_code ec;
    // Some platforms let a folder be opened and fail only on reading, so it is ruled out first.
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::is_directory(status)) {
        error = "is a folder";
        return FileReadStatus::CannotOpen;
    }
    const auto size = std::filesystem::file_size(path, ec);
    // If the size cannot be queried, reading goes on and the check inside the loop enforces the
    // limit.
    if (!ec && size > limit) {
        error = "larger than " + std::to_string(limit) + " bytes (" + std::to_string(size) + "), not read";
        return FileReadStatus::TooLarge;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return FileReadStatus::CannotOpen;
    }
    if (!ec)
        content.reserve(static_cast<std::size_t>(size));
    char buffer[64 * 1024];
    // A short last block makes read fail with gcount above 0: 70000 bytes arrive as 65536 and then
    // 4464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (content.size() > limit) {
            content.clear();
            error = "larger than " + std::to_string(limit) + " bytes, not read";
            return FileReadStatus::TooLarge;
        }
    }
    if (in.bad()) {
        content.clear();
        error = "read error";
        return FileReadStatus::ReadError;
    }
    return FileReadStatus::Ok;
}

bool WriteWholeFile(const std::filesystem::path& path, const std::string& content, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes buffered bytes, so a full disk may show only here, in the stream state
    // tested next.
    if (out)
        out.close();
    if (!out) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace Compat
}  // namespace HVX
