#pragma once
// Test side of tools/mock-services: a real HTTPS server on 127.0.0.1 with a test
// CA made by the openssl command for this test run.

#include "net/NetConfig.h"

#include <QJsonObject>

#include <string>
#include <vector>

namespace HVX::Testing {

// The certificates of tools/mock-services' make-certs, generated once per process.
class TestCertificates {
public:
    static const TestCertificates& Get();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;
    // ca/otherca, server/wronghost/otherserver: "<name>.pem" and "<name>.key";
    // the signing keys maker/othermaker (Ed25519) and ca (EC): "<name>.pub.pem".
    std::string Path(const std::string& fileName) const { return directory_ + "/" + fileName; }
    std::string Pem(const std::string& name) const;
    const std::string& Directory() const { return directory_; }

private:
    TestCertificates();
    std::string directory_;
};

class MockServices {
public:
    // certName picks the server certificate: "server" (127.0.0.1, signed by the
    // test CA), "wronghost" (test CA, other name) or "otherserver" (other CA).
    // serveSwitches go to the server as they are (--tls12-only, --ciphers ...); only
    // a test that starts its servers itself can have them, so not one under Wine.
    explicit MockServices(const std::string& certName = "server", const std::vector<std::string>& serveSwitches = {});
    ~MockServices();
    MockServices(const MockServices&) = delete;
    MockServices& operator=(const MockServices&) = delete;

    // One server per certificate for the whole test program, started on first use,
    // its script and record emptied for the caller.
    static MockServices& Shared(const std::string& certName = "server");

    int Port() const { return port_; }
    std::string BaseUrl() const;
    // Replaces the behaviour script; takes effect with the next request.
    void SetScript(const QJsonObject& script) const;
    // Requests received so far, oldest first.
    std::vector<QJsonObject> Requests() const;
    void ClearRequests() const;
    std::vector<QJsonObject> Requests(const QString& endpoint) const;

private:
    std::string directory_;
    int pid_ = -1;
    int port_ = 0;
};

// A settings set pointing all three bases at the server and trusting only the test CA.
NetConfig LocalConfig(const MockServices& server);
NetConfig LocalConfig(const std::string& baseUrl);

// A maker's public key of make-certs, as a build configured with it holds it.
DatabaseKey TestDatabaseKey(const std::string& name = "maker");
// Script rule of the "signature" endpoint: sign the served database with that
// maker's private key.
QJsonObject SignedBy(const std::string& name = "maker");

// A 127.0.0.1 port nobody listens on.
int UnusedLocalPort();

// Headers of a recorded request as (name, value) pairs in arrival order.
std::vector<std::pair<QString, QString>> HeadersOf(const QJsonObject& request);

std::string ReadFile(const std::string& path);

}  // namespace HVX::Testing
