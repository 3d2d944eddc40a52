#include "UpdateCheckFixture.h"

#include "app/base/AppDefaults.h"
#include "app/prefs/PrefsController.h"
#include "app/updates/UpdateFeed.h"
#include "core/store/ManagedObject.h"
#include "core/util/UserDefaults.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

QByteArray feed(const QByteArray& items) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:vorn=\"https://vorn.example/feed\"><channel>"
           "<title>Vorn</title>" +
           items + "</channel></rss>\n";
}

QByteArray item(const QByteArray& version, const QByteArray& shortVersion = {},
                const QByteArray& link = {}) {
    QByteArray text =
        "<item><title>Vorn " + version + "</title><vorn:version>" + version + "</vorn:version>";
    if (!shortVersion.isEmpty())
        text += "<vorn:shortVersionString>" + shortVersion + "</vorn:shortVersionString>";
    if (!link.isEmpty()) text += "<link>" + link + "</link>";
    return text + "</item>";
}

} // namespace

TEST(UpdateCheckFeed, TheNewestUsableItemIsTheFeedsVersion) {
    struct Case {
        const char* what;
        QByteArray feed;
        QString version;
        QString displayVersion;
        QString link;
    };
    const Case cases[] = {
        {"items in any order", feed(item("6.5.6") + item("6.10", "6.10 (2026)") + item("6.9")),
         "6.10", "6.10 (2026)", ""},
        {"no short version: the version is shown", feed(item("7.0")), "7.0", "7.0", ""},
        {"a web link is kept", feed(item("7.0", "7", "https://vorn.example/7")), "7.0", "7",
         "https://vorn.example/7"},
        {"a link to anything but a web page is dropped",
         feed(item("7.0", "7", "file:///etc/passwd")), "7.0", "7", ""},
        {"a version that is markup or too long is passed over",
         feed(item("9.0&lt;img src=x&gt;") + item(QByteArray(60, '9')) + item("6.6")), "6.6", "6.6",
         ""},
        {"a short version that is markup shows the version",
         feed(item("6.7", "&lt;b&gt;6.7&lt;/b&gt;")), "6.7", "6.7", ""},
    };
    for (const Case& c : cases) {
        const Result<app::FeedVersion> found = app::newestFeedVersion(c.feed);
        ASSERT_TRUE(found.ok()) << c.what << ": " << found.error().toString().toStdString();
        EXPECT_EQ(found->version, c.version) << c.what;
        EXPECT_EQ(found->displayVersion, c.displayVersion) << c.what;
        EXPECT_EQ(found->infoLink.toString(), c.link) << c.what;
    }
}

TEST(UpdateCheckFeed, AFeedThatIsNotXmlOrNamesNoVersionFails) {
    struct Case {
        const char* what;
        QByteArray feed;
        int code;
    };
    const Case cases[] = {
        {"an HTML page", "<html><body><p>Moved<br></body></html>", app::kFeedMalformed},
        {"cut short inside an item", feed(item("7.0")).left(120), app::kFeedMalformed},
        {"empty", "", app::kFeedMalformed},
        {"no items", feed(""), app::kFeedHasNoVersion},
        {"an item without a version", feed("<item><title>Vorn</title></item>"),
         app::kFeedHasNoVersion},
    };
    for (const Case& c : cases) {
        const Result<app::FeedVersion> found = app::newestFeedVersion(c.feed);
        ASSERT_FALSE(found.ok()) << c.what;
        EXPECT_EQ(found.error().code(), c.code) << c.what;
        EXPECT_FALSE(found.error().errorLoc().isEmpty()) << c.what;
    }
}

TEST(UpdateCheckFeed, VersionsCompareByTheirNumbersThenByTheirSuffix) {
    struct Case {
        const char* left;
        const char* right;
        int sign;
    };
    const Case cases[] = {
        {"6.10", "6.9", 1},   {"6.5.6", "6.5.6", 0},  {"6.1", "6.1.0", 0}, {"7", "6.99.9", 1},
        {"6.1b2", "6.1", -1}, {"6.1b2", "6.1b3", -1}, {"6.1", "6.0.9", 1},
    };
    for (const Case& c : cases) {
        const int order =
            app::compareVersions(QString::fromLatin1(c.left), QString::fromLatin1(c.right));
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.left << " against " << c.right;
        const int back =
            app::compareVersions(QString::fromLatin1(c.right), QString::fromLatin1(c.left));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.right << " against " << c.left;
    }
}

