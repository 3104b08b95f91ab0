#pragma once
// Opening the version check's download link, which carries the version token.

#include <QString>
#include <QUrl>

namespace HVX::Ui {

enum class UpdateLinkVerdict {
    Open,
    RefusedPlainHttp,  // would send the token in clear text
    RefusedScheme,     // not a web page at all
};

UpdateLinkVerdict JudgeUpdateLink(const QUrl& link);

// Hands the link to the desktop when JudgeUpdateLink allows it; a refusal is
// logged with the scheme only, never the link or its token. True when handed over.
bool OpenUpdateLink(const QString& link);

}  // namespace HVX::Ui
