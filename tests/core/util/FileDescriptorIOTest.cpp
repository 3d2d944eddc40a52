#include "core/util/FileDescriptorIO.h"

#include "core/util/UniqueFd.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace vorn;

namespace {

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

UniqueFd openFile(const QString& path, int flags) {
    return UniqueFd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0600));
}

// Interrupts the thread's blocking calls with a signal every millisecond while it lives; the
// handler is installed without SA_RESTART, so reads and writes end early with EINTR or a part.
class Interruptions {
public:
    Interruptions() {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &previous_);
        const itimerval every{{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~Interruptions() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &previous_, nullptr);
    }

private:
    struct sigaction previous_ {};
};

} // namespace

TEST(FileDescriptorIO, WholeBuffersCrossAPipeDespiteInterruptionsAndShortTransfers) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd reader(ends[0]), writer(ends[1]);
    const QByteArray sent = pattern(3 * 1024 * 1024 + 17); // many times what a pipe holds
    QByteArray received(sent.size(), '\0');
    ReadAmount amount;
    {
        Interruptions interruptions;
        std::thread readerThread(
            [&] { amount = readAll(reader.get(), received.data(), std::size_t(received.size())); });
        EXPECT_EQ(writeAll(writer.get(), sent), 0);
        readerThread.join();
    }
    EXPECT_EQ(amount.error, 0);
    ASSERT_EQ(amount.size, std::size_t(sent.size()));
    EXPECT_EQ(received, sent);
}

TEST(FileDescriptorIO, ReadsStopAtTheEndOfTheFile) {
    test::TempDir dir;
    struct Case {
        const char* what;
        qsizetype fileSize;
        std::size_t wanted;
    };
    for (const Case& c : {Case{"empty file", 0, 10}, Case{"shorter than asked", 10, 100},
                          Case{"exactly as asked", 100, 100}, Case{"longer", 100, 40}}) {
        SCOPED_TRACE(c.what);
        const QByteArray contents = pattern(c.fileSize);
        const QString path = dir.writeFile(QString::fromLatin1(c.what), contents);
        UniqueFd fd = openFile(path, O_RDONLY);
        QByteArray buffer(qsizetype(c.wanted), '\0');
        const ReadAmount amount = readAll(fd.get(), buffer.data(), c.wanted);
        EXPECT_EQ(amount.error, 0);
        ASSERT_EQ(amount.size, std::min(std::size_t(c.fileSize), c.wanted));
        EXPECT_EQ(buffer.left(qsizetype(amount.size)), contents.left(qsizetype(amount.size)));
    }
}

TEST(FileDescriptorIO, ReadToEndTakesTheRestOfFilesAndPipes) {
    test::TempDir dir;
    const QByteArray contents = pattern(200'001);
    UniqueFd file = openFile(dir.writeFile(QStringLiteral("f"), contents), O_RDONLY);
    ASSERT_EQ(::lseek(file.get(), 1, SEEK_SET), 1);
    QByteArray bytes("stale");
    EXPECT_EQ(readToEnd(file.get(), bytes), 0);
    EXPECT_EQ(bytes, contents.mid(1));

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd reader(ends[0]);
    std::thread writerThread([&, writer = UniqueFd(ends[1])] { writeAll(writer.get(), contents); });
    EXPECT_EQ(readToEnd(reader.get(), bytes), 0);
    writerThread.join();
    EXPECT_EQ(bytes, contents);

    UniqueFd folder = openFile(dir.path(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(readToEnd(folder.get(), bytes), EISDIR);
}

TEST(FileDescriptorIO, AWriteThatCanGoNoFurtherReportsWhy) {
    test::TempDir dir;
    // A full device refuses at once.
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.isValid());
    EXPECT_EQ(writeAll(full.get(), pattern(10)), ENOSPC);

    // A size limit cuts the write short first and then refuses: the part written stays.
    const QString path = dir.filePath(QStringLiteral("limited"));
    UniqueFd file = openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int written = writeAll(file.get(), pattern(5000));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(written, EFBIG);
    EXPECT_EQ(QFile(path).size(), 1000);

    UniqueFd readOnly = openFile(path, O_RDONLY);
    EXPECT_EQ(writeAll(readOnly.get(), pattern(1)), EBADF);
}

TEST(FileDescriptorIO, CopyToEndTakesTheRestUpToItsLimit) {
    test::TempDir dir;
    const qsizetype size = 3 * 65536 + 17; // whole buffers and a part
    const QByteArray contents = pattern(size);
    const QString source = dir.writeFile(QStringLiteral("source"), contents);
    const struct {
        const char* what;
        std::uint64_t limit;
        int result;
    } cases[] = {
        {"no limit", UINT64_MAX, 0},
        {"a limit of exactly the rest", std::uint64_t(size - 1), 0},
        {"a limit one byte short", std::uint64_t(size - 2), EFBIG},
        {"a limit of a whole buffer", 65536, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UniqueFd from = openFile(source, O_RDONLY);
        ASSERT_EQ(::lseek(from.get(), 1, SEEK_SET), 1);
        const QString target = dir.filePath(QStringLiteral("target"));
        UniqueFd to = openFile(target, O_WRONLY | O_CREAT | O_TRUNC);
        EXPECT_EQ(copyToEnd(from.get(), to.get(), c.limit), c.result);
        if (c.result == 0) {
            QFile copy(target);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), contents.mid(1));
        }
    }
}
