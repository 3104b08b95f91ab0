#pragma once
// The program's arguments as UTF-8, whatever characters the file names hold. On
// Windows the narrow argv is in the ANSI code page and loses what it cannot show,
// so the wide command line is read instead.

#include <string>
#include <vector>

namespace HVX {

std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace HVX
