/*
 * Calls readRegularFile() with a limit of 16 bytes on files, links, special files, a folder and a
 * name with nothing behind it. Each case makes its own entry in one temporary folder, then expects
 * either the exact bytes or a certain errno value and the path in the description.
 */
#include "core/util/WholeFile.h"

#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;

TEST(ReadRegularFile, OnlyARegularFileWithinTheSizeIsReadAndEveryRefusalNamesThePath) {
    test::TempDir dir;
    // The bytes are copied into the returned function because the parameter is gone by the time it
    // runs; the folder outlives it, so a reference is enough.
    const auto file = [&](const QByteArray& bytes) {
        return [&dir, bytes](const QString& name) { dir.writeFile(name, bytes); };
    };
    // Linux lets an ordinary user make FIFOs and sockets with mknod. Nobody opens the FIFO for
    // writing, so a plain blocking open for reading would hang the test.
    const auto node = [&](mode_t type) {
        return [&dir, type](const QString& name) {
            ASSERT_EQ(::mknod(QFile::encodeName(dir.filePath(name)).constData(), type | 0600, 0), 0);
        };
    };
    // The limit is inclusive: 16 bytes are read, 17 give EFBIG. An empty file is a successful read
    // of no bytes, not a refusal.
    const struct {
        const char* what;
        std::function<void(const QString&)> make;
        std::optional<QByteArray> contents; // none: refused with `error`
        int error;
    } cases[] = {
        {"a file", file("options"), QByteArray("options"), 0},
        {"an empty file", file({}), QByteArray(), 0},
        {"a file of exactly the size allowed", file(QByteArray(16, 'x')), QByteArray(16, 'x'), 0},
        {"a byte too large", file(QByteArray(17, 'x')), std::nullopt, EFBIG},
        {"a link to a file",
         [&](const QString& name) {
             dir.writeFile(QStringLiteral("target"), "options");
             // The target is a small ordinary file, so ELOOP shows that the link itself is
             // refused, whatever it leads to.
             ASSERT_EQ(::symlink("target", QFile::encodeName(dir.filePath(name)).constData()), 0);
         },
         std::nullopt, ELOOP},
        {"a link to /dev/zero",
         [&](const QString& name) {
             ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(dir.filePath(name)).constData()), 0);
         },
         std::nullopt, ELOOP},
        {"a FIFO", node(S_IFIFO), std::nullopt, EINVAL},
        {"a socket", node(S_IFSOCK), std::nullopt, EINVAL},
        {"a folder", [&](const QString& name) { dir.makeFolder(name); }, std::nullopt, EINVAL},
        {"nothing", [](const QString&) {}, std::nullopt, ENOENT},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("case %1").arg(++n);
        c.make(name);
        const Result<QByteArray> read = readRegularFile(dir.filePath(name), 16);
        ASSERT_EQ(read.ok(), c.contents.has_value());
        if (c.contents) {
            EXPECT_EQ(read.value(), *c.contents);
            // The checks below need an error, which a successful read does not have.
            continue;
        }
        EXPECT_EQ(read.error().code(), c.error);
        EXPECT_TRUE(read.error().description().contains(dir.filePath(name)))
            << read.error().description().toStdString();
    }
}
