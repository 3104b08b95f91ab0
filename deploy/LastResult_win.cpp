/*
 * Stores a run's result under one machine-wide registry key and reads it back as a consistent set.
 * WriteLastResult takes its values from LastResultValues and writes them under WriterLock, between
 * removing the old stamp and setting a new one. ReadLastResult takes no lock: it compares stamps
 * around ReadValues and tries again when they differ. The order of the writer's steps is therefore
 * what readers depend on.
 */
#include "deploy/LastResult.h"

#include "deploy/Handles_win.h"
#include "machine/TextConvert.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <type_traits>
#include <vector>

namespace HVX {
namespace Deploy {

namespace {

// One machine, one result: 32-bit and 64-bit checkers write the same view.
constexpr REGSAM kView = KEY_WOW64_64KEY;
// The Global prefix gives all sessions the same mutex; without it, a service's run and a desktop
// user's run would each lock their own.
const wchar_t kMutexName[] = L"Global\\HalvexRigscoutLastResult";

// Registry functions return their error code instead of setting the last error, so the code is
// passed in.
std::string SystemText(LONG code)
{
    return std::system_category().message(static_cast<int>(code));
}

// Holds the writers' mutex for as long as it lives. Where the mutex cannot be had the
// writer goes on: a reader still sees RunStamp change and reads again.
class WriterLock {
public:
    WriterLock() : mutex_(CreateMutexW(nullptr, FALSE, kMutexName))
    {
        if (mutex_) {
            // Waits ten seconds at most, so a stuck writer delays this run but does not hang it.
            const DWORD got = WaitForSingleObject(mutex_.get(), 10000);
            // An abandoned mutex is owned too: its holder ended without releasing it, and whatever
            // it left half-written is about to be replaced.
            held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
        }
    }
    ~WriterLock()
    {
        // Only the owning thread may release the mutex, so the lock must be destroyed on the
        // thread that made it. The handle is closed after this, with the member.
        if (held_)
            ReleaseMutex(mutex_.get());
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    OwnedHandle mutex_;
    bool held_ = false;
};

std::wstring Wide(const std::string& text)
{
    return Compat::Utf8ToWide(text);
}

// "2026-12-18T02:15:30Z".
std::string UtcNow()
{
    SYSTEMTIME t{};
    GetSystemTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// Unique per run, so a reader tells two runs apart even within one second.
std::string NewStamp()
{
    GUID id{};
    // Without a GUID, the time, process number and milliseconds since start together tell runs
    // apart.
    if (FAILED(CoCreateGuid(&id)))
        return UtcNow() + " " + std::to_string(GetCurrentProcessId()) + " " + std::to_string(GetTickCount64());
    wchar_t text[64] = {};
    StringFromGUID2(id, text, static_cast<int>(sizeof text / sizeof text[0]));
    return Compat::WideToUtf8(text);
}

LONG SetText(HKEY key, const std::string& name, const std::string& text)
{
    const std::wstring data = Wide(text);
    // The size is in bytes and includes the terminator: "PASS" is stored as (4 + 1) * 2 = 10
    // bytes.
    return RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

LONG DeleteValue(HKEY key, const std::string& name)
{
    const LONG rc = RegDeleteValueW(key, Wide(name).c_str());
    // A value that is already gone is what was wanted; on the first run there is no stamp to
    // delete.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG Write(HKEY key, const LastResultValue& value)
{
    if (!value.Present)
        return DeleteValue(key, value.Name);
    if (value.Kind == LastResultValue::Type::Text)
        return SetText(key, value.Name, value.Text);
    const DWORD number = value.Number;
    return RegSetValueExW(key, Wide(value.Name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number);
}

// Every value of the key as text; REG_SZ and REG_DWORD only, as written.
std::map<std::string, std::string> ReadValues(HKEY key)
{
    std::map<std::string, std::string> values;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = sizeof name / sizeof name[0];
        DWORD type = 0, size = 0;
        // Asks for the name and the data size only; the data is fetched below once the buffer
        // fits. Any failure, the end of the values included, ends the loop.
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(size + sizeof(wchar_t), 0);
        DWORD got = size;
        // A value deleted or grown since it was enumerated is skipped; the stamp comparison in
        // ReadLastResult decides whether the set counts.
        if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &got) != ERROR_SUCCESS)
            continue;
        const std::string n = Compat::WideToUtf8(std::wstring(name, nameLength));
        if (type == REG_SZ) {
            std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), got / sizeof(wchar_t));
            // The stored size covers the terminator, so the 10 bytes of "PASS" arrive as 5
            // characters and are cut to 4.
            while (!text.empty() && text.back() == L'\0')
                text.pop_back();
            values[n] = Compat::WideToUtf8(text);
        } else if (type == REG_DWORD && got == sizeof(DWORD)) {
            DWORD number = 0;
            memcpy(&number, data.data(), sizeof number);
            values[n] = std::to_string(number);
        }
    }
    return values;
}

std::optional<std::string> Stamp(HKEY key)
{
    wchar_t text[128] = {};
    // One character is held back so that the text stays terminated whatever was stored. A stamp
    // above 254 bytes fails to read and counts as absent; a GUID's text takes 78 with its
    // terminator.
    DWORD size = sizeof text - sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(key, Wide(kLastResultStampName).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    return Compat::WideToUtf8(text);
}

}  // namespace

LastResultStatus WriteLastResult(const Compat::CompatReport& report, const Compat::ReportOrigin& origin,
                                 std::string& error)
{
    // Opening the key for setting values is the test of administrator rights: a standard
    // user's run is refused here and leaves the last administrator's result as it was.
    HKEY raw = nullptr;
    const std::wstring path = Wide(kLastResultKey);
    // Opens the key, or creates it on the first run.
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE | KEY_QUERY_VALUE | kView, nullptr, &raw, nullptr);
    if (rc == ERROR_ACCESS_DENIED)
        return LastResultStatus::NotAdministrator;
    if (rc != ERROR_SUCCESS) {
        error = "cannot open HKLM\\" + std::string(kLastResultKey) + ": " + SystemText(rc);
        return LastResultStatus::Failed;
    }
    const OwnedKey key(raw);
    const std::vector<LastResultValue> values = LastResultValues(report, origin, UtcNow());
    const WriterLock lock;
    rc = DeleteValue(key.get(), kLastResultStampName);
    // Stops at the first failure. The stamp is then already gone and is not set again, so readers
    // reject the partial set.
    for (auto it = values.begin(); rc == ERROR_SUCCESS && it != values.end(); ++it) {
        rc = Write(key.get(), *it);
        if (rc != ERROR_SUCCESS)
            error = "cannot set HKLM\\" + std::string(kLastResultKey) + " " + it->Name + ": " + SystemText(rc);
    }
    if (rc == ERROR_SUCCESS) {
        rc = SetText(key.get(), kLastResultStampName, NewStamp());
        if (rc != ERROR_SUCCESS)
            error =
                "cannot set HKLM\\" + std::string(kLastResultKey) + " " + kLastResultStampName + ": " + SystemText(rc);
    } else if (error.empty()) {
        // A failed value has already filled `error`, so an empty one means that the stamp could
        // not be deleted; this relies on the caller passing `error` in empty.
        error =
            "cannot clear HKLM\\" + std::string(kLastResultKey) + " " + kLastResultStampName + ": " + SystemText(rc);
    }
    return rc == ERROR_SUCCESS ? LastResultStatus::Written : LastResultStatus::Failed;
}

std::optional<std::map<std::string, std::string>> ReadLastResult()
{
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(kLastResultKey).c_str(), 0, KEY_QUERY_VALUE | kView, &raw) !=
        ERROR_SUCCESS)
        return std::nullopt;
    const OwnedKey key(raw);
    // A writer takes milliseconds; a few tries outlast any but one that stopped half-way.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::optional<std::string> before = Stamp(key.get());
        if (before) {
            std::map<std::string, std::string> values = ReadValues(key.get());
            // The stamp must also match the one found among the values. If a writer removes it
            // during the enumeration, the second Stamp is empty, the comparison fails and the set
            // is dropped.
            if (Stamp(key.get()) == before && values[kLastResultStampName] == *before)
                return values;
        }
        // Twenty tries with 50 ms between them give up after about a second.
        Sleep(50);
    }
    return std::nullopt;
}

}  // namespace Deploy
}  // namespace HVX
