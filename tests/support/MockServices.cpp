/*
 * Controls a mock HTTPS server through files in its folder and prepares the client settings that
 * reach it. SetScript writes script.json, and Requests reads requests.jsonl back, one JSON object
 * per line. LocalConfig combines the server's base address with the test CA, while the certificate
 * and key files come from the single TestCertificates object.
 */
#include "tests/support/MockServices.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

namespace HVX::Testing {

std::string ReadFile(const std::string& path)
{
    // A file that is missing or cannot be opened gives an empty string, not an error; the
    // constructors of MockServices poll the port file on that basis.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const TestCertificates& TestCertificates::Get()
{
    static const TestCertificates certificates;
    return certificates;
}

std::string TestCertificates::Pem(const std::string& name) const
{
    return ReadFile(Path(name + ".pem"));
}

MockServices& MockServices::Shared(const std::string& certName)
{
    static std::map<std::string, std::unique_ptr<MockServices>> servers;
    // The lookup inserts a null pointer for a new name. If the constructor then throws, the entry
    // stays null and the next call tries again.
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
    // Written beside the target, so that the rename stays within one folder; the inner block
    // closes the stream first, so the complete text is in place before the swap.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << QJsonDocument(script).toJson().toStdString();
    }
    // Replaces the old script in one step, also on Windows, where rename() will not.
    std::error_code ignored;
    std::filesystem::rename(temp, path, ignored);
}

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

DatabaseKey TestDatabaseKey(const std::string& name)
{
    // Pem appends its own ending, so "maker" reads maker.pub.pem.
    return DatabaseKey(TestCertificates::Get().Pem(name + ".pub"));
}

QJsonObject SignedBy(const std::string& name)
{
    // The rule carries the path of the private key, not its contents.
    return QJsonObject{{QStringLiteral("key"), QString::fromStdString(TestCertificates::Get().Path(name + ".key"))}};
}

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
