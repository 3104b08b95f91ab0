#pragma once
// The few native calls the folder handles need, declared here from their documented
// prototypes (mingw-w64 lacks some): opening, renaming and removing a folder's
// entries relative to its handle, never through a reparse point.

#include "deploy/Handles_win.h"

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace HVX {
namespace Deploy {
namespace Nt {

using Deploy::OwnedHandle;

using Status = LONG;
constexpr Status kSuccess = 0;
constexpr Status kNameCollision = static_cast<Status>(0xC0000035);
constexpr Status kNameNotFound = static_cast<Status>(0xC0000034);

struct UnicodeString {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
};

struct ObjectAttributes {
    ULONG Length;
    HANDLE RootDirectory;
    UnicodeString* ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};

struct IoStatusBlock {
    union {
        Status Result;
        PVOID Pointer;
    };
    ULONG_PTR Information;
};

// FILE_RENAME_INFORMATION; the name follows in the same allocation.
struct RenameInformation {
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

struct DispositionInformation {
    BOOLEAN DeleteFile;
};

constexpr ULONG kCaseInsensitive = 0x40;  // OBJ_CASE_INSENSITIVE
constexpr ULONG kOpen = 1;                // FILE_OPEN
constexpr ULONG kCreate = 2;              // FILE_CREATE
constexpr ULONG kOpenIf = 3;              // FILE_OPEN_IF
constexpr ULONG kDirectoryFile = 0x1;
constexpr ULONG kSynchronousIo = 0x20;  // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kNonDirectoryFile = 0x40;
constexpr ULONG kOpenReparsePoint = 0x200000;
constexpr ULONG kRenameInformationClass = 10;
constexpr ULONG kDispositionInformationClass = 13;

using CreateFileFn = Status(NTAPI*)(PHANDLE, ACCESS_MASK, ObjectAttributes*, IoStatusBlock*, PLARGE_INTEGER, ULONG,
                                    ULONG, ULONG, ULONG, PVOID, ULONG);
using SetInformationFileFn = Status(NTAPI*)(HANDLE, IoStatusBlock*, PVOID, ULONG, ULONG);
using StatusToDosErrorFn = ULONG(NTAPI*)(Status);

// ntdll is in every process; looked up where used, so nothing is kept between calls.
template <typename Fn>
Fn Find(const char* name)
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, name))) : nullptr;
}

// The Windows error for a native status, for messages.
inline DWORD ErrorOf(Status status)
{
    const auto convert = Find<StatusToDosErrorFn>("RtlNtStatusToDosError");
    return convert ? convert(status) : ERROR_GEN_FAILURE;
}

// Opens or creates `name` within the folder `root`, never through a reparse point:
// one named `name` is opened itself. `security` goes to a new file or folder.
inline Status OpenAt(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG disposition, ULONG options,
                     PVOID security, OwnedHandle& opened)
{
    const auto create = Find<CreateFileFn>("NtCreateFile");
    if (!create)
        return static_cast<Status>(0xC0000002);  // STATUS_NOT_IMPLEMENTED
    UnicodeString text{static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                       static_cast<USHORT>(name.size() * sizeof(wchar_t)), const_cast<PWSTR>(name.c_str())};
    ObjectAttributes attributes{sizeof(ObjectAttributes), root, &text, kCaseInsensitive, security, nullptr};
    IoStatusBlock io{};
    HANDLE handle = nullptr;
    const Status status = create(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
                                 options | kSynchronousIo | kOpenReparsePoint, nullptr, 0);
    if (status >= 0)
        opened.reset(handle);
    return status;
}

}  // namespace Nt
}  // namespace Deploy
}  // namespace HVX