TEST(UpdateCheckFeed, OnlyAnAddressThatCanBeFetchedIsAFeed) {
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
    app::registerDefaultUserSettings(defaults);
    EXPECT_EQ(app::updateFeedAddress(defaults), std::nullopt) << "none is set out of the box";
    struct Case {
        const char* value;
        bool fetched;
    };
    const Case cases[] = {
        {"", false},
        {"   ", false},
        {"not an address", false},
        {"ftp://127.0.0.1/appcast.xml", false},
        {"file:///tmp/appcast.xml", false},
        {"https://updates.corp.example/appcast.xml", false},
        {"http://feed.invalid/appcast.xml", false},
        {"http://127.0.0.1:8000/appcast.xml", true},
        {" https://updates.example.org/appcast.xml ", true},
    };
    for (const Case& c : cases) {
        defaults.setValue(app::defaultsKey::kFeedURL, QString::fromLatin1(c.value));
        EXPECT_EQ(app::updateFeedAddress(defaults).has_value(), c.fetched) << '"' << c.value << '"';
    }
}

using UpdateCheckInTheApplication = UpdateCheckFixture;

TEST_F(UpdateCheckInTheApplication, ANewerVersionAtLaunchBecomesANoticeWithItsVersionAndLink) {
    serve(feed(item("6.4") + item("99.1", "99.1 Autumn", "https://vorn.example/99")));
    launchWithSummary();
    ASSERT_TRUE(delegate->updateCheckUnderWay()) << "the check doesn't hold the launch up";
    waitForChecks();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].severity, 1);
    EXPECT_EQ(notices[0].title, QStringLiteral("A new version of Vorn is available"));
    EXPECT_TRUE(notices[0].text.startsWith(QStringLiteral(
        "Version 99.1 Autumn is the newest release of Vorn. <a href=\"vornpro://updater\"")))
        << notices[0].text.toStdString();
    EXPECT_TRUE(notices[0].text.endsWith(QStringLiteral(">More info</a>")));
    EXPECT_TRUE(delegate->triedVersionCheck());
    EXPECT_EQ(server->requests(), QStringList{QStringLiteral("GET /appcast.xml HTTP/1.1")})
        << "no profile unless the preferences allow it";
    EXPECT_TRUE(alerts.shown.empty()) << "a quiet check asks nothing";
}

TEST_F(UpdateCheckInTheApplication, TheSameOrAnOlderVersionAddsNothing) {
    for (const QByteArray& version :
         {QByteArray("6.5.6"), QByteArray("6.5.1"), QByteArray("5.9")}) {
        notices.clear();
        serve(feed(item(version)));
        launchWithSummary();
        waitForChecks();
        EXPECT_TRUE(notices.empty()) << version.constData();
        EXPECT_FALSE(delegate->triedVersionCheck());
        quitDelegate();
    }
    EXPECT_EQ(server->requests().size(), 3);
}

TEST_F(UpdateCheckInTheApplication, AnUnreadableFeedOrAClosedConnectionIsLoggedAndNothingElse) {
    HangUpServer closing;
    ASSERT_NE(closing.port(), 0);
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* reason;
    };
    const Case cases[] = {
        {"a malformed feed", [&] { serve("<rss><channel><item><vorn:version>99"); },
         "not well-formed"},
        {"a missing feed",
         [&] {
             UserDefaults::standard().setValue(app::defaultsKey::kFeedURL,
                                               server->address(QStringLiteral("gone.xml")));
         },
         "404"},
        {"a server that closes the connection",
         [&] {
             UserDefaults::standard().setValue(
                 app::defaultsKey::kFeedURL,
                 QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(closing.port()));
         },
         // Reset or empty, as the timing has it: a failed fetch either way.
         "org.vorn 5611"},
    };
    for (const Case& c : cases) {
        c.set();
        LogCapture log;
        launchWithSummary();
        waitForChecks();
        EXPECT_TRUE(log.text().contains(QStringLiteral("Couldn't get new version information!")))
            << c.what << ": " << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(QString::fromLatin1(c.reason)))
            << c.what << ": " << log.text().toStdString();
        EXPECT_TRUE(notices.empty()) << c.what;
        EXPECT_TRUE(alerts.shown.empty()) << c.what;
        quitDelegate();
    }
    EXPECT_EQ(closing.closedConnections(), 1);
}

TEST_F(UpdateCheckInTheApplication, NothingIsFetchedWithoutAFeedAddressOrWhenChecksAreOff) {
    serve(feed(item("99.0")));
    UserDefaults::standard().removeValue(app::defaultsKey::kFeedURL);
    {
        LogCapture log;
        launchWithSummary();
        EXPECT_FALSE(delegate->updateCheckUnderWay()) << "none is set out of the box";
        EXPECT_TRUE(log.text().contains(QStringLiteral("No update address is set")))
            << log.text().toStdString();
    }
    quitDelegate();

    UserDefaults::standard().setValue(app::defaultsKey::kFeedURL, QString());
    launchWithSummary();
    EXPECT_FALSE(delegate->updateCheckUnderWay());
    // Asked for, the check says why it can't look.
    delegate->checkForUpdatesNow();
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("Update Error!")});
    quitDelegate();

    serve(feed(item("99.0")));
    launchWithSummary();
    waitForChecks();
    delegate->userPreferences()->setValue(u"checkForUpdates", false);
    notices.clear();
    delegate->startupUpdateCheck();
    EXPECT_FALSE(delegate->updateCheckUnderWay());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(server->requests().size(), 1) << "only the launch with a feed and checks on";
}

