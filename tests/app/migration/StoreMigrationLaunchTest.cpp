/*
 * Starts the whole application on a store written with the Scripts_v3 model and follows the
 * upgrade from the alerts to the converted objects. The store has to be made, and the answers to
 * the alerts given, before launch is called. The first test puts its own function in
 * ApplicationParts::migrationChain, so it can time the event loop and take a picture of the
 * progress dialog while the chain works on another thread. The second adds a script whose rule
 * loops and reads the alert that names it. Both then look at the objects through the running
 * application's own context.
 */
#include "app/AppTestSupport.h"

#include "app/migration/UpdateScripts.h"
#include "core/auth/Obfuscation.h"
#include "core/model/EarlierScriptsModels.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ModelRegistry.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "support/LoopingCriteria.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>

using namespace vorn;
using namespace vorn::test;
using store::ManagedObject;

namespace {

// Already scrambled, as the store holds it. The test expects these same bytes in passwordData, so
// the conversion may move them but not scramble them again.
const QByteArray kServerPassword = auth::obfuscateString(QStringLiteral("S3cr\u00e9t"));

// Passes the chain's stages on to the dialog, and at the first one, once the dialog shows it,
// keeps a picture of the dialog and its label.
class ScreenshotAtFirstStage : public app::MigrationProgress {
public:
    explicit ScreenshotAtFirstStage(app::MigrationProgress& dialog) : dialog_(dialog) {}
    // The chain calls this on its own thread. The dialog hears of the stage first, so that its
    // label is set by the time the picture is taken.
    void stageBegan(int stage, int stageCount, const QString& title) override {
        dialog_.stageBegan(stage, stageCount, title);
        if (stage != 1) return;
        // Widgets may be touched only on the main thread, so the search and the grab are run there
        // through qApp. The blocking connection holds the chain until they are done, which keeps
        // the first stage on screen and lets label and saved be written without a lock. Called on
        // the main thread itself, it would deadlock.
        QMetaObject::invokeMethod(
            qApp,
            [this] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* dialog = qobject_cast<QProgressDialog*>(widget);
                    if (!dialog || !dialog->isVisible()) continue;
                    label = dialog->labelText();
                    const QString folder =
                        qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
                    // Saving a picture doesn't create folders, so the path is made first.
                    QDir().mkpath(folder);
                    saved = dialog->grab().save(folder + QStringLiteral("/migration-progress.png"));
                }
            },
            Qt::BlockingQueuedConnection);
    }
    QString label;
    bool saved = false;

private:
    app::MigrationProgress& dialog_;
};

struct StoreMigrationLaunch : AppFixture {
    // The user's store as a version-3 program left it.
    void makeVersion3Store(int runRecords) {
        // This runs before the application is launched, so the models that the lookup below needs
        // are registered here.
        model::registerModels();
        model::registerEarlierScriptsModels();
        QDir().mkpath(QFileInfo(storePath()).path());
        auto model = store::ModelRegistry::model(QStringLiteral("Scripts_v3"));
        ASSERT_TRUE(model.ok());
        auto store =
            store::ObjectStore::open(storePath(), *model, store::OpenMode::ReadWriteCreate);
        ASSERT_TRUE(store.ok()) << store.error().toString().toStdString();
        auto made = store::ObjectContext::create(*store);
        ASSERT_TRUE(made.ok());
        store::ObjectContext& context = **made;
        ManagedObject* script = context.insert(QStringLiteral("RunScript"));
        script->setValue(u"name", QStringLiteral("Photos"));
        ManagedObject* settings = context.insert(QStringLiteral("Settings"));
        settings->setValue(u"replaceNewer", true);
        settings->setValue(u"encryptionPW", QStringLiteral("geheim"));
        script->setToOne(u"settings", settings);
        ManagedObject* server = context.insert(QStringLiteral("NetworkVolumeRoot"));
        server->setValue(u"password", kServerPassword);
        ManagedObject* path = context.insert(QStringLiteral("PathRoot"));
        path->setValue(u"path", QStringLiteral("/Photos"));
        server->addToMany(u"containedRoots", path);
        script->addToMany(u"roots", server);
        script->setToOne(u"masterRoot", server);
        // With 20000 records the conversion has enough work to show whether the event loop still
        // turns; the other test needs none and passes 0.
        for (int i = 0; i < runRecords; ++i) {
            ManagedObject* run = context.insert(QStringLiteral("RunLog"));
            run->setValue(u"uuid", QStringLiteral("RUN-%1").arg(i));
            script->addToMany(u"runLogs", run);
        }
        ASSERT_TRUE(context.save().ok());
    }

    QList<ManagedObject*> all(const char* entity) {
        auto found = delegate->managedObjectContext()->fetch(QString::fromLatin1(entity));
        EXPECT_TRUE(found.ok());
        return found.ok() ? *found : QList<ManagedObject*>();
    }
};

} // namespace

