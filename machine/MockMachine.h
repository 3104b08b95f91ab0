#pragma once
// Reader of the mock machine file: a JSON description of a machine (the same
// keys as the results JSON), used instead of probing the hardware.

#include <cstddef>
#include <string>
#include <string_view>

#include "machine/CompatReport.h"

namespace HVX {
namespace Compat {

// How well the file read. The record is filled either way (missing or
// wrong-typed members read as their defaults); callers that must reject a
// bad file (the command-line checker, the window's log line) look here.
struct MockMachineStatus {
    bool Valid = true;
    // True when the text is not a JSON document at all (syntax error, nesting
    // too deep); `Offset` is then the byte offset of the error.
    bool ParseFailed = false;
    std::size_t Offset = 0;
    // First problem found, for example "Invalid value." or
    // "CpuList[1].Level: expected an integer". Empty when Valid.
    std::string Error;
};

// Deepest nesting of arrays and objects a mock file may have; a real file
// needs four levels (root, list, element, "MatchedRefernce").
constexpr unsigned MockMachineMaxDepth = 32;

// Reads the whole content of a mock machine file (UTF-8 JSON) into a fresh
// report of which only CpuList, VideoCardList, RamMb, Os and
// UsbControllerList are filled; every verdict member keeps its initial value.
CompatReport LoadMockMachine(std::string_view text);
CompatReport LoadMockMachine(std::string_view text, MockMachineStatus* status);

}  // namespace Compat
}  // namespace HVX
