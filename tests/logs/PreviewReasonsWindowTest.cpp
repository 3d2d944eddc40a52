// The preview in the log window says why each item got its action, and lists every item it
// counts as an error, whatever the filter shows.
#include "LogWindowEngineFixture.h"

#include "logs/inspector/InspectorController.h"
#include "logs/tree/LogTreeItem.h"
#include "support/Programs.h"
#include "support/Screenshots.h"

#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// A two-way script over A and B that has run once: notes.txt was then changed on both sides 1.2 s
// apart, within the 5 s tolerance; "mixed" is a folder in A and a file in B (an error); kept.txt
// and photo.jpg are as the run left them.
class PreviewReasons : public LogWindowEngineFixture {
protected:
    void addPanes(app::PaneFactories& panes) override {
        panes.inspector = &logs::makeInspectorPane;
    }
    void fillFolders(TempDir& dir) override {
        for (const char* side : {"A", "B"})
            for (const char* name : {"notes.txt", "kept.txt", "photo.jpg"}) {
                const QString path =
                    QStringLiteral("%1/%2").arg(QLatin1String(side), QLatin1String(name));
                dir.writeFile(path, name);
                setDate(dir.filePath(path), -600);
            }
    }
    void beforePreview(store::ManagedObject&) override {
        // The first run leaves the catalog the next choice compares with.
        const ToolResult run = runBuiltProgram(QStringLiteral("vorn-engine"),
                                               {engine.storePath, QStringLiteral("Photos")});
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        engine.dir.writeFile(QStringLiteral("A/notes.txt"), "changed in A");
        engine.dir.writeFile(QStringLiteral("B/notes.txt"), "changed in B, a moment later");
        setDate(engine.dir.filePath(QStringLiteral("A/notes.txt")), 0);
        setDateMs(engine.dir.filePath(QStringLiteral("B/notes.txt")), 1200);
        engine.dir.makeFolder(QStringLiteral("A/mixed"));
        engine.dir.writeFile(QStringLiteral("B/mixed"), "a file");
    }
    static void setDate(const QString& path, int secondsFromNow) {
        setDateMs(path, qint64(secondsFromNow) * 1000);
    }
    static void setDateMs(const QString& path, qint64 msFromNow) {
        const qint64 when = QDateTime::currentMSecsSinceEpoch() + msFromNow;
        const timespec dates[2] = {{time_t(when / 1000), long(when % 1000) * 1'000'000},
                                   {time_t(when / 1000), long(when % 1000) * 1'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), dates, 0), 0);
    }

    logs::InspectorController& inspector() {
        return dynamic_cast<logs::InspectorController&>(window().inspectorPane());
    }
    void click(const QModelIndex& index) {
        outline().scrollTo(index);
        QTest::mouseClick(outline().viewport(), Qt::LeftButton, {},
                          outline().visualRect(index).center());
    }
    void saveScreenshot(const QString& name) {
        const QString folder =
            qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(window().grab().save(folder + u'/' + name));
    }
};

} // namespace

TEST_F(PreviewReasons, TheInspectorSaysWhyEachItemGotItsAction) {
    delegate->showScriptsPane();
    window().inspectorPanel().show();
    window().resize(1000, 640);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    const QModelIndex top = previewRow();
    expand(top);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"notes.txt", "Reason: Changed on both sides within the date tolerance"},
        {"kept.txt", "Reason: Item already in synch"},
        {"mixed", "Reason: Item is a folder in one place but a file in another"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex row = previewRowNamed(rows(), top, QString::fromLatin1(c.name));
        ASSERT_TRUE(row.isValid());
        click(row);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return inspector().reasonText() == QLatin1String(c.reason); }, 5000))
            << inspector().reasonText().toStdString();
    }
    // The one within the tolerance, in a light and a dark palette.
    click(previewRowNamed(rows(), top, QStringLiteral("notes.txt")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector().answersTaken() >= 2; }, 5000));
    saveScreenshot(QStringLiteral("preview-reason.png"));
    {
        const ScopedApplicationPalette dark(darkSchemePalette());
        saveScreenshot(QStringLiteral("preview-reason-dark.png"));
    }

    // A choice of the user's is the reason from then on.
    click(previewRowNamed(rows(), top, QStringLiteral("kept.txt")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inspector().reasonText().isEmpty(); }, 5000));
    // Another action than the planned one, as the pop-up offers it.
    QAction* exclude = nullptr;
    for (QAction* entry : inspector().actionMenu().actions())
        if (!exclude && entry->isEnabled() && !entry->isSeparator() && !entry->isChecked() &&
            entry->data().toInt() != inspector().selectedActionTag())
            exclude = entry;
    ASSERT_NE(exclude, nullptr);
    exclude->trigger();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return inspector().reasonText() == QStringLiteral("Reason: Chosen by user"); }, 5000))
        << inspector().reasonText().toStdString();
}

TEST_F(PreviewReasons, AnErrorTheFilterWouldHideIsStillListed) {
    // Only copies shown: nothing here is a copy, but the error is listed all the same.
    log().actionChanged(3); // No Actions
    ASSERT_TRUE(hiddenBecomes(uint(items)));
    const QModelIndex top = previewRow();
    expand(top);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return previewRowNamed(rows(), top, QStringLiteral("mixed")).isValid(); }, 5000));
    EXPECT_FALSE(previewRowNamed(rows(), top, QStringLiteral("kept.txt")).isValid());
}
