#include "PrefsFixture.h"

#include "app/base/LoginName.h"
#include "app/prefs/SecurityPrefsPane.h"
#include "core/auth/AuthFile.h"
#include "core/store/ManagedObject.h"
#include "core/util/Paths.h"
#include "support/Screenshots.h"
#include "support/Skip.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using Pane = app::PrefsController::Pane;

namespace {

class PrefsWindow : public PrefsFixture {
protected:
    store::ManagedObject& preferences() { return *delegate->userPreferences(); }
    QLineEdit& field(const char* name) { return paneChild<QLineEdit>(Pane::General, name); }
    QCheckBox& box(Pane pane, const char* name) { return paneChild<QCheckBox>(pane, name); }

    // Puts the text in place of the field's, as typing or pasting it would, and ends the
    // editing with Return.
    static void enter(QLineEdit& edit, const QString& text) {
        // Backspace clears the selected text, which is all the empty entry needs. insert() puts
        // the text in at once, so it can hold characters that no key stands for, such as the
        // typeset minus.
        edit.setFocus();
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Backspace);
        edit.insert(text);
        QTest::keyClick(&edit, Qt::Key_Return);
    }
};

// Clicks a box of the Security pane and waits until the pane has read the auth file again.
void clickAndAwaitAuthFile(app::PrefsController& prefs, QCheckBox& box) {
    auto* pane = static_cast<app::SecurityPrefsPane*>(prefs.paneWidget(Pane::Security));
    // The spy is set up before the click, so a change that finishes quickly isn't missed.
    QSignalSpy finished(pane, &app::SecurityPrefsPane::changeFinished);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_FALSE(box.isEnabled()) << "the box waits for the prompt";
    // Long enough for a real engine run. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(box.isEnabled());
}

} // namespace

TEST_F(PrefsWindow, TheToolbarShowsEachPaneAndTheWindowComesUpOnGeneral) {
    delegate->showPrefsWindow();
    QMainWindow& window = *prefs().prefsWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(prefs().currentPane(), Pane::General);
    // General comes last because it is the pane already showing: by then the loop has moved to
    // Updates, so triggering its action has to bring about a real change.
    const struct {
        Pane pane;
        QString identifier;
        QString label;
    } items[] = {
        {Pane::Helper, QStringLiteral("Vorn vornd Prefs"), QStringLiteral("Helper")},
        {Pane::Security, QStringLiteral("Vorn Security Prefs"), QStringLiteral("Security")},
        {Pane::Updates, QStringLiteral("Vorn Updates Prefs"), QStringLiteral("Updates")},
        {Pane::General, QStringLiteral("Vorn General Prefs"), QStringLiteral("General")},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.identifier.toStdString());
        QAction* action = prefs().toolbarItem(item.pane);
        EXPECT_EQ(action->objectName(), item.identifier);
        EXPECT_EQ(action->text(), item.label);
        EXPECT_FALSE(action->icon().isNull());
        action->trigger();
        EXPECT_EQ(prefs().currentPane(), item.pane);
        EXPECT_TRUE(action->isChecked());
        EXPECT_TRUE(prefs().paneWidget(item.pane)->isVisible());
    }
}