TEST_F(UpdateCheckInTheApplication, TheUsersCheckAnswersInADialogAndItsLinkOpensTheReleasePage) {
    tools.record(dir, QStringLiteral("xdg-open"));
    launchWithSummary();
    struct Case {
        QByteArray feed;
        QString title;
        QString button;
    };
    const Case cases[] = {
        {feed(item("99.2", "99.2", "https://vorn.example/99.2")),
         QStringLiteral("A new version of Vorn is available!"), QStringLiteral("More Info")},
        {feed(item("6.5.6")), QStringLiteral("You're up to date!"), QStringLiteral("OK")},
        {"<rss><channel", QStringLiteral("Update Error!"), QStringLiteral("OK")},
    };
    for (const Case& c : cases) {
        serve(c.feed);
        alerts.shown.clear();
        alerts.answer({c.button});
        delegate->checkForUpdatesNow();
        EXPECT_TRUE(alerts.shown.empty()) << "the answer comes later";
        waitForChecks();
        ASSERT_EQ(alerts.titles(), QStringList{c.title});
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !tools.recordedCalls(dir, QStringLiteral("xdg-open")).isEmpty(); }, 10000));
    EXPECT_EQ(tools.recordedCalls(dir, QStringLiteral("xdg-open")),
              QList<QStringList>{{QStringLiteral("https://vorn.example/99.2")}});

    // The notice's link is the same check.
    serve(feed(item("6.0")));
    alerts.shown.clear();
    delegate->handleInternalURL(QUrl(QStringLiteral("vornpro://updater")));
    waitForChecks();
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("You're up to date!")});
}

TEST_F(UpdateCheckInTheApplication, TheUpdatesPaneSetsTheAddressAndChecksThere) {
    UserDefaults::standard().removeValue(app::defaultsKey::kFeedURL);
    launchWithSummary();
    app::PrefsController& prefs = delegate->prefs();
    prefs.showUpdatesPrefsAction();
    QWidget& pane = *prefs.paneWidget(app::PrefsController::Pane::Updates);
    auto* address = pane.findChild<QLineEdit*>(QStringLiteral("feedAddress"));
    auto* state = pane.findChild<QLabel*>(QStringLiteral("feedAddressState"));
    auto* checkNow = pane.findChild<QPushButton*>(QStringLiteral("checkNow"));
    ASSERT_TRUE(address && state && checkNow);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs.prefsWindow()));
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));

    // Out of the box: the pane says so and offers no check.
    EXPECT_TRUE(address->text().isEmpty());
    EXPECT_TRUE(state->text().startsWith(QStringLiteral("No update address is set")))
        << state->text().toStdString();
    EXPECT_FALSE(checkNow->isEnabled());
    EXPECT_TRUE(
        prefs.prefsWindow()->grab().save(folder + QStringLiteral("/prefs-updates-no-address.png")));

    // Typed: an address that can't be fetched is said to be so and isn't checked either.
    const auto type = [&](const QString& text) {
        address->setFocus();
        address->selectAll();
        QTest::keyClick(address, Qt::Key_Backspace);
        QTest::keyClicks(address, text);
        QTest::keyClick(address, Qt::Key_Return);
    };
    type(QStringLiteral("ftp://127.0.0.1/appcast.xml"));
    EXPECT_TRUE(state->text().startsWith(QStringLiteral("Vorn can't check at this address")));
    EXPECT_FALSE(checkNow->isEnabled());

    // The local server's feed: kept in the defaults, and Check Now asks it.
    dir.writeFile(QStringLiteral("web/appcast.xml"),
                  feed(item("99.3", "99.3", "https://vorn.example/99.3")));
    const QString served = server->address(QStringLiteral("appcast.xml"));
    type(served);
    EXPECT_EQ(UserDefaults::standard().stringValue(app::defaultsKey::kFeedURL), served);
    EXPECT_EQ(state->text(), QStringLiteral("Vorn looks for new versions at this address."));
    ASSERT_TRUE(checkNow->isEnabled());
    EXPECT_TRUE(
        prefs.prefsWindow()->grab().save(folder + QStringLiteral("/prefs-updates-address.png")));
    alerts.answer({QStringLiteral("Later")});
    QTest::mouseClick(checkNow, Qt::LeftButton);
    waitForChecks();
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("A new version of Vorn is available!")});
    EXPECT_EQ(server->requests(), QStringList{QStringLiteral("GET /appcast.xml HTTP/1.1")});

    // Emptied, the address is gone from the defaults again, and shown so when the pane comes back.
    type(QString());
    EXPECT_FALSE(UserDefaults::standard().hasExplicitValue(app::defaultsKey::kFeedURL));
    EXPECT_FALSE(checkNow->isEnabled());
    prefs.prefsWindow()->close();
    prefs.showUpdatesPrefsAction();
    EXPECT_TRUE(address->text().isEmpty());
}
