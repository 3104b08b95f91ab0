/*
 * Runs a Python mock HTTPS server as a child process and talks to it through files in a temporary
 * directory: a port file, a script of answers and a record of requests. The constructor spawns the
 * server and polls the port file until a port appears; the destructor ends the child, then removes
 * the directory. Tests that call Shared get one server per certificate name, kept for the life of
 * the process, with its script and record reset at that call. LocalConfig points a net
 * configuration at such a server, and Requests reads back what reached it.
 */
#include "tests/net/MockServices.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace HVX::Testing {
namespace {

std::string SourceDir()
{
    const char* dir = std::getenv("RIGSCOUT_SOURCE_DIR");
    if (!dir)
        throw std::runtime_error("RIGSCOUT_SOURCE_DIR is not set");
    return dir;
}

std::string ScriptPath()
{
    return SourceDir() + "/tools/mock-services/mock_services.py";
}

// mkdtemp fills in the six X characters in place, so the string returned is the real directory
// name. An empty TMPDIR counts as unset and falls back to /tmp.
std::string MakeTempDir(const char* tag)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/rigscout-" + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

int Spawn(const std::vector<std::string>& args)
{
    // The pointers refer to the strings in args, which must stay alive and unchanged until the
    // spawn call returns.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawnp finds the end of the argument list by this null entry.
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("could not start " + args[0]);
    return pid;
}

// Gives -1 for a child ended by a signal, so a caller's test against 0 catches a crash as well as
// a failing exit code.
int RunToEnd(const std::vector<std::string>& args)
{
    const int pid = Spawn(args);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RemoveTree(const std::string& directory)
{
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

}  // namespace

// A file that can't be opened reads as an empty string. The wait for the port file and Requests
// both rely on that.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TestCertificates::TestCertificates() : directory_(MakeTempDir("certs"))
{
    if (RunToEnd({"python3", ScriptPath(), "make-certs", directory_}) != 0)
        throw std::runtime_error("make-certs failed");
}

TestCertificates::~TestCertificates()
{
    RemoveTree(directory_);
}

const TestCertificates& TestCertificates::Get()
{
    // Built on the first call and shared from then on; the directory goes away when the static is
    // destroyed at exit.
    static const TestCertificates certificates;
    return certificates;
}

std::string TestCertificates::Pem(const std::string& name) const
{
    return ReadFile(Path(name + ".pem"));
}

MockServices::MockServices(const std::string& certName) : directory_(MakeTempDir("mock"))
{
    const TestCertificates& certs = TestCertificates::Get();
    const std::string portFile = directory_ + "/port";
    pid_ = Spawn({"python3", ScriptPath(), "serve", "--port", "0", "--port-file", portFile, "--cert",
                  certs.Path(certName + ".pem"), "--key", certs.Path(certName + ".key"), "--script",
                  directory_ + "/script.json", "--record", directory_ + "/requests.jsonl"});
    // Looks about every 20 ms for at most 20 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = ReadFile(portFile);
        if (!text.empty()) {
            port_ = std::atoi(text.c_str());
            return;
        }
        int status = 0;
        // With WNOHANG the call gives 0 while the child still runs. A child that has already
        // exited is reaped here, which ends the wait at once instead of using up the deadline.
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
    // Waiting after SIGTERM reaps the child and makes sure it no longer uses the directory removed
    // below.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    RemoveTree(directory_);
}

MockServices& MockServices::Shared(const std::string& certName)
{
    static std::map<std::string, std::unique_ptr<MockServices>> servers;
    // The first use of a name inserts a null pointer. If construction then throws, the entry stays
    // null and the next call tries again.
    std::unique_ptr<MockServices>& server = servers[certName];
    if (!server)
        server = std::make_unique<MockServices>(certName);
    server->SetScript({});
    server->ClearRequests();
    return *server;
}

void MockServices::ClearRequests() const
{
    // The server opens the record for appending on every request, so truncating is safe.
    std::ofstream(directory_ + "/requests.jsonl", std::ios::trunc);
}

std::string MockServices::BaseUrl() const
{
    return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

void MockServices::SetScript(const QJsonObject& script) const
{
    const std::string path = directory_ + "/script.json";
    const std::string temp = path + ".tmp";
    {
        // The inner scope closes and flushes the stream before the rename, which swaps the file in
        // one step: a reader finds the old script or the new one, not half of one.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << QJsonDocument(script).toJson().toStdString();
    }
    std::rename(temp.c_str(), path.c_str());
}

// The record holds one JSON object per line. A line that doesn't parse still counts, as an empty
// object.
std::vector<QJsonObject> MockServices::Requests() const
{
    std::vector<QJsonObject> requests;
    std::istringstream lines(ReadFile(directory_ + "/requests.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            requests.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    return requests;
}

std::vector<QJsonObject> MockServices::Requests(const QString& endpoint) const
{
    std::vector<QJsonObject> matching;
    for (const QJsonObject& request : Requests()) {
        if (request.value("endpoint").toString() == endpoint)
            matching.push_back(request);
    }
    return matching;
}

// Fields not set here keep their built-in values, the library token among them. The base must end
// in a slash, as BaseUrl's does, since "web/" is simply appended.
NetConfig LocalConfig(const std::string& baseUrl)
{
    NetConfig config = NetConfig::BuiltIn();
    config.productWebBase = baseUrl + "web/";
    config.productApiBase = baseUrl + "api/";
    config.loggingBase = baseUrl + "log/";
    config.trustedCertificates = {TestCertificates::Get().Pem("ca")};
    return config;
}

NetConfig LocalConfig(const MockServices& server)
{
    return LocalConfig(server.BaseUrl());
}

// Binding to port 0 makes the kernel pick a port, which getsockname reads back. Nothing ever
// listens on this socket, so a connection to the port is refused.
int UnusedLocalPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port");
    close(fd);
    return ntohs(address.sin_port);
}

// Headers are recorded as name and value pairs in an array, which keeps their order and repeated
// names.
std::vector<std::pair<QString, QString>> HeadersOf(const QJsonObject& request)
{
    std::vector<std::pair<QString, QString>> headers;
    for (const QJsonValue& pair : request.value("headers").toArray()) {
        const QJsonArray nameValue = pair.toArray();
        headers.emplace_back(nameValue.at(0).toString(), nameValue.at(1).toString());
    }
    return headers;
}

}  // namespace HVX::Testing