TEST_F(PrefsWindow, OnlyWholeNumbersTheSettingCanTakeAreStored) {
    // The fields for age and count are enabled only while their switches are on, and the loop
    // asserts that each field is enabled.
    preferences().setValue(u"deleteOldRuns", true);
    preferences().setValue(u"deleteExcessRuns", true);
    // Each case starts from 5 seconds or from 12, so one of these as the expected value means that
    // the entry was turned down. 4294967296 is 2^32, one more than 32 unsigned bits can hold. 0 is
    // fine as a tolerance but not as an age or a count.
    const struct {
        const char* field;
        const char* key;
        QString entry;
        qint64 stored;
    } cases[] = {
        // The tolerance is unsigned: -1 would read back as 4294967295 and make every two dates
        // equal. The minus sign as typed and as typeset.
        {"slopSeconds", "slopSeconds", QStringLiteral("-1"), 5},
        {"slopSeconds", "slopSeconds", QStringLiteral("\u22121"), 5},
        {"slopSeconds", "slopSeconds", QStringLiteral("abc"), 5},
        {"slopSeconds", "slopSeconds", QStringLiteral(""), 5},
        {"slopSeconds", "slopSeconds", QStringLiteral("4294967296"), 5},
        {"slopSeconds", "slopSeconds", QStringLiteral("0"), 0},
        {"slopSeconds", "slopSeconds", QStringLiteral("7"), 7},
        // 0 would delete every older run.
        {"maxRunAge", "maxRunAge", QStringLiteral("0"), 12},
        {"maxRunAge", "maxRunAge", QStringLiteral(""), 12},
        {"maxRunAge", "maxRunAge", QStringLiteral("2.5"), 12},
        {"maxRunAge", "maxRunAge", QStringLiteral("30"), 30},
        {"maxRunCount", "maxRunCount", QStringLiteral("0"), 12},
        {"maxRunCount", "maxRunCount", QStringLiteral(""), 12},
        {"maxRunCount", "maxRunCount", QStringLiteral("-3"), 12},
        {"maxRunCount", "maxRunCount", QStringLiteral("30"), 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.entry.toStdString() + "\"");
        const QString key = QLatin1String(c.key);
        // Set anew for each case, since an accepted entry such as 7 would otherwise be the next
        // one's starting value. It comes before the pane is shown, so the field starts from it.
        preferences().setValue(key,
                               key == QLatin1String("slopSeconds") ? QVariant(5u) : QVariant(12));
        prefs().showGeneralPrefsAction();
        QLineEdit& edit = field(c.field);
        ASSERT_TRUE(edit.isEnabled());
        enter(edit, c.entry);
        // With "-1" in slopSeconds the preference stays at 5 and the field goes back to 5; with
        // "7" both become 7.
        EXPECT_EQ(preferences().value(key).toLongLong(), c.stored);
        EXPECT_EQ(edit.text(), QString::number(c.stored)) << "the field shows what is kept";
    }
}

TEST_F(PrefsWindow, ARunLogSwitchEnablesItsFieldAndClosingTheWindowStoresWhatIsTyped) {
    preferences().setValue(u"deleteOldRuns", true);
    preferences().setValue(u"maxRunAge", 30);
    prefs().showGeneralPrefsAction();
    QCheckBox& deleteOldRuns = box(Pane::General, "deleteOldRuns");
    QLineEdit& age = field("maxRunAge");
    EXPECT_TRUE(deleteOldRuns.isChecked());
    EXPECT_EQ(age.text(), QStringLiteral("30"));

    // Switching off empties and disables the field, but the stored age of 30 isn't touched; the
    // checks after closing rely on that.
    QTest::mouseClick(&deleteOldRuns, Qt::LeftButton);
    EXPECT_FALSE(preferences().value(u"deleteOldRuns").toBool());
    EXPECT_FALSE(age.isEnabled());
    EXPECT_TRUE(age.text().isEmpty());

    QTest::mouseClick(&deleteOldRuns, Qt::LeftButton);
    EXPECT_TRUE(preferences().value(u"deleteOldRuns").toBool());
    EXPECT_TRUE(age.isEnabled());
    EXPECT_TRUE(age.text().isEmpty()) << "empty until the user types";

    // Typed but never ended: the window's closing stores both fields; an age left empty keeps
    // the stored one.
    QLineEdit& slop = field("slopSeconds");
    slop.setFocus();
    slop.selectAll();
    // With the old text selected, the 9 replaces it and isn't added to it. No Return follows, so
    // only closing the window can store it.
    QTest::keyClicks(&slop, QStringLiteral("9"));
    prefs().prefsWindow()->close();
    EXPECT_EQ(preferences().value(u"slopSeconds").toLongLong(), 9);
    EXPECT_EQ(preferences().value(u"maxRunAge").toLongLong(), 30);
    // Closing also fills the empty field again with the age that was kept.
    EXPECT_EQ(age.text(), QStringLiteral("30"));

    // Switched off, the field isn't stored on closing.
    QTest::mouseClick(&deleteOldRuns, Qt::LeftButton);
    // The box was clicked while the window was closed. Showing and closing it once more runs the
    // storing on close with the switch off, and the 30 must come through.
    prefs().showGeneralPrefsAction();
    prefs().prefsWindow()->close();
    EXPECT_FALSE(preferences().value(u"deleteOldRuns").toBool());
    EXPECT_EQ(preferences().value(u"maxRunAge").toLongLong(), 30);
}

