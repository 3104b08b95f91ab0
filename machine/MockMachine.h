#pragma once
// Reader of the mock machine file: a JSON description of a machine (the same
// keys as the results JSON), used instead of probing the hardware.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/CompatReport.h"

namespace HVX {
namespace Compat {

// Why a file did not read as a machine.
enum class MockMachineFailure {
    None,
    NotJson,        // a syntax error (or, when asked for, a text that is not UTF-8)
    Empty,          // no JSON value at all
    TooDeep,        // nested deeper than MockMachineMaxDepth
    RootNotObject,  // valid JSON, but not an object
    BadMember,      // a member of the wrong type; the rest was read
};

// How well the file read. The record is filled either way (missing or
// wrong-typed members read as their defaults); callers that must reject a
// bad file (the command-line checker, the window's log line) look here.
struct MockMachineStatus {
    bool Valid = true;
    MockMachineFailure Failure = MockMachineFailure::None;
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

// What a results file records beside the machine, as written, for the readers
// of many files: the device id, each adapter's hybrid-graphics answer (which
// another PC cannot repeat), and the verdicts and names the file carries. A
// mock machine records none of it. Like the machine, the first of repeated keys counts.
struct RecordedResults {
    std::optional<std::string> DeviceId;
    std::optional<std::string> Host;   // the computer that ran the check
    std::optional<int64_t> Timestamp;  // when, seconds since 1970 UTC
    std::optional<bool> Mock;          // true: a mock machine's verdicts under this computer's name
    // A report file's database: "built-in" or the path judged by, and its Serial.
    std::optional<std::string> Database;
    std::optional<int64_t> DatabaseSerial;
    // The first "Remediation" object's class names, by the verdict keys kRecordedVerdictKeys
    // names after the overall one, as written.
    std::array<std::optional<std::string>, 5> Remediations;
    // By adapter, in the order of the report's VideoCardList.
    std::vector<std::optional<HybridGraphicsStatus>> HybridAnswers;
    // The members kRecordedVerdictKeys names, where each is an integer.
    std::array<std::optional<int64_t>, 6> Verdicts;
    std::optional<int64_t> RamMb;
    std::optional<std::string> OsName;
    std::optional<std::string> CpuName;  // of "MatchedCpu"
    // Of "MatchedVideoCard".
    std::optional<std::string> AdapterName;
    std::optional<std::string> AdapterDriver;
    std::optional<int64_t> AdapterVendorId;
    std::optional<bool> AdapterDriverAccepted;

    bool HasVerdicts() const;
};
// The overall verdict's member, then the categories' in the report's order of
// the fleet: operating system, memory, USB, processor, graphics.
extern const char* const kRecordedVerdictKeys[6];

// Reads the whole content of a mock machine file or results file (UTF-8 JSON)
// into a fresh report of which only CpuList, VideoCardList, RamMb, Os and
// UsbControllerList are filled; every verdict member keeps its initial value.
// `recorded`, when given, receives what a results file records beside them.
// With `validateUtf8`, a text that is not UTF-8 does not parse.
CompatReport LoadMockMachine(std::string_view text);
CompatReport LoadMockMachine(std::string_view text, MockMachineStatus* status, RecordedResults* recorded = nullptr,
                             bool validateUtf8 = false);

}  // namespace Compat
}  // namespace HVX
