/*
 * Finds the first "TracerPid:" that starts a line and reads the decimal number after it.
 */
#include "logging/TracerPid.h"

#include <cstdlib>

namespace hvxlog {

long ParseTracerPid(const std::string& statusText)
{
    static const char kKey[] = "TracerPid:";
    std::size_t pos = 0;
    while ((pos = statusText.find(kKey, pos)) != std::string::npos) {
        if (pos == 0 || statusText[pos - 1] == '\n') {
            const char* begin = statusText.c_str() + pos + sizeof kKey - 1;
            char* end = nullptr;
            const long pid = std::strtol(begin, &end, 10);
            // strtol leaves end at begin when it finds no digits, which tells a missing number
            // from a real 0.
            return end == begin ? -1 : pid;
        }
        pos += 1;
    }
    return -1;
}

}  // namespace hvxlog
