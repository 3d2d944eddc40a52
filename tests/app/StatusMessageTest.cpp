/*
 * Checks the text and icon shown for a script against the fixture's queue, whose statuses and
 * actions the test sets by hand. A table pairs status and action with the expected text and image
 * name, and lookups outside the table follow.
 */
#include "MainWindowTestSupport.h"

#include "app/window/StatusTransformers.h"
#include "core/model/BatchScript.h"

using namespace vorn;
using namespace vorn::test;

namespace {

using StatusMessage = MainWindowFixture;

} // namespace

TEST_F(StatusMessage, EachQueueStatusAndCurrentActionHasItsTextAndIcon) {
    launchWindow();
    const QString uuid = firstScript().uuid();
    auto* batch = context().insertAs<model::BatchScript>(QStringLiteral("BatchScript"));
    // Fetched after the insertion, so that the list the icon lookups search includes the batch
    // script.
    scripts().fetch();

    // Only statuses 3 and 4 take their text from the action: {0, 4} still reads "Idle", while {4,
    // 4} reads "Scanning". Actions 6 and 10 have no text but leave the running icon in place.
    const struct {
        int status;
        int action;
        const char* text;
        const char* image;
    } cases[] = {
        {0, 0, "Idle", "Script16"},
        {0, 4, "Idle", "Script16"},
        {1, 0, "Queued", "statQueued"},
        {2, 0, "Queued", "statQueued"},
        // A running script's text is the action the queue keeps, which starts at Idle.
        {3, 0, "Idle", "statRunning"},
        {3, 1, "Copying", "statRunning"},
        {3, 5, "Canceling", "statRunning"},
        {4, 4, "Scanning", "statRunning"},
        {4, 8, "Preparing run", "statRunning"},
        {3, 9, "Finishing run", "statRunning"},
        {3, 7, "Running", "statRunning"},
        {3, 6, "", "statRunning"},
        {3, 10, "", "statRunning"},
        {5, 0, "Preview ready", "statPreview"},
        // Never given by a queue: no text, and the kind's icon.
        {6, 0, "", "Script16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << ", action " << c.action);
        // Each case overwrites the same script's entries, so nothing carries over from the case
        // before.
        queue.statuses[uuid] = c.status;
        queue.actions[uuid] = c.action;
        EXPECT_EQ(app::statusMessage(queue, uuid), QString::fromLatin1(c.text));
        EXPECT_EQ(app::queueStatusImageName(queue, scripts(), uuid), QString::fromLatin1(c.image));
        EXPECT_FALSE(app::queueStatusIcon(queue, scripts(), uuid).isNull());
    }

    // The batch script was given no status above, so it shows the icon of its own kind. An empty
    // or unknown uuid must give empty results.
    EXPECT_EQ(app::queueStatusImageName(queue, scripts(), batch->uuid()),
              QStringLiteral("BatchScript16"));
    EXPECT_EQ(app::statusMessage(queue, QString()), QString());
    EXPECT_EQ(app::queueStatusImageName(queue, scripts(), QStringLiteral("no such script")),
              QString());
    EXPECT_TRUE(app::queueStatusIcon(queue, scripts(), QStringLiteral("no such script")).isNull());
}
