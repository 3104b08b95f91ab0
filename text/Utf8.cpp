/*
 * Converts text between UTF-8 and wide strings, one code point at a time. Decoding takes the
 * length from the lead byte, gathers the continuation bytes and passes the result to AppendWide;
 * encoding joins surrogate pairs where wchar_t is 16 bits wide and passes the result to
 * AppendUtf8. The two append helpers check nothing, so the validity tests that Drop needs sit in
 * the loops before them.
 */
#include "text/Utf8.h"

#include <cstddef>
#include <cstdint>

namespace HVX {
namespace Text {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool IsSurrogate(std::uint32_t cp)
{
    return cp >= 0xD800 && cp <= 0xDFFF;
}

void AppendWide(std::wstring& out, std::uint32_t cp)
{
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the upper bits 0x3D give D83D, the lower ten bits 0x200
            // give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(cp));
}

void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text, Utf8Errors errors)
{
    std::wstring out;
    // An upper bound: no sequence yields more wide units than it has bytes.
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // `consumed` bytes starting at i form no character.
    auto reject = [&](std::size_t consumed) {
        if (errors == Utf8Errors::Replace) {
            out.push_back(static_cast<wchar_t>(kReplacement));
            // Replace ignores `consumed`: E2 82 41 gives two U+FFFD and an A, while Drop skips
            // both bytes and gives only the A.
            ++i;
        } else {
            i += consumed;
        }
    };
    while (i < n) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t cp = 0;
        // The lowest value that needs this length; anything below it is an overlong form, such as
        // C0 80 for zero.
        std::uint32_t smallest = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
            smallest = 0x10000;
        } else {
            reject(1);  // a stray continuation or a byte no UTF-8 text has
            continue;
        }
        std::size_t k = 1;
        for (; k < length && i + k < n; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            // The offending byte is not counted in `k`, so it is read again as a possible lead
            // byte.
            if ((next & 0xC0) != 0x80) {
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        if (k < length) {
            reject(k);
            continue;
        }
        // Checked only once the sequence is complete, so Drop removes all its bytes together.
        if (errors == Utf8Errors::Drop && (cp < smallest || cp > 0x10FFFF || IsSurrogate(cp))) {
            reject(length);
            continue;
        }
        i += length;
        AppendWide(out, cp);
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text, Utf8Errors errors)
{
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto cp = static_cast<std::uint32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                // Zero stands for a missing next unit and fails the low surrogate test below.
                const auto low = i + 1 < n ? static_cast<std::uint32_t>(text[i + 1]) : 0u;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    AppendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
        }
        // Joined pairs never get here, so with 16-bit units a surrogate at this point is a lone
        // one.
        if (errors == Utf8Errors::Drop && (IsSurrogate(cp) || cp > 0x10FFFF)) {
            continue;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace Text
}  // namespace HVX
