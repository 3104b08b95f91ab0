#pragma once
// The shape of one machine-wide policy value. The rows themselves are written once, in
// deploy/PolicyValues.tsv, which the build turns into "deploy/PolicyValues.h"
// (kPolicyKey, kPolicyValues); the installer and the Group Policy templates are checked
// against the same file.

#include "deploy/Policy.h"

#include <optional>
#include <string>

namespace HVX {
namespace Deploy {

enum class PolicyKind {
    Path,    // text: a registry string, a JSON string
    Switch,  // 0 or 1: a registry DWORD; JSON 0, 1, false or true
};

struct PolicyValueInfo {
    const char* Name;  // the registry value and the JSON member
    const wchar_t* WideName;
    PolicyKind Kind;
    bool TakesString;          // a path read from REG_SZ
    bool TakesExpandedString;  // a path read from REG_EXPAND_SZ, expanded
    // Where the value goes: Text for a path, Switch for a switch; the other is null.
    std::optional<std::string> Policy::*Text;
    std::optional<bool> Policy::*Switch;
};

}  // namespace Deploy
}  // namespace HVX
