#include "app/base/ApplicationIdentity.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

QString buildFile(const QString& relative) {
    return qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/share/") + relative;
}

// Runs a validating tool: its exit code and what it said.
std::pair<int, QByteArray> run(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000)) return {-1, "did not finish"};
    return {tool.exitCode(), tool.readAll()};
}

} // namespace

TEST(DecryptionToolDesktop, TheInstalledTypeNamesEncryptedCopiesAndTheDesktopEntryOpensIt) {
    const QString package = buildFile(QStringLiteral("mime/packages/org.vorn.VornPro.xml"));
    const QString entry =
        buildFile(QStringLiteral("applications/") + app::kDesktopFileName + QStringLiteral(".desktop"));
    ASSERT_TRUE(QFile::exists(package));

    // Installed as the desktop installs it: the package under a data folder's mime/packages,
    // the database built from it by the shared MIME tools, which refuse an invalid package.
    test::TempDir data;
    const QString packages = data.makeFolder(QStringLiteral("mime/packages"));
    ASSERT_TRUE(QFile::copy(package, packages + QStringLiteral("/org.vorn.VornPro.xml")));
    const auto [built, said] = run(QStringLiteral("update-mime-database"),
                                   {QStringLiteral("-V"), data.filePath(QStringLiteral("mime"))});
    EXPECT_EQ(built, 0) << said.toStdString();
    EXPECT_FALSE(said.contains("rror")) << said.toStdString();
    const auto [valid, complaints] = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(valid, 0) << complaints.toStdString();
    EXPECT_TRUE(complaints.isEmpty()) << complaints.toStdString();

    // Each test runs in a process of its own: the database is first asked here, over only the
    // installed package.
    qputenv("XDG_DATA_HOME", data.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_DATA_DIRS", data.path().toUtf8());
    const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(QStringLiteral("x.vornencrypted"),
                                                 QMimeDatabase::MatchExtension);
    EXPECT_EQ(type.name(), QStringLiteral("application/x-vorn-encrypted"));
    EXPECT_EQ(type.comment(), QStringLiteral("Vorn-Encrypted File"));

    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    QStringList mimeTypes;
    for (const QByteArray& line : desktop.readAll().split('\n'))
        if (line.startsWith("MimeType="))
            mimeTypes = QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_TRUE(mimeTypes.contains(type.name()));
}
