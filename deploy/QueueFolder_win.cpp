#include "deploy/QueueFolder.h"
#include "deploy/QueueFolder_win.h"

#include "deploy/QueueFolderNt_win.h"
#include "machine/TextConvert.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

namespace HVX {
namespace Deploy {

namespace {

// The installer's ACL: owner Administrators, nothing inherited, SYSTEM and
// Administrators full control, handed down to everything inside.
const wchar_t kProtectedSddl[] = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
const wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1850769356-2695443848";

// What lets an account replace, redirect or fill a folder: add or remove entries,
// change its attributes, its ACL or its owner.
constexpr ACCESS_MASK kChanges = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES |
                                 FILE_WRITE_EA | WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;
// ProgramData lets Users create folders and files in it by default. That is harmless:
// what they create is theirs, and Halvex, once there, is not theirs to remove or rename
// (that takes DELETE on it or FILE_DELETE_CHILD here, which Users are not given).
constexpr ACCESS_MASK kRootChanges = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;

struct LocalDeleter {
    void operator()(void* p) const noexcept { LocalFree(p); }
};
using LocalMemory = std::unique_ptr<void, LocalDeleter>;

std::vector<unsigned char> WellKnown(WELL_KNOWN_SID_TYPE type)
{
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size))
        return {};
    sid.resize(size);
    return sid;
}

std::vector<unsigned char> SidFromText(const wchar_t* text)
{
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(text, &sid))
        return {};
    const LocalMemory owned(sid);
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

std::vector<unsigned char> AccountSid()
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return {};
    const Nt::OwnedHandle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

std::string SidText(PSID sid)
{
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return "an unreadable SID";
    const LocalMemory owned(text);
    return Compat::WideToUtf8(text);
}

// The accounts a folder may let change it; every other account must not.
class Trusted {
public:
    explicit Trusted(bool withThisAccount)
    {
        for (auto type : {WinLocalSystemSid, WinBuiltinAdministratorsSid})
            sids_.push_back(WellKnown(type));
        sids_.push_back(SidFromText(kTrustedInstaller));
        if (withThisAccount)
            sids_.push_back(AccountSid());
    }

    bool Has(PSID sid) const
    {
        for (const auto& known : sids_) {
            if (!known.empty() && EqualSid(sid, const_cast<unsigned char*>(known.data())))
                return true;
        }
        return false;
    }

private:
    std::vector<std::vector<unsigned char>> sids_;
};

bool Privileged()
{
    const std::vector<unsigned char> system = WellKnown(WinLocalSystemSid);
    const std::vector<unsigned char> self = AccountSid();
    if (!system.empty() && !self.empty() &&
        EqualSid(const_cast<unsigned char*>(system.data()), const_cast<unsigned char*>(self.data())))
        return true;
    // Counts only where the token is elevated: a filtered token has the group for denying only.
    std::vector<unsigned char> admins = WellKnown(WinBuiltinAdministratorsSid);
    BOOL member = FALSE;
    return !admins.empty() && CheckTokenMembership(nullptr, admins.data(), &member) && member;
}

enum class Scope {
    Root,    // ProgramData: entries it hands down only are judged where they land
    Folder,  // every entry counts: one handed down reaches the queued files
};

// Empty when only `trusted` accounts may change the folder; the reason otherwise.
std::string WhoElseMayChange(HANDLE folder, const Trusted& trusted, Scope scope)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &raw) != ERROR_SUCCESS)
        return "its owner and ACL cannot be read";
    const LocalMemory descriptor(raw);
    if (!owner || !trusted.Has(owner))
        return "it belongs to " + (owner ? SidText(owner) : std::string("no one")) +
               ", not to SYSTEM or Administrators";
    if (!dacl)
        return "it has no ACL, which lets everyone change it";
    const std::vector<unsigned char> creatorOwner = WellKnown(WinCreatorOwnerSid);
    const std::vector<unsigned char> ownerRights = SidFromText(L"S-1-3-4");
    const ACCESS_MASK changes = scope == Scope::Root ? kRootChanges : kChanges;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw_ace = nullptr;
        if (!GetAce(dacl, i, &raw_ace))
            return "its ACL cannot be read";
        const auto* header = static_cast<const ACE_HEADER*>(raw_ace);
        if (header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
            header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE)
            return "its ACL has an allow entry of a kind folders do not use";
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            continue;
        if (scope == Scope::Root && (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw_ace);
        const PSID sid = const_cast<DWORD*>(&ace->SidStart);
        // Placeholders no token carries: they grant nothing here, and where handed down
        // they stand for the owner, whom the owner check already judges.
        if ((!creatorOwner.empty() && EqualSid(sid, const_cast<unsigned char*>(creatorOwner.data()))) ||
            (!ownerRights.empty() && EqualSid(sid, const_cast<unsigned char*>(ownerRights.data()))))
            continue;
        if (!trusted.Has(sid) && (ace->Mask & changes) != 0)
            return "its ACL lets " + SidText(sid) + " change it";
    }
    return std::string();
}

