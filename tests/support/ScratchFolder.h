#pragma once
// A fresh folder under the system's temporary directory (TMPDIR, or TMP on
// Windows), removed with everything in it when the object goes.

#include <filesystem>
#include <string>

namespace HVX::Testing {

class ScratchFolder {
public:
    // The tag goes into the folder's name, so a folder left by a killed run tells whose it was.
    explicit ScratchFolder(const std::string& tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // False when no folder could be made; Path() is then empty.
    bool IsValid() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }

    // Writes `content` to the file `name` below the folder, making its parent folders,
    // and returns the file's path.
    std::filesystem::path Write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
};

}  // namespace HVX::Testing
