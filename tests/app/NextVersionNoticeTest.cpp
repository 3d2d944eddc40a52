/*
 * Checks the notice that suggests an edition of the next version from the scripts in a store. The
 * main fixture opens a store in a temporary folder and keeps one context over it; tests insert
 * objects there and save, and the edition is then worked out from the store through another
 * context or by the window controller, so unsaved changes don't count. The window tests follow the
 * controller from the stored defaults to its window, its late answer, its button and its check
 * box. The last two launch the whole application and check when the notice appears and that the
 * main window stays usable under it.
 */
#include "MainWindowTestSupport.h"

#include "app/base/AppDefaults.h"
#include "app/updates/SuggestedEdition.h"
#include "app/updates/Vorn7PitchWindowController.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/store/OrderedMembers.h"
#include "core/util/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolBar>

using namespace vorn;
using namespace vorn::test;

namespace {

// A store of the test's own; the notice analyses it through contexts of its own.
class NextVersionNotice : public ::testing::Test {
protected:
    // The context is made over the store, so the store has to open first. A failed ASSERT in SetUp
    // makes gtest skip the test's body, which is why the bodies use the context without checking
    // it.
    void SetUp() override {
        auto opened = store::ObjectStore::open(dir.filePath(QStringLiteral("Scripts.vorndata")),
                                               model::scriptsModelWithClasses(),
                                               store::OpenMode::ReadWriteCreate);
        ASSERT_TRUE(opened.ok());
        store = *opened;
        auto made = store::ObjectContext::create(store);
        ASSERT_TRUE(made.ok());
        context = std::move(*made);
    }

public:
    // Public because the change lambdas below call it through a NextVersionNotice&: the test's
    // derived class may not reach a protected member through a reference to its base.
    store::ManagedObject* insert(const char* entity) {
        return context->insert(QString::fromLatin1(entity));
    }
    // One backup script over two roots with the standard settings and a rule that excludes by
    // path under a top-level group.
    store::ManagedObject* standardScript() {
        store::ManagedObject* script = insert("RunScript");
        script->setToOne(u"settings", insert("Settings"));
        for (int i = 0; i < 2; ++i)
            store::ordered::append(script, u"roots", insert("PathRoot"));
        // The master is the first of the two roots just appended, not an object of its own, so the
        // root count stays at two.
        script->setToOne(u"masterRoot", script->toMany(u"roots").constFirst());
        store::ManagedObject* rule = insert("Rule");
        // 1 is the action that excludes; cases below put 3 (copies) and 0 (does nothing) in its
        // place.
        rule->setValue(u"action", 1);
        store::ManagedObject* group = insert("ANDRuleCriterion");
        group->addToMany(u"criteria", insert("PathRuleCriterion"));
        rule->setToOne(u"decisionTree", group);
        script->toOne(u"settings")->addToMany(u"rules", rule);
        return script;
    }
    // Makes a new context on each call, so the answer comes from what was saved and not from the
    // objects the main context holds. A save therefore has to come before it. An analysis that
    // fails also fails the test.
    QString suggestion() {
        auto other = store::ObjectContext::create(store);
        EXPECT_TRUE(other.ok());
        const Result<QString> edition = app::suggestedEdition(**other);
        EXPECT_TRUE(edition.ok());
        return edition ? edition.value() : QString();
    }

    // Members are built in this order and destroyed in reverse: the defaults file needs the
    // folder's path, and the context and the store are gone before the folder is.
    TempDir dir;
    StandardDefaultsFile defaults{dir.filePath(QStringLiteral("config/Vorn Pro.conf"))};
    std::shared_ptr<store::ObjectStore> store;
    std::unique_ptr<store::ObjectContext> context;
};

store::ManagedObject* settingsOf(store::ManagedObject* script) {
    return script->toOne(u"settings");
}
// The first of the script's rules, which is the only one standardScript() gives it. The
// relationship must not be empty.
store::ManagedObject* ruleOf(store::ManagedObject* script) {
    return settingsOf(script)->toMany(u"rules").constFirst();
}

} // namespace