std::string SystemMessage(DWORD code)
{
    return std::system_category().message(static_cast<int>(code));
}

bool IsReparsePoint(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return !GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool SharedQueueUsable(const std::filesystem::path& root, std::string& why)
{
    const Trusted administrators(false);
    const ACCESS_MASK look = READ_CONTROL | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
    Nt::OwnedHandle folder(CreateFileW(root.c_str(), look | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (folder.get() == INVALID_HANDLE_VALUE) {
        folder.release();
        why = Compat::PathToUtf8(root) + " cannot be opened: " + SystemMessage(GetLastError());
        return false;
    }
    std::string problem = IsReparsePoint(folder.get()) ? "it is a reparse point"
                                                       : WhoElseMayChange(folder.get(), administrators, Scope::Root);
    if (!problem.empty()) {
        why = Compat::PathToUtf8(root) + ": " + problem;
        return false;
    }
    PSECURITY_DESCRIPTOR raw = nullptr;
    const bool privileged = Privileged();
    if (privileged &&
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedSddl, SDDL_REVISION_1, &raw, nullptr))
        raw = nullptr;
    const LocalMemory protectedAcl(raw);
    std::filesystem::path path = root;
    for (const wchar_t* name : {L"Halvex", L"Rigscout", L"queue"}) {
        path /= name;
        // Each folder is opened within the one checked before it, never through a reparse point.
        Nt::OwnedHandle child;
        const Nt::Status status =
            Nt::OpenAt(folder.get(), name, look, raw ? Nt::kOpenIf : Nt::kOpen, Nt::kDirectoryFile, raw, child);
        if (status < 0) {
            why = Compat::PathToUtf8(path) + " cannot be opened: " + SystemMessage(Nt::ErrorOf(status));
            return false;
        }
        problem = IsReparsePoint(child.get()) ? "it is a reparse point"
                                              : WhoElseMayChange(child.get(), administrators, Scope::Folder);
        if (!problem.empty()) {
            why = Compat::PathToUtf8(path) + ": " + problem;
            return false;
        }
        // The queue itself: whether this account may add files, found without adding one.
        if (std::wstring(name) == L"queue") {
            Nt::OwnedHandle writable;
            const Nt::Status add =
                Nt::OpenAt(folder.get(), name, FILE_ADD_FILE, Nt::kOpen, Nt::kDirectoryFile, nullptr, writable);
            if (add < 0) {
                why = Compat::PathToUtf8(path) + ": this account may not write in it";
                return false;
            }
        }
        folder = std::move(child);
    }
    return true;
}

std::string FolderSecurityText(const std::filesystem::path& folder)
{
    Nt::OwnedHandle h(CreateFileW(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) {
        h.release();
        return "cannot be opened: " + SystemMessage(GetLastError());
    }
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetSecurityInfo(h.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &raw) != ERROR_SUCCESS)
        return "cannot be read";
    const LocalMemory descriptor(raw);
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
            raw, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
        return "cannot be shown";
    const LocalMemory owned(text);
    return Compat::WideToUtf8(text);
}

QueueFolder OpenQueueFolder(const std::filesystem::path& queue, bool create)
{
    QueueFolder result;
    std::error_code ec;
    if (create)
        std::filesystem::create_directories(queue, ec);
    else if (!std::filesystem::exists(queue, ec))
        return result;
    std::string error;
    result.Handle = Folder::Open(queue, Folder::AtPath::Refuse, error);
    if (result.Handle.IsOpen()) {
        // This account's own folder, or one only administrators can change.
        error = WhoElseMayChange(reinterpret_cast<HANDLE>(result.Handle.Handle()), Trusted(true), Scope::Folder);
        if (error.empty()) {
            result.State = QueueState::Usable;
            return result;
        }
    }
    result.State = QueueState::Refused;
    result.Why = error;
    result.Handle = Folder();
    return result;
}

}  // namespace Deploy
}  // namespace HVX
