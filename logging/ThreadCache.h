#pragma once

// Buffers each thread reuses from one message to the next. The platform layer
// owns them and frees them when the thread ends: a thread_local object with a
// destructor is not safe under MinGW, whose runtime frees the storage of such
// objects before it runs their destructors.

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "logging/MessageQueue.h"

namespace hvxlog {
namespace detail {

// Appends what a stream writes to a string the slot owns.
class StringSink : public std::streambuf {
public:
    explicit StringSink(std::string& text) : text_(text) {}

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            text_.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string& text_;
};

// A text buffer with its stream, reused so that an accepted message costs no
// stream construction.
struct StreamSlot {
    std::string text;
    StringSink sink{text};
    std::ostream stream{&sink};
    bool inUse = false;

    void Reset()
    {
        text.clear();
        // A part may have left manipulators behind; every message starts plain.
        stream.clear();
        stream.flags(std::ios_base::dec | std::ios_base::skipws);
        stream.width(0);
        stream.precision(6);
        stream.fill(' ');
    }
};

}  // namespace detail

struct ThreadCache {
    detail::StreamSlot stream;                // LogStream's buffer
    std::unique_ptr<LogMessage> nextMessage;  // the blank message the thread fills next
};

namespace platform {

// The calling thread's cache, made on first use; null when the platform has no
// room for one (callers then allocate per message).
ThreadCache* CurrentThreadCache() noexcept;

}  // namespace platform
}  // namespace hvxlog
