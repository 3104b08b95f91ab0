/*
 * Reads the machine policy from the registry, under kPolicyKeyWide in HKEY_LOCAL_MACHINE.
 * ReadMachinePolicy goes through the two registry views in order and, for each row of
 * kPolicyValues whose field is still unset, has PathValue or SwitchValue fetch the data through
 * RegistryKey::Query and check it. An absent value leaves its field unset without a word; one of
 * the wrong type or content does so with a line in Problems.
 */
#include "deploy/Policy.h"

#include "deploy/PolicyValues.h"
#include "machine/TextConvert.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace HVX {
namespace Deploy {

namespace {

// Owns the key handle for one view. It cannot be copied, since two copies would close the same
// handle.
class RegistryKey {
public:
    explicit RegistryKey(REGSAM view)
    {
        // A missing key and a denied one end alike: key_ is null, Open() is false and the caller
        // skips this view.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKeyWide, 0, KEY_QUERY_VALUE | view, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~RegistryKey()
    {
        if (key_)
            RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool Open() const { return key_ != nullptr; }

    // False when the value is absent; `type` and `data` otherwise.
    bool Query(const wchar_t* name, DWORD& type, std::vector<BYTE>& data) const
    {
        DWORD size = 0;
        // With no buffer given, this call only reports the type and the size in bytes.
        if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        // The value may grow between the two calls; one retry with the new size is enough.
        for (int attempt = 0; attempt < 2; ++attempt) {
            data.assign(size + sizeof(wchar_t), 0);
            DWORD got = size;
            const LONG rc = RegQueryValueExW(key_, name, nullptr, &type, data.data(), &got);
            if (rc == ERROR_SUCCESS) {
                // Cut to the bytes delivered, so the spare wide character does not count when
                // SwitchValue compares the size.
                data.resize(got);
                return true;
            }
            if (rc != ERROR_MORE_DATA)
                return false;
            // After ERROR_MORE_DATA, `got` holds the size needed now, which the next attempt
            // allocates.
            size = got;
        }
        return false;
    }

private:
    HKEY key_ = nullptr;
};

std::wstring ExpandEnvironment(const std::wstring& text)
{
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0)
        return text;
    std::wstring out(needed, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), out.data(), needed);
    // The environment may have changed since the size was asked; a result that no longer fits is
    // dropped and the unexpanded text kept.
    if (written == 0 || written > needed)
        return text;
    // The count includes the terminator: for D:\Logs it is 8, and the string keeps 7 characters.
    out.resize(written - 1);
    return out;
}

std::optional<std::string> PathValue(const RegistryKey& key, const PolicyValueInfo& info, Policy& policy)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!key.Query(info.WideName, type, data))
        return std::nullopt;
    if (!(type == REG_SZ && info.TakesString) && !(type == REG_EXPAND_SZ && info.TakesExpandedString)) {
        const char* taken = info.TakesString && info.TakesExpandedString ? "REG_SZ or REG_EXPAND_SZ"
                            : info.TakesString                           ? "REG_SZ"
                                                                         : "REG_EXPAND_SZ";
        policy.Problems.push_back(std::string(info.Name) + " is not a " + taken + " value; ignored");
        return std::nullopt;
    }
    // The division drops an odd last byte: 9 bytes give 4 wide characters.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    // Stored strings may or may not carry their terminator.
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    // Expanded after the terminators are gone and before the empty check, so that check judges the
    // final text.
    if (type == REG_EXPAND_SZ)
        text = ExpandEnvironment(text);
    if (text.empty()) {
        policy.Problems.push_back(std::string(info.Name) + " is empty; ignored");
        return std::nullopt;
    }
    return Compat::WideToUtf8(text);
}

std::optional<bool> SwitchValue(const RegistryKey& key, const PolicyValueInfo& info, Policy& policy)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!key.Query(info.WideName, type, data))
        return std::nullopt;
    // The size is checked as well as the type, because the copy below reads exactly sizeof(DWORD)
    // bytes.
    if (type != REG_DWORD || data.size() != sizeof(DWORD)) {
        policy.Problems.push_back(std::string(info.Name) + " is not a DWORD value; ignored");
        return std::nullopt;
    }
    DWORD value = 0;
    memcpy(&value, data.data(), sizeof value);
    if (value > 1) {
        policy.Problems.push_back(std::string(info.Name) + " is " + std::to_string(value) + ", not 0 or 1; ignored");
        return std::nullopt;
    }
    return value == 1;
}

}  // namespace

Policy ReadMachinePolicy(const std::string& /*jsonPath*/)
{
    Policy policy;
    policy.Source = std::string("HKLM\\") + kPolicyKey;
    // Group Policy and the 64-bit installer write the native view; the 32-bit
    // installer on 64-bit Windows writes the redirected one. The native view wins.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        const RegistryKey key(view);
        if (!key.Open())
            continue;
        // Only unset fields are tried, so a value taken from the first view stands. One refused
        // there is looked for again in the second, and its problem line remains even if the second
        // supplies a good value.
        for (const PolicyValueInfo& info : kPolicyValues) {
            if (info.Kind == PolicyKind::Path && !(policy.*(info.Text)))
                policy.*(info.Text) = PathValue(key, info, policy);
            else if (info.Kind == PolicyKind::Switch && !(policy.*(info.Switch)))
                policy.*(info.Switch) = SwitchValue(key, info, policy);
        }
    }
    // Where both views are the same key, a value that cannot be taken is found twice.
    std::vector<std::string> once;
    // Whole lines are compared and the first of each kept in order, so "is 2" and "is 3" for one
    // name both stay.
    for (auto& problem : policy.Problems) {
        if (std::find(once.begin(), once.end(), problem) == once.end())
            once.push_back(std::move(problem));
    }
    policy.Problems = std::move(once);
    return policy;
}

}  // namespace Deploy
}  // namespace HVX
