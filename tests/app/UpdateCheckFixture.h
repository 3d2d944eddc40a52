#pragma once

#include "LocalWebServer.h"
#include "MainWindowTestSupport.h"

#include "app/base/AppDefaults.h"
#include "app/panes/SummaryPane.h"
#include "core/util/UserDefaults.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <vector>

namespace vorn::test {

// The summary of the test: the notices it was given.
class RecordingSummaryPane : public app::SummaryPane {
public:
    struct Notice {
        int severity;
        QString title;
        QString text;
    };
    explicit RecordingSummaryPane(std::vector<Notice>& notices) : notices_(notices) {}
    ~RecordingSummaryPane() override { delete label_.data(); }
    QWidget* widget() override { return label_; }
    void populateItems() override {}
    void addItem(int severity, const QString& title, const QString& text) override {
        notices_.push_back({severity, title, text});
    }
    void removeUpdateHelperWarning() override {}

private:
    std::vector<Notice>& notices_;
    QPointer<QLabel> label_ = new QLabel(QStringLiteral("summary of the test"));
};

// The application launched against a feed that a local web server serves.
class UpdateCheckFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        qputenv("no_proxy", "127.0.0.1");
        server = std::make_unique<LocalWebServer>(dir.makeFolder(QStringLiteral("web")));
        ASSERT_TRUE(server->isServing());
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        server.reset();
    }
    void serve(const QByteArray& feedText) {
        dir.writeFile(QStringLiteral("web/appcast.xml"), feedText);
        UserDefaults::standard().setValue(app::defaultsKey::kFeedURL,
                                          server->address(QStringLiteral("appcast.xml")));
    }
    void launchWithSummary() {
        app::ApplicationParts parts;
        parts.panes.summary = [this](app::AppShell&) {
            return std::make_unique<RecordingSummaryPane>(notices);
        };
        launchWindow(std::move(parts));
    }
    // Until the checks under way have their answers.
    void waitForChecks() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !delegate->updateCheckUnderWay(); }, 20000));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<LocalWebServer> server;
    std::vector<RecordingSummaryPane::Notice> notices;
};

} // namespace vorn::test
