/*
 * Checks the text by which each kind of action describes itself, how an action finds the settings
 * that hold it, and what act() does in a process that is not the engine. The actions are inserted
 * by entity name into the fixture's fresh store, so the model decides which class each one gets.
 * The last test also builds a bare Action without a store to reach the base class behaviour.
 */
#include "ModelFixture.h"

#include "core/model/ActionKinds.h"
#include "core/model/MailLogAction.h"
#include "core/model/Settings.h"
#include "core/util/InternalError.h"

using namespace vorn;

namespace {

class ActionDescriptionsTest : public test::ModelFixture {};

TEST_F(ActionDescriptionsTest, EveryKindDescribesItselfWithAndWithoutAValue) {
    // A null key means that no value is set before the description is read. The empty values, some
    // a null QVariant and some an empty string, must both give the "No ... Selected" wording.
    // PowerAction knows kinds 0 to 2, so 3 exercises the text for an unknown kind.
    const struct {
        const char* entity;
        const char* key;
        QVariant value;
        QString description;
    } cases[] = {
        {"OpenFileAction", "url", QStringLiteral("file:///home/ada/Reports/M%C3%A4rz.pdf"),
         QStringLiteral("Open File/Folder: /home/ada/Reports/März.pdf")},
        {"OpenFileAction", "url", QStringLiteral("/home/ada/run.sh"),
         QStringLiteral("Open File/Folder: /home/ada/run.sh")},
        {"OpenFileAction", "url", QVariant(), QStringLiteral("Open File/Folder: No Item Selected")},
        {"PlaySoundAction", "soundName", QStringLiteral("complete"),
         QStringLiteral("Play Sound: complete")},
        {"PlaySoundAction", "soundName", QString(),
         QStringLiteral("Play Sound: No Sound Selected")},
        {"QuitSomeAppAction", "appName", QStringLiteral("thunderbird"),
         QStringLiteral("Quit Application: thunderbird")},
        {"QuitSomeAppAction", "appName", QVariant(),
         QStringLiteral("Quit Application: No Application Selected")},
        {"PowerAction", "kind", 0, QStringLiteral("Shut Down")},
        {"PowerAction", "kind", 1, QStringLiteral("Sleep")},
        {"PowerAction", "kind", 2, QStringLiteral("Quit Vorn")},
        {"PowerAction", "kind", 3, QStringLiteral("Internal Error: Unknown Power Action")},
        {"BounceDockIconAction", nullptr, QVariant(), QStringLiteral("Request Attention")},
        {"MailLogAction", "to", QStringLiteral("ada@example.org"),
         QStringLiteral("Mail Log to ada@example.org")},
        {"MailLogAction", "to", QString(), QStringLiteral("Mail Log: No Destination Selected")},
    };
    for (const auto& c : cases) {
        auto* action = insert<model::Action>(c.entity);
        ASSERT_NE(action, nullptr);
        if (c.key) action->setValue(QString::fromLatin1(c.key), c.value);
        EXPECT_EQ(action->stringValue(), c.description) << c.entity;
    }
}

TEST_F(ActionDescriptionsTest, TheOwnerIsTheSettingsThatHoldTheAction) {
    auto* settings = insert<model::Settings>("Settings");
    auto* before = insert<model::Action>("BounceDockIconAction");
    auto* after = insert<model::Action>("PowerAction");
    settings->addToMany(u"beforeActions", before);
    settings->addToMany(u"afterActions", after);
    save();
    // The same owner must be found through either relation, beforeActions or afterActions; an
    // action in neither has a null owner.
    EXPECT_EQ(before->owner(), settings);
    EXPECT_EQ(after->owner(), settings);
    EXPECT_EQ(insert<model::Action>("PowerAction")->owner(), nullptr);
}

TEST_F(ActionDescriptionsTest, OutsideTheEngineTheKindsDoNothingAndTheBaseIsAbstract) {
    auto* power = insert<model::Action>("PowerAction");
    // The test process plays no engine, so this must return without shutting anything down.
    EXPECT_NO_THROW(power->act());
    model::Action base;
    // The base class throws from act() but still answers stringValue(), so describing an action of
    // no particular kind does not fail.
    EXPECT_THROW(base.act(), InternalErrorException);
    EXPECT_EQ(base.stringValue(), QStringLiteral("Abstract Action"));
}

} // namespace
