#pragma once
// The single door to Windows Management Instrumentation. Elsewhere the same
// interface serves "Win32_Processor" rows built from what the kernel reports, so the
// processor probe reads every platform the same way.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HVX {
namespace Compat {

class WmiWrapper;

// One result row, holding the platform's row object (opaque here) and a share of the
// wrapper that keeps COM and the connection alive while the row exists.
class WmiObject {
public:
    struct Row;  // defined by the platform implementation

    WmiObject(std::shared_ptr<WmiWrapper> owner, std::shared_ptr<const Row> row);

    // A missing, null or differently typed property reads as not found, with the empty value.
    bool GetString(const std::string& property, std::wstring& out) const;
    bool GetUInt16(const std::string& property, uint16_t& out) const;
    bool GetUInt32(const std::string& property, uint32_t& out) const;

private:
    std::shared_ptr<WmiWrapper> owner_;
    std::shared_ptr<const Row> row_;
};

// Always owned through a shared pointer (rows share it).
class WmiWrapper : public std::enable_shared_from_this<WmiWrapper> {
public:
    WmiWrapper();  // namespace "ROOT\CIMV2"
    explicit WmiWrapper(const std::wstring& wmiNamespace);
    ~WmiWrapper();
    WmiWrapper(const WmiWrapper&) = delete;
    WmiWrapper& operator=(const WmiWrapper&) = delete;

    struct State;  // platform connection state
    // A wrapper over a prepared state; only the platform code can build one.
    explicit WmiWrapper(std::unique_ptr<State> state);

    bool SetupWmi(const std::wstring& wmiNamespace);
    bool IsConnected() const;
    // Runs "SELECT * FROM <className>"; only on a connected wrapper. A failed query is empty.
    std::vector<WmiObject> SelectAll(const std::string& className);

private:
    std::unique_ptr<State> state_;
};

}  // namespace Compat
}  // namespace HVX
