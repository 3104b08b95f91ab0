#pragma once
// Owners of the Windows handles this library opens: each closed with its owner.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace HVX {
namespace Deploy {

struct CloseHandleDeleter {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, CloseHandleDeleter>;

struct CloseKey {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, CloseKey>;

}  // namespace Deploy
}  // namespace HVX
