#pragma once
// Conversions between the narrow UTF-8 texts of JSON and logs and the wide
// texts the platform hands us (UTF-16 on Windows, UTF-32 elsewhere).

#include <string>

namespace HVX {
namespace Compat {

// Invalid byte sequences are dropped, never replaced.
std::wstring Utf8ToWide(const std::string& text);
// Unpaired surrogates and values beyond U+10FFFF are dropped.
std::string WideToUtf8(const std::wstring& text);

// Character-by-character lower casing of ASCII letters only, so the result
// never depends on the process locale.
std::wstring ToLowerAscii(const std::wstring& text);
std::string ToLowerAscii(const std::string& text);

}  // namespace Compat
}  // namespace HVX
