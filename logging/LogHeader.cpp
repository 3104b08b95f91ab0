#include <cstring>

#include "logging/LoggingInternal.h"

namespace hvxlog {

const char* LevelTag(Level level) noexcept {
  switch (static_cast<unsigned>(level)) {
    case Trace: return " {TRACE}   [";
    case Debug: return " {DEBUG}   [";
    case Info: return " {INFO}    [";
    case Warning: return " {WARNING} [";
    case Error: return " {!ERROR!} [";
    default: return " {???}     [";
  }
}

std::size_t BuildHeader(char* out, std::size_t capacity, const char* timestamp, Level level, const char* channel) noexcept {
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

void CopyName(char (&out)[kMaxNameLength + 1], const char* name) noexcept {
  // Every message copies its channel name twice: strnlen and memcpy beat a byte loop.
  const std::size_t n = name ? strnlen(name, kMaxNameLength) : 0;
  std::memcpy(out, name ? name : "", n);
  out[n] = '\0';
}

std::wstring WidenUtf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned c = s[i];
    unsigned cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      len = 0;  // stray continuation or invalid lead byte
    }
    if (len == 0 || i + len > n) {
      cp = 0xFFFD;
      len = 1;
    } else {
      for (std::size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
          cp = 0xFFFD;
          len = 1;
          break;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
    }
    i += len;
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

std::string NarrowUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned long cp = static_cast<unsigned long>(text[i]) & 0xFFFFFFFFul;
    if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
      const unsigned long low = static_cast<unsigned long>(text[i + 1]) & 0xFFFFul;
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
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
  return out;
}

}  // namespace hvxlog
