#include "deploy/FilePlace.h"

#include <utility>

namespace HVX {
namespace Deploy {

// Close() is the platform's; owning the handle is the same everywhere.
Folder::~Folder()
{
    Close();
}

Folder::Folder(Folder&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)), path_(std::move(other.path_))
{
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kClosed);
        path_ = std::move(other.path_);
    }
    return *this;
}

}  // namespace Deploy
}  // namespace HVX
