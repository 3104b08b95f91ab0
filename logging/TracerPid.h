#pragma once

#include <string>

namespace hvxlog {

// The TracerPid field of /proc/<pid>/status text: the id of an attached
// debugger, 0 when none, -1 when the field is missing or unreadable.
long ParseTracerPid(const std::string& statusText);

}  // namespace hvxlog
