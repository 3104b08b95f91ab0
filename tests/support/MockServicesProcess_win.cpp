// Windows side of the mock services. A Windows test program runs under Wine, which
// cannot start the Python servers, so scripts/windows/mock-services.sh starts them
// beforehand and names their folder in RIGSCOUT_MOCK_SERVICES:
//   certs/                   the certificates of make-certs
//   <certificate name>/port  the port of the server that presents that certificate
// Script and record files sit beside each port file, as for a server of our own.
#include "tests/support/MockServices.h"

#include <winsock2.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace HVX::Testing {
namespace {

std::string ServicesDir()
{
    const char* dir = std::getenv("RIGSCOUT_MOCK_SERVICES");
    if (!dir || !*dir)
        throw std::runtime_error("RIGSCOUT_MOCK_SERVICES is not set (see scripts/windows/mock-services.sh)");
    return dir;
}

}  // namespace

TestCertificates::TestCertificates() : directory_(ServicesDir() + "/certs") {}

TestCertificates::~TestCertificates() = default;

MockServices::MockServices(const std::string& certName, const std::vector<std::string>& serveSwitches)
    : directory_(ServicesDir() + "/" + certName)
{
    if (!serveSwitches.empty())
        throw std::runtime_error("a Windows test cannot start a server of its own with other switches");
    // The servers are shared by every test program: start from an empty script and record.
    SetScript({});
    ClearRequests();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = ReadFile(directory_ + "/port");
        if (!text.empty()) {
            port_ = std::atoi(text.c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("no mock server for certificate " + certName + " in " + ServicesDir());
}

MockServices::~MockServices() = default;

int UnusedLocalPort()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("no Winsock");
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof(address);
    const bool ok = s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (s != INVALID_SOCKET)
        closesocket(s);
    WSACleanup();
    if (!ok)
        throw std::runtime_error("no free port");
    return ntohs(address.sin_port);
}

}  // namespace HVX::Testing
