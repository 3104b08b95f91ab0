/*
 * Connects to WMI through COM and reads query rows from it. Set-up runs in a fixed order: COM,
 * process security, locator, connection, then the proxy's security, and a failing step undoes the
 * earlier ones. A query returns objects that each hold a COM row and a share of the wrapper, so
 * COM stays up while a row exists. Property reads go through one check of presence and type before
 * the value is converted.
 */
#include "machine/probes/WmiWrapper.h"

#include "machine/probes/ComPtr_win.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include <iostream>

namespace HVX {
namespace Compat {

struct WmiObject::Row {
    ComPtr<IWbemClassObject> Object;
};

// ComInitializedHere records whether this wrapper owes COM a matching CoUninitialize.
struct WmiWrapper::State {
    bool ComInitializedHere = false;
    ComPtr<IWbemServices> Services;
    ComPtr<IWbemLocator> Locator;

    // The interfaces go before CoUninitialize, because they must not be released once COM is shut
    // down on the thread. Calling it again does nothing, so both a failed set-up and the
    // destructor may run it.
    void Release()
    {
        Services.Reset();
        Locator.Reset();
        if (ComInitializedHere) {
            CoUninitialize();
            ComInitializedHere = false;
        }
    }
};

namespace {

// WMI's own identifiers, spelled out so no extra import library is needed.
const CLSID kClsidWbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID kIidWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

// The stream is put back to decimal afterwards, since the hex setting would otherwise stick to
// later output.
void WriteFailure(const char* text, HRESULT hr)
{
    std::cerr << text << std::hex << static_cast<unsigned long>(hr) << std::dec << std::endl;
}

// Owns a VARIANT until it is cleared.
struct Variant {
    VARIANT v;
    // Initialising makes the clear in the destructor valid even when no property was ever read
    // into it.
    Variant() { VariantInit(&v); }
    ~Variant() { VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

// Owns a BSTR.
struct Bstr {
    BSTR s;
    explicit Bstr(const wchar_t* text) : s(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(s); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
};

// Succeeds only for a property that exists, has a value and was declared with the wanted type. A
// property without a value still reads successfully in WMI but arrives as VT_NULL, hence the extra
// tests.
bool ReadProperty(const WmiObject::Row* row, const std::string& property, CIMTYPE wanted, Variant& value)
{
    if (!row || !row->Object)
        return false;
    // Each byte is widened on its own, which is right only for ASCII property names.
    const std::wstring name(property.begin(), property.end());
    CIMTYPE type = 0;
    const HRESULT hr = row->Object->Get(name.c_str(), 0, &value.v, &type, nullptr);
    return SUCCEEDED(hr) && value.v.vt != VT_NULL && value.v.vt != VT_EMPTY && type == wanted;
}

// WMI hands unsigned 16- and 32-bit properties over as VT_I4; the bits are the value.
bool VariantBits(const Variant& value, uint32_t& out)
{
    switch (value.v.vt) {
    // A value of 4294967295 arrives as -1, and the cast brings the original number back.
    case VT_I4: out = static_cast<uint32_t>(value.v.lVal); return true;
    case VT_UI4: out = value.v.ulVal; return true;
    // Going through 16 bits stops sign extension: -1 becomes 65535, not 4294967295.
    case VT_I2: out = static_cast<uint16_t>(value.v.iVal); return true;
    case VT_UI2: out = value.v.uiVal; return true;
    case VT_INT: out = static_cast<uint32_t>(value.v.intVal); return true;
    case VT_UINT: out = value.v.uintVal; return true;
    default: return false;
    }
}

// An unsigned property of exactly `cimType`; zero when it is absent or of another type.
template <typename T>
bool GetNumber(const WmiObject::Row* row, const std::string& property, CIMTYPE cimType, T& out)
{
    out = 0;
    Variant value;
    uint32_t raw = 0;
    if (!ReadProperty(row, property, cimType, value) || !VariantBits(value, raw))
        return false;
    out = static_cast<T>(raw);
    return true;
}

}  // namespace

WmiObject::WmiObject(std::shared_ptr<WmiWrapper> owner, std::shared_ptr<const Row> row)
    : owner_(std::move(owner)), row_(std::move(row))
{
}

bool WmiObject::GetString(const std::string& property, std::wstring& out) const
{
    out.clear();
    Variant value;
    if (!ReadProperty(row_.get(), property, CIM_STRING, value) || value.v.vt != VT_BSTR)
        return false;
    // The length comes from the string itself, so embedded nulls are kept.
    out.assign(value.v.bstrVal, SysStringLen(value.v.bstrVal));
    return true;
}

bool WmiObject::GetUInt16(const std::string& property, uint16_t& out) const
{
    return GetNumber(row_.get(), property, CIM_UINT16, out);
}

bool WmiObject::GetUInt32(const std::string& property, uint32_t& out) const
{
    return GetNumber(row_.get(), property, CIM_UINT32, out);
}

WmiWrapper::WmiWrapper() : WmiWrapper(L"ROOT\\CIMV2") {}

// A failed set-up is only logged; the wrapper then reports that it is not connected.
WmiWrapper::WmiWrapper(const std::wstring& wmiNamespace) : state_(std::make_unique<State>())
{
    if (!SetupWmi(wmiNamespace))
        std::cerr << "WmiWrapper::SetupWmi() failed" << std::endl;
}

WmiWrapper::WmiWrapper(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Rows share the wrapper, so this runs after the last of them. Inside a row object the COM row is
// declared after the owner and is therefore destroyed first, before COM can be shut down here.
WmiWrapper::~WmiWrapper()
{
    state_->Release();
}

bool WmiWrapper::SetupWmi(const std::wstring& wmiNamespace)
{
    State& s = *state_;
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The thread already uses COM in another threading mode. COM still works, but the call took no
    // reference, so it must not be balanced later.
    const bool changedMode = hr == RPC_E_CHANGED_MODE;
    if (changedMode) {
        // Another apartment owns this thread's COM set-up, and with it the process security.
        s.ComInitializedHere = false;
    } else if (FAILED(hr)) {
        WriteFailure("Failed to initialize COM library. Error code = 0x", hr);
        return false;
    } else {
        // This also covers S_FALSE, where COM was already up in the same mode; that call has to be
        // balanced too.
        s.ComInitializedHere = true;
    }

    if (!changedMode) {
        hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                  nullptr, EOAC_NONE, nullptr);
        // Process security can be set only once. RPC_E_TOO_LATE means it is already in place, and
        // set-up goes on with those settings.
        if (FAILED(hr) && hr != RPC_E_TOO_LATE) {
            WriteFailure("Failed to initialize security. Error code = 0x", hr);
            s.Release();
            return false;
        }
    }

    hr = CoCreateInstance(kClsidWbemLocator, nullptr, CLSCTX_INPROC_SERVER, kIidWbemLocator, s.Locator.PutVoid());
    if (FAILED(hr)) {
        WriteFailure("Failed to create IWbemLocator object. Err code = 0x", hr);
        s.Release();
        return false;
    }

    Bstr ns(wmiNamespace.c_str());
    // The null user and password mean the connection is made as the current user.
    hr = s.Locator->ConnectServer(ns.s, nullptr, nullptr, nullptr, 0, nullptr, nullptr, s.Services.Put());
    if (FAILED(hr)) {
        WriteFailure("Could not connect. Error code = 0x", hr);
        s.Release();
        return false;
    }

    // Sets the security for calls on this one proxy, letting WMI impersonate the caller while it
    // serves the query.
    hr = CoSetProxyBlanket(s.Services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(hr)) {
        WriteFailure("Could not set proxy blanket. Error code = 0x", hr);
        s.Release();
        return false;
    }
    return true;
}

bool WmiWrapper::IsConnected() const
{
    return state_->Services && state_->Locator;
}

std::vector<WmiObject> WmiWrapper::SelectAll(const std::string& className)
{
    std::vector<WmiObject> result;
    if (!IsConnected())
        return result;
    const std::string query = "SELECT * FROM " + className;
    const std::wstring wideQuery(query.begin(), query.end());
    Bstr language(L"WQL");
    Bstr text(wideQuery.c_str());
    ComPtr<IEnumWbemClassObject> enumerator;
    // The call returns before the rows are ready, and the enumerator can be read only once, from
    // front to back.
    const HRESULT hr = state_->Services->ExecQuery(
        language.s, text.s, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, enumerator.Put());
    if (FAILED(hr) || !enumerator)
        return result;
    auto self = shared_from_this();
    for (;;) {
        ComPtr<IWbemClassObject> object;
        ULONG returned = 0;
        // Waits without a time limit for one row at a time. The loop goes by the returned count,
        // so the end of the rows and a failure both stop it, and rows already received are kept.
        enumerator->Next(static_cast<LONG>(WBEM_INFINITE), 1, object.Put(), &returned);
        if (returned == 0 || !object)
            break;
        auto row = std::make_shared<WmiObject::Row>();
        row->Object = std::move(object);
        result.emplace_back(self, std::move(row));
    }
    return result;
}

}  // namespace Compat
}  // namespace HVX
