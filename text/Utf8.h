#pragma once

// The one UTF-8 codec of the tool, between the narrow texts of JSON, logs and
// files and the wide texts the platform hands us (UTF-16 on Windows, UTF-32
// elsewhere). What happens to invalid input is the caller's stated choice.

#include <string>
#include <string_view>

namespace HVX {
namespace Text {

enum class Utf8Errors {
    // For log text and log paths, where showing that something was there beats
    // hiding it. Decoding: a byte that starts no complete sequence becomes
    // U+FFFD and decoding goes on with the next byte; complete sequences are
    // taken at face value (overlong forms, surrogates and values beyond
    // U+10FFFF pass). Encoding: every value is written, lone surrogates too.
    Replace,
    // For machine descriptions, where only well-formed text may reach the
    // results. Decoding: an invalid lead byte, a cut sequence (the bytes read so
    // far), an overlong form, a surrogate or a value beyond U+10FFFF is left
    // out. Encoding: lone surrogates and values beyond U+10FFFF are left out.
    Drop,
};

std::wstring Utf8ToWide(std::string_view text, Utf8Errors errors);
std::string WideToUtf8(std::wstring_view text, Utf8Errors errors);

}  // namespace Text
}  // namespace HVX
