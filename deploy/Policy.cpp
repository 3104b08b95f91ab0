/*
 * Turns JSON text into a Policy, one member at a time. The member's name is looked up in
 * kPolicyValues, and the row found tells whether PathMember or SwitchMember converts the value and
 * which Policy field receives it. A value of the wrong form adds a line to Problems and leaves its
 * field unset, while the other members are still read.
 */
#include "deploy/Policy.h"

#include "deploy/PolicyValues.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace HVX {
namespace Deploy {

namespace {

std::optional<std::string> PathMember(const rapidjson::Value& v, const char* name, Policy& policy)
{
    if (v.IsString() && v.GetStringLength() > 0)
        return std::string(v.GetString(), v.GetStringLength());
    policy.Problems.push_back(std::string(name) + " is not a non-empty string; ignored");
    return std::nullopt;
}

std::optional<bool> SwitchMember(const rapidjson::Value& v, const char* name, Policy& policy)
{
    if (v.IsBool())
        return v.GetBool();
    // IsInt holds only for numbers written as integers: 1 is taken, but 1.0, 2 and "1" are
    // reported.
    if (v.IsInt() && (v.GetInt() == 0 || v.GetInt() == 1))
        return v.GetInt() == 1;
    policy.Problems.push_back(std::string(name) + " is not 0, 1, false or true; ignored");
    return std::nullopt;
}

}  // namespace

Policy ParsePolicyJson(std::string_view text, const std::string& source)
{
    Policy policy;
    policy.Source = source;
    rapidjson::Document doc;
    // The length is passed because a string_view need not end in a null character.
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        policy.Problems.push_back(std::string("not valid JSON (") + rapidjson::GetParseError_En(doc.GetParseError()) +
                                  " at offset " + std::to_string(doc.GetErrorOffset()) + "); no policy taken");
        return policy;
    }
    if (!doc.IsObject()) {
        policy.Problems.push_back("not a JSON object; no policy taken");
        return policy;
    }
    for (const auto& m : doc.GetObject()) {
        const std::string name(m.name.GetString(), m.name.GetStringLength());
        const PolicyValueInfo* info = nullptr;
        for (const PolicyValueInfo& row : kPolicyValues) {
            if (name == row.Name)
                info = &row;
        }
        if (!info)
            policy.Problems.push_back("unknown member \"" + name + "\"; ignored");
        else if (info->Kind == PolicyKind::Path)
            policy.*(info->Text) = PathMember(m.value, info->Name, policy);
        else
            policy.*(info->Switch) = SwitchMember(m.value, info->Name, policy);
    }
    return policy;
}

}  // namespace Deploy
}  // namespace HVX