TEST_F(PrefsWindow, TheUpdatesSwitchesAreThePreferences) {
    // The two start out opposite, so each box is seen to follow its own key, and one click on each
    // turns both round.
    preferences().setValue(u"checkForUpdates", true);
    preferences().setValue(u"sendSystemProfile", false);
    prefs().showUpdatesPrefsAction();
    QCheckBox& check = box(Pane::Updates, "checkForUpdates");
    QCheckBox& profile = box(Pane::Updates, "sendSystemProfile");
    EXPECT_TRUE(check.isChecked());
    EXPECT_FALSE(profile.isChecked());
    QTest::mouseClick(&check, Qt::LeftButton);
    QTest::mouseClick(&profile, Qt::LeftButton);
    EXPECT_FALSE(preferences().value(u"checkForUpdates").toBool());
    EXPECT_TRUE(preferences().value(u"sendSystemProfile").toBool());
    // The delegate's answer follows the box at once, without a restart or a closed window.
    EXPECT_TRUE(delegate->updaterShouldSendProfileInfo());
}

TEST_F(PrefsWindow, TheSecurityBoxesShowTheAuthFileAfterEveryChangeRefusedOrNot) {
    VORN_SKIP_UNLESS_ROOT();
    const QString me = app::loginName();
    prefs().showSecurityPrefsAction();
    QCheckBox& thisUser = box(Pane::Security, "thisUserAuthButton");
    QCheckBox& allUsers = box(Pane::Security, "allUsersAuthButton");
    EXPECT_EQ(thisUser.text(), QStringLiteral("Allow %1 to run scripts as any user").arg(me));
    EXPECT_FALSE(thisUser.isChecked());
    EXPECT_FALSE(allUsers.isChecked());

    // The real engine, run by the pkexec stand-in, writes the file.
    clickAndAwaitAuthFile(prefs(), thisUser);
    EXPECT_TRUE(auth::userHasAuth(me));
    EXPECT_TRUE(thisUser.isChecked());
    clickAndAwaitAuthFile(prefs(), allUsers);
    EXPECT_TRUE(auth::allUsersHaveAuth());
    EXPECT_TRUE(allUsers.isChecked());
    const QString engine = paths::engineExecutable();
    // The whole list is compared, so it has to be read before the refusals below add their calls.
    // Each click made one call, and the 1 asks for the right to be given.
    EXPECT_EQ(pkexecCalls(),
              (QList<QStringList>{
                  {engine, QStringLiteral("--setUserHasAuth"), me, QStringLiteral("1")},
                  {engine, QStringLiteral("--setAllUsersHaveAuth"), QStringLiteral("1")}}));

    // Refused: the boxes go back to what the file still holds.
    for (const int refusal : {126, 127}) {
        SCOPED_TRACE(refusal);
        standInPkexec({}, refusal);
        // Both boxes are on by now, so each click asks to take a right away. Being checked
        // afterwards means the box went back and didn't keep the click.
        for (QCheckBox* refused : {&thisUser, &allUsers}) {
            clickAndAwaitAuthFile(prefs(), *refused);
            EXPECT_TRUE(refused->isChecked());
        }
        EXPECT_TRUE(auth::userHasAuth(me));
        EXPECT_TRUE(auth::allUsersHaveAuth());
    }

    // An engine that fails leaves the file, and the box, as they were.
    standInPkexec("exit 1");
    clickAndAwaitAuthFile(prefs(), thisUser);
    EXPECT_TRUE(thisUser.isChecked());

    // And changes that go through turn the boxes off (the user counts as authorized while all
    // users are).
    standInPkexec();
    // All users go first. The user's box staying on then shows that the user's own right is held
    // separately; in the other order the user would still count as authorized after the first
    // click.
    clickAndAwaitAuthFile(prefs(), allUsers);
    EXPECT_FALSE(allUsers.isChecked());
    EXPECT_TRUE(thisUser.isChecked());
    clickAndAwaitAuthFile(prefs(), thisUser);
    EXPECT_FALSE(auth::userHasAuth(me));
    EXPECT_FALSE(thisUser.isChecked());
}

