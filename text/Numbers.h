#pragma once

// The one set of number readers: every integer the tool reads from JSON,
// sysfs, /proc, version texts and processor names goes through these.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace HVX {
namespace Text {

// Value of a hexadecimal digit (either case), or -1.
int DigitValue(wchar_t c) noexcept;

struct DigitRun {
    std::uint64_t value = 0;  // stays at the limit once the digits pass it
    std::size_t digits = 0;
    bool overLimit = false;
};

// The digits of `base` (2 to 16) from `pos` up to the first other character;
// `pos` ends after them. Nothing is skipped first.
template <typename Char>
DigitRun ReadDigits(std::basic_string_view<Char> text, std::size_t& pos, unsigned base, std::uint64_t limit) noexcept
{
    DigitRun run;
    for (; pos < text.size(); ++pos) {
        const int d = DigitValue(static_cast<wchar_t>(text[pos]));
        if (d < 0 || static_cast<unsigned>(d) >= base) {
            break;
        }
        ++run.digits;
        if (run.overLimit) {
            continue;
        }
        if (run.value > (limit - static_cast<unsigned>(d)) / base) {
            run.overLimit = true;
            run.value = limit;
        } else {
            run.value = run.value * base + static_cast<unsigned>(d);
        }
    }
    return run;
}

struct CInteger {
    std::int64_t value = 0;  // saturated at the int64 range, like strtoll
    bool converted = false;
    bool outOfRange = false;  // strtoll's ERANGE
};

// The C library's reading of an integer (strtoll, and scanf's %d and %i),
// for the texts whose format is defined by it: white space, a sign, then with
// base 0 a "0x" (before a hex digit) or "0" prefix choosing the base, with
// base 16 an optional "0x". `pos` ends after the digits, or stays where it
// was when nothing was converted.
CInteger ReadCInteger(std::string_view text, std::size_t& pos, int base) noexcept;

}  // namespace Text
}  // namespace HVX