TEST_F(StoreMigrationLaunch, AVersion3StoreIsConvertedAtLaunchWhileTheWindowKeepsAnswering) {
    const int runRecords = 20000;
    ASSERT_NO_FATAL_FAILURE(makeVersion3Store(runRecords));
    alerts.answer({QStringLiteral("Upgrade")});

    // A zero-delay timer on the main thread, timed while the chain converts on its own.
    std::atomic<bool> converting = false;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = -1;
    qint64 longestWait = 0;
    int ticks = 0;
    QTimer ticker;
    // An interval of 0 fires whenever the event loop has dealt with its waiting events, so the gap
    // between two ticks is the time the loop was held up.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Time outside the chain doesn't count. Clearing lastTick means the first tick of the
        // conversion only sets the mark: ticks at 100, 103 and 140 ms give waits of 3 and 37, so
        // longestWait is 37.
        if (!converting) {
            lastTick = -1;
            return;
        }
        const qint64 now = clock.elapsed();
        if (lastTick >= 0) longestWait = std::max(longestWait, now - lastTick);
        lastTick = now;
        ++ticks;
    });
    ticker.start();

    std::unique_ptr<ScreenshotAtFirstStage> watched;
    app::ApplicationParts parts;
    // Runs on the chain's thread, hence the atomic flag, which is up only while runChain works. It
    // uses locals of the test by reference, so the chain has to end before the test does.
    parts.migrationChain = [&](const QString& path, const QString& version,
                               app::MigrationProgress& progress) {
        watched = std::make_unique<ScreenshotAtFirstStage>(progress);
        converting = true;
        const Status done = app::UpdateScripts::runChain(path, version, *watched);
        converting = false;
        return done;
    };
    ASSERT_TRUE(launch(std::move(parts)));
    ticker.stop();

    ASSERT_NE(watched, nullptr);
    EXPECT_TRUE(watched->saved);
    EXPECT_TRUE(watched->label.contains(QStringLiteral("Scripts_v3")) &&
                watched->label.contains(QStringLiteral("Scripts_v4")))
        << watched->label.toStdString();
    // Without a tick longestWait would still be 0 and the next check would pass although the loop
    // had never turned.
    EXPECT_GT(ticks, 0);
    EXPECT_LT(longestWait, 500) << "the event loop stood still while the store was converted";

    auto metadata = store::ObjectStore::readMetadata(storePath());
    ASSERT_TRUE(metadata.ok());
    EXPECT_EQ(metadata->value(store::kStoreVersionKey), QStringLiteral("Scripts_v7"));
    EXPECT_TRUE(QFileInfo::exists(storePath() + QStringLiteral("-Scripts_v3")));
    EXPECT_EQ(all("RunLog").size(), runRecords);
    const QList<ManagedObject*> settings = all("Settings");
    ASSERT_EQ(settings.size(), 1);
    EXPECT_EQ(settings[0]->value(u"sgDestNewer").toUInt(), 101u);
    EXPECT_EQ(auth::deobfuscateString(settings[0]->value(u"encryptionPWData").toByteArray()),
              QStringLiteral("geheim"));
    const QList<ManagedObject*> servers = all("NetworkVolumeRoot");
    ASSERT_EQ(servers.size(), 1);
    EXPECT_EQ(servers[0]->value(u"passwordData").toByteArray(), kServerPassword);
}

TEST_F(StoreMigrationLaunch, AnOldScriptThatContainsItselfIsLeftOutWithAnAlertThatNamesIt) {
    // This leaves a sound script, Photos, in the store; the block below opens the file again and
    // adds the damaged one.
    ASSERT_NO_FATAL_FAILURE(makeVersion3Store(0));
    {
        auto model = store::ModelRegistry::model(QStringLiteral("Scripts_v3"));
        ASSERT_TRUE(model.ok());
        auto store = store::ObjectStore::open(storePath(), *model, store::OpenMode::ReadWrite);
        ASSERT_TRUE(store.ok());
        auto made = store::ObjectContext::create(*store);
        ASSERT_TRUE(made.ok());
        store::ObjectContext& context = **made;
        ManagedObject* script = context.insert(QStringLiteral("RunScript"));
        script->setValue(u"name", QStringLiteral("Tangled"));
        ManagedObject* settings = context.insert(QStringLiteral("Settings"));
        script->setToOne(u"settings", settings);
        addRuleWithLoopingCriteria(context, settings, QStringLiteral("Skip"));
        ASSERT_TRUE(context.save().ok());
    }
    // The answers follow the order of the alerts: first the offer to upgrade, then the notice
    // about the script left out.
    alerts.answer({QStringLiteral("Upgrade"), QStringLiteral("OK")});
    app::ApplicationParts parts;
    parts.migrationChain = &app::UpdateScripts::runChain;
    ASSERT_TRUE(launch(std::move(parts)));

    ASSERT_EQ(alerts.titles(), QStringList({QStringLiteral("Script format changed"),
                                            QStringLiteral("A damaged script was left out")}));
    const QString text = alerts.shown.at(1).text;
    EXPECT_TRUE(text.contains(QStringLiteral(
        "The script \"Tangled\" is damaged: a criterion of its rule \"Skip\" contains itself")))
        << text.toStdString();
    // The alert must also tell where the script can still be found: in the kept store.
    EXPECT_TRUE(text.contains(storePath() + QStringLiteral("-Scripts_v3"))) << text.toStdString();
    const QList<ManagedObject*> scripts = all("Script");
    ASSERT_EQ(scripts.size(), 1);
    EXPECT_EQ(scripts.first()->value(u"name").toString(), QStringLiteral("Photos"));
}
