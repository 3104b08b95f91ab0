// The update link carries the version token: only https links reach the desktop,
// and a refusal is logged with the scheme alone.

#include "UiTestSupport.h"
#include "WindowTestSupport.h"
#include "logging/Logging.h"
#include "tests/support/LogCapture.h"
#include "ui/UpdateLink.h"

#include <QDesktopServices>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every scheme used in the cases gets the catcher as its handler, the refused ones too. A link
// opened by mistake then shows up in catcher.urls and fails the count, rather than starting a
// browser or another program.
const char* const kSchemes[] = {"https", "http", "file", "javascript", "ftp", "halvex"};

TEST(UpdateLink, OnlyHttpsLinksAreOpenedAndRefusalsLogNoToken)
{
    const std::string token = "HV|100000000000002|";
    const struct {
        const char* link;
        HVX::Ui::UpdateLinkVerdict verdict;
        const char* loggedScheme;  // null: nothing logged
    } cases[] = {
        {"https://www.halvex.example/get?b=1&access_token=", HVX::Ui::UpdateLinkVerdict::Open, nullptr},
        {"HTTPS://www.halvex.example/get?access_token=", HVX::Ui::UpdateLinkVerdict::Open, nullptr},
        {"http://www.halvex.example/get?b=1&access_token=", HVX::Ui::UpdateLinkVerdict::RefusedPlainHttp, "http"},
        {"HTTP://www.halvex.example/get?access_token=", HVX::Ui::UpdateLinkVerdict::RefusedPlainHttp, "http"},
        {"file:///etc/passwd?access_token=", HVX::Ui::UpdateLinkVerdict::RefusedScheme, "file"},
        {"javascript:alert(1)//&access_token=", HVX::Ui::UpdateLinkVerdict::RefusedScheme, "javascript"},
        {"ftp://www.halvex.example/tool.exe?access_token=", HVX::Ui::UpdateLinkVerdict::RefusedScheme, "ftp"},
        {"halvex://update?access_token=", HVX::Ui::UpdateLinkVerdict::RefusedScheme, "halvex"},
        {"https//www.halvex.example/get?access_token=", HVX::Ui::UpdateLinkVerdict::RefusedScheme, ""},
        {"&access_token=", HVX::Ui::UpdateLinkVerdict::RefusedScheme, ""},
    };

    EnsureUiApplication();
    UrlCatcher catcher;
    for (const char* scheme : kSchemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "Open");
    const auto log = HVX::Testing::LogCapture::Install("CompatWindow");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // The token goes at the end of each link, so the first one ends in
        // access_token=HV|100000000000002| and a log line that quoted the whole link would contain
        // it.
        const QString link = QString::fromUtf8(c.link) + QString::fromStdString(token);
        EXPECT_EQ(HVX::Ui::JudgeUpdateLink(QUrl(link, QUrl::TolerantMode)), c.verdict);

        catcher.urls.clear();
        const bool opened = HVX::Ui::OpenUpdateLink(link);
        const bool expectOpen = c.verdict == HVX::Ui::UpdateLinkVerdict::Open;
        EXPECT_EQ(opened, expectOpen);
        // An assert, because first() below must not be called on an empty list.
        ASSERT_EQ(catcher.urls.size(), expectOpen ? 1 : 0);
        if (expectOpen) {
            EXPECT_EQ(catcher.urls.first(), QUrl(link, QUrl::TolerantMode));
        }

        // The lines are taken and cleared before the continue below, so a line from one case
        // cannot be counted in the next.
        const std::vector<std::string> lines = log->Lines();
        log->Clear();
        if (!c.loggedScheme) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("scheme \"" + std::string(c.loggedScheme) + "\""), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find(token), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("halvex.example"), std::string::npos) << lines[0];
    }

    // The log plugin and the URL handlers are registered for the whole process, so they are taken
    // out again before later tests run.
    hvxlog::OutputWorker::Instance()->RemovePlugin(log->GetName());
    for (const char* scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

}  // namespace
