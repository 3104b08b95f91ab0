/*
 * Splits the process's wide command line and converts each argument to UTF-8; argc and argv serve
 * when the split fails.
 */
#include "app/Utf8Arguments.h"

#include "machine/TextConvert.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace HVX {

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    int count = 0;
    // The array and its strings are one block, released by a single LocalFree.
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        arguments.push_back(Compat::WideToUtf8(wide.get()[i]));
    return arguments;
}

}  // namespace HVX
