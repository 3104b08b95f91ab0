#pragma once
// One blocking HTTPS request of the version check or the telemetry post: its
// handle, header list and answer body live and die with the object.

#include "net/HttpsTransport.h"

#include <string>

namespace HVX {

class BlockingRequest {
public:
    enum class Answer { Keep, Discard };

    // Redirects are never followed and the bounded limits of HttpsTransport.h apply.
    BlockingRequest(const std::string& url, Answer answer);
    BlockingRequest(const BlockingRequest&) = delete;
    BlockingRequest& operator=(const BlockingRequest&) = delete;

    // Header lines go out in the order they were added.
    void AddHeader(const char* line);
    // Makes the request a POST of these bytes, which must outlive Perform.
    void SetPostBody(const char* data, std::size_t size);

    // Runs the transfer; true when it completed and the answer's status was 200.
    // Nothing is sent when any setting was refused.
    bool PerformExpecting200();

    // The answer's bytes, collected whole so a UTF-8 sequence split across two
    // chunks is decoded intact; empty with Answer::Discard.
    const std::string& Body() const { return body_; }

private:
    static size_t Collect(char* data, size_t size, size_t count, void* userData);

    CurlEasy easy_;
    CurlSlist headers_;
    std::string body_;
    bool ready_ = false;
};

}  // namespace HVX
