/*
 * Parses signed integers in two stages: ReadCInteger settles white space, sign and base itself,
 * then leaves the digits and the overflow check to ReadDigits, which rates each character with
 * DigitValue.
 */
#include "text/Numbers.h"

#include <cctype>
#include <limits>

namespace HVX {
namespace Text {

int DigitValue(wchar_t c) noexcept
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

CInteger ReadCInteger(std::string_view text, std::size_t& pos, int base) noexcept
{
    CInteger result;
    std::size_t i = pos;
    // Locale-dependent, as in the C library the format follows.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Without a hex digit after the x the prefix does not count: "0xg" reads as 0 and `pos` stops
    // at the x.
    if ((base == 0 || base == 16) && i < text.size() && text[i] == '0' && i + 2 < text.size() &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2]) >= 0) {
        base = 16;
        i += 2;
    } else if (base == 0) {
        base = i < text.size() && text[i] == '0' ? 8 : 10;
    }
    // Negative numbers reach one further, to 2^63, because the int64 range is lopsided.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1u : 0u);
    const DigitRun run = ReadDigits(text, i, static_cast<unsigned>(base), limit);
    if (run.digits == 0) {
        return result;
    }
    result.converted = true;
    result.outOfRange = run.overLimit;
    // Negating while still unsigned avoids signed overflow: a magnitude of 2^63 becomes the int64
    // minimum.
    result.value = static_cast<std::int64_t>(negative ? ~run.value + 1 : run.value);
    pos = i;
    return result;
}

}  // namespace Text
}  // namespace HVX