// Each case is the standard script with one thing altered, so a different edition can be put down
// to that one change: two roots give the standard edition, and the same script with a third gives
// Pro.
TEST_F(NextVersionNotice, TheScriptsDecideTheEdition) {
    using Change = std::function<void(NextVersionNotice&, store::ManagedObject*)>;
    struct Case {
        const char* what;
        Change change;
        QString edition;
    };
    const Case cases[] = {
        {"the example store", [](auto&, auto*) {}, app::kStandardEdition},
        {"a third root",
         [](NextVersionNotice& t, store::ManagedObject* s) {
             store::ordered::append(s, u"roots", t.insert("PathRoot"));
         },
         app::kProEdition},
        {"extra files handled otherwise",
         [](auto&, store::ManagedObject* s) { settingsOf(s)->setValue(u"extraFilesHandling", 2); },
         app::kProEdition},
        {"a safeguard changed",
         [](auto&, store::ManagedObject* s) { settingsOf(s)->setValue(u"sgNewDifferentMods", 50); },
         app::kProEdition},
        {"an archive rule",
         [](NextVersionNotice& t, store::ManagedObject* s) {
             // A rule without action or criteria is enough here: being in archiveRules, a
             // relationship apart from the ordinary rules, is what counts.
             settingsOf(s)->addToMany(u"archiveRules", t.insert("Rule"));
         },
         app::kProEdition},
        {"a rule that copies",
         [](auto&, store::ManagedObject* s) { ruleOf(s)->setValue(u"action", 3); },
         app::kProEdition},
        {"a rule that does nothing",
         [](auto&, store::ManagedObject* s) { ruleOf(s)->setValue(u"action", 0); },
         app::kStandardEdition},
        {"a group inside the group",
         [](NextVersionNotice& t, store::ManagedObject* s) {
             // The new group goes beside the path criterion in the top-level group, so the
             // decision tree now has a group on a second level.
             ruleOf(s)->toOne(u"decisionTree")->addToMany(u"criteria", t.insert("ORRuleCriterion"));
         },
         app::kProEdition},
        {"a relative path criterion",
         [](NextVersionNotice& t, store::ManagedObject* s) {
             // A second criterion in the same group is not what raises the edition. This one by
             // relative path leaves it at standard, while the one by file name in the next case
             // makes it Pro.
             ruleOf(s)
                 ->toOne(u"decisionTree")
                 ->addToMany(u"criteria", t.insert("RelPathRuleCriterion"));
         },
         app::kStandardEdition},
        {"a name criterion",
         [](NextVersionNotice& t, store::ManagedObject* s) {
             ruleOf(s)
                 ->toOne(u"decisionTree")
                 ->addToMany(u"criteria", t.insert("FileNameRuleCriterion"));
         },
         app::kProEdition},
        {"a batch of many scripts",
         [](NextVersionNotice& t, store::ManagedObject* s) {
             // The batch holds the case's own script and two more standard ones, three in all.
             // Neither the batch nor the number of scripts changes the edition.
             store::ManagedObject* batch = t.insert("BatchScript");
             batch->setToMany(u"scripts", {s, t.standardScript(), t.standardScript()});
         },
         app::kStandardEdition},
    };
    // Nothing has been inserted yet. An empty store must still give an edition and not an error,
    // as suggestion() expects its result to be ok.
    EXPECT_EQ(suggestion(), app::kStandardEdition) << "an empty store";
    for (const Case& c : cases) {
        store::ManagedObject* script = standardScript();
        c.change(*this, script);
        // The analysis reads through another context, so without this save it would miss the
        // case's script.
        ASSERT_TRUE(context->save().ok()) << c.what;
        EXPECT_EQ(suggestion(), c.edition) << c.what;
        // The analysis covers the whole store, so it has to be emptied between cases: a script
        // with three roots left behind would still be there when the next case is judged. An
        // object may already be deleted by the time its turn comes, hence the check.
        for (store::ManagedObject* object : context->registeredObjects())
            if (!object->isDeleted()) context->deleteObject(object);
        ASSERT_TRUE(context->save().ok()) << c.what;
    }
}

