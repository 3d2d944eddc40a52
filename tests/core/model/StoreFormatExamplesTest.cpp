// Every example of docs/store-format.md runs against a script store made by the object layer.
#include "ModelFixture.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace vorn;

namespace {

// The UUID that the page's sql example gives its script. The test finds the hand-written row by
// it, so the constant and the page must change together.
const QString kHandScriptUUID = QStringLiteral("5B0E2C1A-7D4F-4C3B-9E8A-1F2D3C4B5A69");

// What the tests run from the page, in page order. The expected answers are matched to the
// commands by position, so that order matters.
struct Examples {
    QStringList commands;   // shell lines of the page's sh blocks
    QStringList statements; // the page's sql blocks
};

// The fenced blocks of the page's "Examples" section.
Examples examplesOfThePage() {
    // The page is read from the source tree, so VORN_SOURCE_DIR must be set in the environment of
    // the test.
    QFile page(qEnvironmentVariable("VORN_SOURCE_DIR") + QStringLiteral("/docs/store-format.md"));
    EXPECT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    const QString text = QString::fromUtf8(page.readAll());
    // The line breaks on both sides make this match the whole heading line, not a mention of it in
    // the text.
    const qsizetype start = text.indexOf(QStringLiteral("\n## Examples\n"));
    // Searching from start + 1 skips the section's own heading. The space after the two signs
    // keeps "###" subheadings inside the section.
    const qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 1);
    EXPECT_GE(start, 0);
    const QString section = text.mid(start, end - start);
    Examples examples;
    // The lazy group ends at the nearest closing fence, so two blocks are not read as one. The
    // option lets the dot cross line breaks, which a block of several lines needs.
    static const QRegularExpression block(QStringLiteral("```(sh|sql)\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto it = block.globalMatch(section); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1) == QStringLiteral("sql")) {
            // An sql block is kept whole as one entry, however many statements it holds, whereas
            // an sh block is taken apart into lines.
            examples.statements << match.captured(2);
            continue;
        }
        for (const QString& line : match.captured(2).split(u'\n'))
            if (line.startsWith(QStringLiteral("sqlite3 "))) examples.commands << line;
    }
    return examples;
}

struct Finished {
    int exitCode;
    QString output;
    QString errors;
};

// Runs a program to its end and returns its exit code with both outputs trimmed, so that answers
// compare without the final line break. It waits at most 30 seconds.
Finished runInFolder(const QString& folder, const QString& program, const QStringList& arguments,
                     const QByteArray& input = {}) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    process.write(input);
    // The program sees the end of its input only once the channel is closed; sqlite3 reading
    // statements from it would otherwise wait for more.
    process.closeWriteChannel();
    process.waitForFinished(30'000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

class StoreFormatExamples : public test::ModelFixture {
protected:
    // A backup "Photos" (two roots, the first its master) with one run, and a batch "Nightly"
    // of it and "Music".
    void SetUp() override {
        // The base fixture comes first, because the inserts below need what it opens.
        ModelFixture::SetUp();
        photos = newScript("Photos", 0);
        auto* source = newRoot(photos, "/photos", 0);
        newRoot(photos, "/photos-backup", 1);
        photos->setToOne(u"masterRoot", source);
        auto* music = newScript("Music", 1);
        newRoot(music, "/music", 0);
        auto* nightly = insert<model::Script>("BatchScript");
        nightly->setName(QStringLiteral("Nightly"));
        nightly->setValue(u"order", 2);
        nightly->setToOne(u"settings", insert("Settings"));
        nightly->addToMany(u"scripts", photos);
        nightly->addToMany(u"scripts", music);
        auto* run = insert("RunLog");
        // This is 2023-11-14 22:13:20 UTC, the text the last example is expected to print.
        run->setValue(u"startTime", QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
        run->setValue(u"result", 0);
        photos->addToMany(u"runLogs", run);
        // The tests read the store through separate sqlite3 processes, which see only what has
        // been saved.
        save();
    }
    model::Script* newScript(const char* name, double order) {
        auto* script = insert<model::Script>("RunScript");
        script->setName(QString::fromLatin1(name));
        script->setValue(u"order", order);
        // The Settings object is inserted untouched, so it holds the model's defaults. The
        // hand-written script's settings are compared with these.
        script->setToOne(u"settings", insert("Settings"));
        return script;
    }
    store::ManagedObject* newRoot(model::Script* script, const char* path, double order) {
        auto* root = insert("PathRoot");
        root->setValue(u"path", QString::fromLatin1(path));
        root->setValue(u"order", order);
        script->addToMany(u"roots", root);
        return root;
    }

    QString sql(const QString& statement) {
        // The .nullvalue setting prints NULL for a missing value, which would otherwise look the
        // same as an empty string.
        const Finished run = runInFolder(
            dir.path(), QStringLiteral("sqlite3"),
            {QStringLiteral("-cmd"), QStringLiteral(".nullvalue NULL"), storePath, statement});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return run.output;
    }
    // The row's values, "NULL" for no value, without its "_pk".
    QStringList rowAfterKey(const QString& table, const QString& where) {
        // The columns are split at the bar that sqlite3 prints between them, so a value in a
        // compared row must not contain a bar itself. The first column, the key, differs between
        // any two rows and is dropped.
        return sql(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where))
            .split(u'|')
            .mid(1);
    }
    // Every column the layer fills in a row it wrote is filled in the row written by hand.
    void expectFilledLikeTheLayer(const QString& table, const QString& layerRow,
                                  const QString& handRow) {
        // Sorted by cid, the names come in the order of SELECT *. The key's name is dropped as in
        // rowAfterKey(), so one index serves names and values alike.
        const QStringList columns = sql(QStringLiteral("SELECT name FROM pragma_table_info('%1') "
                                                       "ORDER BY cid")
                                            .arg(table))
                                        .split(u'\n')
                                        .mid(1);
        const QStringList layer = rowAfterKey(table, layerRow);
        const QStringList hand = rowAfterKey(table, handRow);
        // These sizes also catch a condition that matches no row: the empty output splits into one
        // empty item, mid(1) leaves none, and the size differs from the number of columns.
        ASSERT_EQ(layer.size(), columns.size());
        ASSERT_EQ(hand.size(), columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            // A column the layer itself leaves empty may be anything in the hand-written row. Only
            // presence is compared here, since names, paths and UUIDs rightly differ.
            if (layer[i] == QStringLiteral("NULL")) continue;
            EXPECT_NE(hand[i], QStringLiteral("NULL")) << (table + u'.' + columns[i]).toStdString();
        }
    }

    model::Script* photos = nullptr;
};

} // namespace

