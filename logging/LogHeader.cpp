#include <cstring>

#include "logging/LoggingInternal.h"
#include "text/Utf8.h"

namespace hvxlog {

const char* LevelTag(Level level) noexcept
{
    switch (static_cast<unsigned>(level)) {
    case Trace: return " {TRACE}   [";
    case Debug: return " {DEBUG}   [";
    case Info: return " {INFO}    [";
    case Warning: return " {WARNING} [";
    case Error: return " {!ERROR!} [";
    default: return " {???}     [";
    }
}

std::size_t BuildHeader(char* out, std::size_t capacity, const char* timestamp, Level level,
                        const char* channel) noexcept
{
    if (capacity == 0) {
        return 0;
    }
    std::size_t used = 0;
    out[0] = '\0';
    auto append = [&](const char* piece) {
        const std::size_t n = std::strlen(piece);
        if (n + 1 <= capacity - used) {  // whole piece plus its terminating zero, or nothing
            std::memcpy(out + used, piece, n + 1);
            used += n;
        }
    };
    append(timestamp ? timestamp : "");
    append(LevelTag(level));
    append(channel ? channel : "");
    append("] ");
    return used;
}

void CopyName(char (&out)[kMaxNameLength + 1], const char* name) noexcept
{
    // Every message copies its channel name twice: strnlen and memcpy beat a byte loop.
    const std::size_t n = name ? strnlen(name, kMaxNameLength) : 0;
    std::memcpy(out, name ? name : "", n);
    out[n] = '\0';
}

// Log text shows a bad byte as U+FFFD rather than hide that it was there.
std::wstring WidenUtf8(const std::string& text)
{
    return HVX::Text::Utf8ToWide(text, HVX::Text::Utf8Errors::Replace);
}

std::string NarrowUtf8(const std::wstring& text)
{
    return HVX::Text::WideToUtf8(text, HVX::Text::Utf8Errors::Replace);
}

}  // namespace hvxlog