TEST_F(NextVersionNotice, NoWindowAndNoAnalysisOnceTheUserSaidSo) {
    // The flag is stored as text, not as a boolean, so the test passes only if YES is read as
    // true. It is set before the controller is made.
    UserDefaults::standard().setValue(app::defaultsKey::kDontShowVorn7Notice,
                                      QStringLiteral("YES"));
    app::Vorn7PitchWindowController notice(store);
    notice.showWindowIfAppropriate();
    EXPECT_EQ(notice.window(), nullptr);
    EXPECT_FALSE(notice.analysisStarted());
    // Without an analysis the text stays at its starting value, the same one the window shows
    // while it waits for an answer.
    EXPECT_EQ(notice.suggestedVersion(), QStringLiteral("analyzing…"));
}

TEST_F(NextVersionNotice,
       TheWindowShowsAtOnceAndTheAnalysisOfTheSavedScriptsArrivesOnTheMainThread) {
    standardScript();
    ASSERT_TRUE(context->save().ok());
    // Unsaved, the main context's third root is no business of the analysis.
    store::ManagedObject* script = context->fetch(QStringLiteral("RunScript"))->constFirst();
    // The store still has the script with two roots. Counting this third one would give Pro, so
    // the standard edition expected below proves that the saved state was read.
    store::ordered::append(script, u"roots", insert("PathRoot"));

    app::Vorn7PitchWindowController notice(store);
    // Serves twice: as the record of the thread the answer came on, and, while null, as the sign
    // that the loop below has to go on.
    QThread* arrivedOn = nullptr;
    // Connected before the window is shown, so the signal can't be missed. As no receiver object
    // is given, the lambda runs directly in whichever thread emits the signal, and that is the
    // thread it records.
    QObject::connect(&notice, &app::Vorn7PitchWindowController::suggestedVersionChanged,
                     [&] { arrivedOn = QThread::currentThread(); });
    notice.showWindowIfAppropriate();
    ASSERT_NE(notice.window(), nullptr);
    EXPECT_TRUE(notice.window()->isVisible());
    EXPECT_TRUE(notice.analysisStarted());
    auto* shown = notice.window()->findChild<QLabel*>(QStringLiteral("suggestion"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("analyzing…")) << "the answer comes by the event loop";
    // The main context goes on changing while the analysis reads.
    for (int i = 0; arrivedOn == nullptr && i < 2000; ++i) {
        // Each round leaves one more unsaved root in the main context while the analysis may be
        // reading. qWait() runs the event loop, which the answer needs to get through. 2000 rounds
        // of 5 ms allow at least ten seconds before the test gives up.
        store::ordered::append(script, u"roots", insert("PathRoot"));
        context->processPendingChanges();
        QTest::qWait(5);
    }
    // Fails as well when no answer came, because the pointer is then still null.
    ASSERT_EQ(arrivedOn, QThread::currentThread());
    EXPECT_EQ(notice.suggestedVersion(), app::kStandardEdition);
    EXPECT_EQ(shown->text(), app::kStandardEdition);
    EXPECT_TRUE(context->hasChanges()) << "the analysis saved nothing of the main context";

    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    // Saving a picture doesn't create missing folders, so the folder has to be made first.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(notice.window()->grab().save(folder + QStringLiteral("/next-version-notice.png")));
}

TEST_F(NextVersionNotice, LearnMoreIsOfferedOnlyWithAPageAndOpensItAndTheCheckBoxTurnsItOff) {
    const auto learnMoreOf = [](app::Vorn7PitchWindowController& shown) {
        return shown.window()->findChild<QPushButton*>(QStringLiteral("learnMoreButton"));
    };
    // Neither an empty address nor one that isn't a web page may offer the button. The address is
    // set before each controller is made.
    for (const QString& address : {QString(), QStringLiteral("javascript:alert(1)")}) {
        UserDefaults::standard().setValue(app::defaultsKey::kNextVersionURL, address);
        app::Vorn7PitchWindowController bare(store);
        bare.showWindowIfAppropriate();
        ASSERT_NE(bare.window(), nullptr);
        // isHidden() asks about the button itself; isVisible() would also be false if only its
        // window weren't showing.
        EXPECT_TRUE(learnMoreOf(bare)->isHidden()) << address.toStdString();
    }

    ToolStandIns tools;
    tools.record(dir, QStringLiteral("xdg-open"));
    UserDefaults::standard().setValue(app::defaultsKey::kNextVersionURL,
                                      QStringLiteral("https://vorn.example/next?from=notice"));
    app::Vorn7PitchWindowController notice(store);
    notice.showWindowIfAppropriate();
    ASSERT_NE(notice.window(), nullptr);
    auto* box = notice.window()->findChild<QCheckBox*>(QStringLiteral("dontShowAgain"));
    ASSERT_NE(box, nullptr);
    // A check box reacts only within its indicator and label, and the centre of a wide one may lie
    // outside them. The click therefore goes 5 pixels from the left edge at half height.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    // The choice is stored at the click itself; the window is still open here.
    EXPECT_TRUE(UserDefaults::standard().boolValue(app::defaultsKey::kDontShowVorn7Notice));

    QPushButton* learnMore = learnMoreOf(notice);
    ASSERT_NE(learnMore, nullptr);
    EXPECT_FALSE(learnMore->isHidden());
    QTest::mouseClick(learnMore, Qt::LeftButton);
    EXPECT_FALSE(notice.window()->isVisible());
    // The opener is a process of its own, so its record turns up some time after the click.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !tools.recordedCalls(dir, QStringLiteral("xdg-open")).isEmpty(); }, 10000));
    // One call with one argument, the address unchanged with its query.
    EXPECT_EQ(tools.recordedCalls(dir, QStringLiteral("xdg-open")),
              QList<QStringList>{{QStringLiteral("https://vorn.example/next?from=notice")}});

    // A second controller over the same defaults plays the next launch. The page address is still
    // set, so it is the stored flag that keeps the window away.
    app::Vorn7PitchWindowController next(store);
    next.showWindowIfAppropriate();
    EXPECT_EQ(next.window(), nullptr) << "the next launch shows nothing";
}

using NextVersionNoticeAtLaunch = AppFixture;

// gtest wants one fixture class for all tests of a suite, so the alias gives this test, which runs
// on AppFixture, a suite name of its own.
TEST_F(NextVersionNoticeAtLaunch, TheApplicationShowsItWhenLaunchingHasFinished) {
    ASSERT_TRUE(launch());
    // Launching alone doesn't make the notice; the call on the next line does.
    EXPECT_EQ(delegate->nextVersionNotice(), nullptr);
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(delegate->nextVersionNotice(), nullptr);
    ASSERT_NE(delegate->nextVersionNotice()->window(), nullptr);
    EXPECT_TRUE(delegate->nextVersionNotice()->window()->isVisible());
    // The store's first script: two unset roots and the standard settings.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return delegate->nextVersionNotice()->suggestedVersion() == app::kStandardEdition; },
        10000));
}

using NextVersionNoticeOverTheWindow = MainWindowFixture;

TEST_F(NextVersionNoticeOverTheWindow, ItLeavesTheFirstWindowToTheUserWhileItShows) {
    launchWindow();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(delegate->nextVersionNotice(), nullptr);
    QWidget* notice = delegate->nextVersionNotice()->window();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
    // The same rule from three sides: the window's own modality, what the widget reports, and the
    // whole application, which would also show some other modal window standing in the way.
    EXPECT_EQ(notice->windowModality(), Qt::NonModal);
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A click on the main window's New makes a script while the notice stays open.
    const qsizetype before = scripts().arrangedObjects().size();
    app::StandardToolbar& toolbar = *delegate->toolbar();
    // The click goes to the button the toolbar made for the action, so it takes the user's way and
    // doesn't trigger the action directly.
    QWidget* newButton = toolbar.toolbar().widgetForAction(toolbar.item(app::toolbarItem::kNew));
    ASSERT_NE(newButton, nullptr);
    QTest::mouseClick(newButton, Qt::LeftButton);
    EXPECT_EQ(scripts().arrangedObjects().size(), before + 1);
    EXPECT_TRUE(notice->isVisible());
}