TEST_F(StoreFormatExamples, EveryQueryRunsAndAnswersWhatItSays) {
    // One answer for each command of the page, in its order. The numbered places stand for UUIDs,
    // which are filled in below from the store the fixture made.
    const QStringList expected = {
        QStringLiteral("Scripts_v7"),
        QStringLiteral("1|RunScript|Photos|%1\n2|RunScript|Music|%2\n3|BatchScript|Nightly|%3"),
        QStringLiteral("PathRoot|/photos\nPathRoot|/photos-backup"),
        QStringLiteral("Photos|/photos"),
        QStringLiteral("Photos\nMusic"),
        QStringLiteral("%1|2023-11-14 22:13:20|0"),
    };
    const QStringList commands = examplesOfThePage().commands;
    // Stops the test rather than just noting the failure, because the loop below uses one index
    // for both lists.
    ASSERT_EQ(commands.size(), expected.size()) << "a new example needs its answer here";

    // In key order, which the second answer pairs with Photos, Music and Nightly.
    QStringList uuids = sql(QStringLiteral("SELECT uuid FROM Script ORDER BY _pk")).split(u'\n');
    ASSERT_EQ(uuids.size(), 3);
    const QString runUUID = photos->runLogs().first()->uuid();
    for (qsizetype i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].toStdString());
        QString answer = expected[i];
        if (i == 1) answer = answer.arg(uuids[0], uuids[1], uuids[2]);
        if (i == 5) answer = answer.arg(runUUID);
        // The shell gets the line exactly as the page shows it, so its quoting is tested along
        // with the query.
        const Finished run =
            runInFolder(dir.path(), QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commands[i]});
        EXPECT_EQ(run.exitCode, 0);
        // An example must not print warnings either, even when it exits with 0.
        EXPECT_EQ(run.errors, QString());
        EXPECT_EQ(run.output, answer);
    }
}

TEST_F(StoreFormatExamples, AScriptWrittenByHandReadsLikeOneTheLayerWrote) {
    const QStringList statements = examplesOfThePage().statements;
    ASSERT_EQ(statements.size(), 1);
    // The whole block goes to sqlite3 through its standard input, so it may hold several
    // statements.
    const Finished written = runInFolder(dir.path(), QStringLiteral("sqlite3"), {storePath},
                                         statements.first().toUtf8());
    ASSERT_EQ(written.exitCode, 0) << written.errors.toStdString();
    ASSERT_EQ(written.errors, QString());

    // Row by row, nothing the layer writes is missing; the settings are the layer's defaults.
    const QString hand = QStringLiteral("uuid = '%1'").arg(kHandScriptUUID);
    // The script Photos, saved by the fixture, is the model row; the hand-written row must fill at
    // least the same columns.
    expectFilledLikeTheLayer(QStringLiteral("Script"), QStringLiteral("name = 'Photos'"), hand);
    // Stricter than the check for scripts and roots: the settings must agree value for value. Each
    // row is reached through its script's settings column, which also tests that link.
    EXPECT_EQ(
        rowAfterKey(QStringLiteral("Settings"),
                    QStringLiteral("_pk = (SELECT settings FROM Script WHERE %1)").arg(hand)),
        rowAfterKey(QStringLiteral("Settings"),
                    QStringLiteral("_pk = (SELECT settings FROM Script WHERE name = 'Photos')")));
    expectFilledLikeTheLayer(QStringLiteral("Root"), QStringLiteral("path = '/photos'"),
                             QStringLiteral("path = '/data'"));
    expectFilledLikeTheLayer(QStringLiteral("Root"), QStringLiteral("path = '/photos-backup'"),
                             QStringLiteral("path = '/backup'"));

    // And the object layer reads it as the backup the page describes.
    auto reader = store::ObjectContext::create(objectStore).value();
    // The new context has no objects from the fixture's one, so what it returns is read from the
    // rows. Asking for the base entity leaves the kind of script to the stored row, which the cast
    // below then checks.
    auto found = reader->fetch(QStringLiteral("Script"),
                               store::Predicate::equals(QStringLiteral("uuid"), kHandScriptUUID));
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), 1);
    auto* script = dynamic_cast<model::RunScript*>(found->first());
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->name(), QStringLiteral("By hand"));
    ASSERT_NE(script->settings(), nullptr);
    EXPECT_TRUE(script->settings()->value(u"synchronizeDeletions").toBool());
    QStringList paths;
    for (model::Root* root : script->rootsArray())
        paths << root->value(u"path").toString();
    // The source must come before the destination, as the page's order values put them.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/data"), QStringLiteral("/backup")}));
    ASSERT_NE(script->masterRoot(), nullptr);
    EXPECT_EQ(script->masterRoot()->value(u"path").toString(), QStringLiteral("/data"));
}
