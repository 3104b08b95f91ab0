#pragma once
// Asks the maker's API whether a newer build of the tool exists.

#include <QString>
#include <QUrl>

#include <cstdint>

namespace HVX {

class VersionChecker {
public:
    // One blocking request; true when transfer, status and answer were all valid.
    // Runs on the version thread; the window reads the results after joining it.
    bool CheckVersion(std::int32_t ownBuild);

    bool IsCheckDone() const { return checkDone_; }
    // Meaningful only when IsCheckDone().
    bool IsUpdateAvailable() const { return updateAvailable_; }
    // The answer's link with "&access_token=" and the version token appended.
    QString GetDownloadUrl() const { return downloadUrl_; }

    // The link comes from the network and carries the version token: only an
    // https page may be handed to the desktop, never plain http, file:, a custom
    // scheme or a program.
    static bool IsOpenableDownloadUrl(const QUrl& url);

private:
    QString downloadUrl_;
    bool updateAvailable_ = false;
    bool checkDone_ = false;
};

// The answer's rules apart from the transfer: a JSON object with "version" (a
// string holding a base-10 integer) and "download_url" (a string). Fills the
// outputs only when the answer is valid.
bool ParseVersionAnswer(const QByteArray& body, std::int64_t& serverBuild, QString& downloadUrl);

}  // namespace HVX
