// Linux side of the mock services: the test program makes the certificates and
// starts one server process per certificate itself.
#include "tests/support/MockServices.h"
#include "tests/support/SourceTree.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

// Creates the scratch folders, certificates and server processes behind the mock services, and
// removes them again. The first server to be built triggers make-certs, which runs to its end, and
// then starts its own Python process with script, record and port files in a private folder. The
// constructor returns once the port file has text; the destructor stops the process before
// deleting the folder.
extern char** environ;

namespace HVX::Testing {
namespace {

std::string ScriptPath()
{
    return SourceDir() + "/tools/mock-services/mock_services.py";
}

std::string MakeTempDir(const char* tag)
{
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, giving for example /tmp/rigscout-mock-XXXXXX.
    // mkdtemp then overwrites the X characters in place, so the same string ends up as the real
    // folder name.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/rigscout-" + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

int Spawn(const std::vector<std::string>& args)
{
    // The pointers refer to the strings in args, which outlive the spawn call; the list must end
    // with a null pointer.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("could not start " + args[0]);
    return pid;
}

int RunToEnd(const std::vector<std::string>& args)
{
    const int pid = Spawn(args);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and yields -1, which callers testing for 0 see as
    // a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RemoveTree(const std::string& directory)
{
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

}  // namespace

TestCertificates::TestCertificates() : directory_(MakeTempDir("certs"))
{
    if (RunToEnd({"python3", ScriptPath(), "make-certs", directory_}) != 0)
        throw std::runtime_error("make-certs failed");
}

TestCertificates::~TestCertificates()
{
    RemoveTree(directory_);
}

MockServices::MockServices(const std::string& certName, const std::vector<std::string>& serveSwitches)
    : directory_(MakeTempDir("mock"))
{
    const TestCertificates& certs = TestCertificates::Get();
    const std::string portFile = directory_ + "/port";
    std::vector<std::string> args{"python3", ScriptPath(), "serve", "--port", "0", "--port-file", portFile};
    args.insert(args.end(), {"--cert", certs.Path(certName + ".pem"), "--key", certs.Path(certName + ".key")});
    args.insert(args.end(), {"--script", directory_ + "/script.json", "--record", directory_ + "/requests.jsonl"});
    args.insert(args.end(), serveSwitches.begin(), serveSwitches.end());
    pid_ = Spawn(args);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = ReadFile(portFile);
        // An empty result means that the port is not known yet.
        if (!text.empty()) {
            port_ = std::atoi(text.c_str());
            return;
        }
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the server runs and its pid once it has exited.
        // That ends the wait before the 20 seconds are up, and the pid is cleared because the
        // process has already been reaped.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("mock services did not start");
}

MockServices::~MockServices()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waits for the exit, so no zombie remains and the server is gone before its folder is
        // deleted.
        waitpid(pid_, &status, 0);
    }
    RemoveTree(directory_);
}

int UnusedLocalPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then reads back which one it was.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port");
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace HVX::Testing