TEST_F(PrefsWindow, AChangeOfTheSecurityBoxesThatWasntMadeSaysWhyBelowThem) {
    prefs().showSecurityPrefsAction();
    QCheckBox& thisUser = box(Pane::Security, "thisUserAuthButton");
    QLabel& refusal = paneChild<QLabel>(Pane::Security, "refusal");
    EXPECT_FALSE(refusal.isVisible());
    const QString me = app::loginName();
    // The command a user could run by hand. It ends in 1 because the box is off and the click asks
    // for the right.
    const QString terminal =
        QStringLiteral("sudo %1 --setUserHasAuth %2 1").arg(paths::engineExecutable(), me);
    // Two cases exit with 127, so the status alone can't tell them apart; what pkexec writes to
    // its error output does. In the last case the body exits with 3 itself, and the status 0 only
    // means that no refusal is added.
    const struct {
        const char* what;
        QByteArray pkexec; // the stand-in's body before it exits
        int status;
        QString says;
    } cases[] = {
        {"dismissed", {}, 126, QStringLiteral("The administrator prompt was dismissed")},
        {"refused", {}, 127, QStringLiteral("Not authorized to run")},
        {"no agent",
         "echo 'Error executing command as another user: No authentication agent found.' >&2", 127,
         QStringLiteral("No authentication agent is running")},
        {"the engine failed", "exit 3", 0, QStringLiteral("The engine couldn't change the file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standInPkexec(c.pkexec, c.status);
        clickAndAwaitAuthFile(prefs(), thisUser);
        EXPECT_FALSE(thisUser.isChecked());
        EXPECT_TRUE(refusal.isVisible());
        EXPECT_TRUE(refusal.text().startsWith(QStringLiteral("The change wasn't made: ") + c.says))
            << refusal.text().toStdString();
        // Compared both ways: the command must end the text when no agent runs, and must not in
        // the other cases.
        EXPECT_EQ(refusal.text().endsWith(terminal), QByteArray(c.what) == "no agent")
            << refusal.text().toStdString();
        // The whole text fits the pane, the command included.
        EXPECT_GE(refusal.height(), refusal.heightForWidth(refusal.width()));
        if (QByteArray(c.what) == "no agent") {
            EXPECT_TRUE(saveLightAndDarkScreenshots(*prefs().prefsWindow(),
                                                    QStringLiteral("prefs-security-no-agent")));
        }
    }
}

TEST_F(PrefsWindow, PicturesOfTheGeneralAndSecurityPanes) {
    // With the switch on and an age set, the picture shows the age field enabled and filled.
    preferences().setValue(u"deleteOldRuns", true);
    preferences().setValue(u"maxRunAge", 30);
    prefs().showGeneralPrefsAction();
    saveScreenshot(QStringLiteral("prefs-general.png"));
    prefs().showSecurityPrefsAction();
    saveScreenshot(QStringLiteral("prefs-security.png"));
}
