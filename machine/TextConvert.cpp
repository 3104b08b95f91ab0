/*
 * Hands UTF-8 and wide conversions to the shared Text routines in their Drop mode, and lower-cases
 * ASCII letters by arithmetic on a copy.
 */
#include "machine/TextConvert.h"

#include "text/Utf8.h"

namespace HVX {
namespace Compat {

// Machine texts reach the results: only well-formed characters may pass.
std::wstring Utf8ToWide(const std::string& text)
{
    return Text::Utf8ToWide(text, Text::Utf8Errors::Drop);
}

std::string WideToUtf8(const std::wstring& text)
{
    return Text::WideToUtf8(text, Text::Utf8Errors::Drop);
}

std::wstring ToLowerAscii(const std::wstring& text)
{
    std::wstring out(text);
    // Anything outside A to Z passes through as it is: L'Q' becomes L'q', while an accented
    // capital stays a capital.
    for (auto& c : out)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return out;
}

std::string ToLowerAscii(const std::string& text)
{
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace Compat
}  // namespace HVX
