#include "core/util/StartupPages.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

using namespace vorn;

namespace {

// Constant data of the test's own program, in a read-only segment: a page of its own.
alignas(4096) const char kConstant[2 * 4096] = "read-only data of the program";

// Read from memory every time: the compiler would otherwise take a constant's bytes as known.
QByteArray constantBytes() {
    QByteArray bytes(sizeof kConstant, '\0');
    const volatile char* from = kConstant;
    for (std::size_t i = 0; i < sizeof kConstant; ++i)
        bytes[qsizetype(i)] = from[i];
    return bytes;
}

long residentFileKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssFile:")) return line.mid(8).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

TEST(StartupPages, ReadOnlyPagesLeaveTheProcessAndReadTheSameWhenTouchedAgain) {
    const QByteArray before = constantBytes();
    const long resident = residentFileKilobytes();
    releaseStartupPages();
    const long after = residentFileKilobytes();
    EXPECT_LT(after, resident);
    // Code and constants come back as they were, from the file.
    EXPECT_EQ(constantBytes(), before);
    EXPECT_EQ(QByteArray::number(42), QByteArray("42"));
}

TEST(StartupPages, SegmentWithAPageOfTheProcesssOwnIsLeftAlone) {
    // Written the way a debugger writes a breakpoint: the page becomes the process's own copy,
    // which only lives in memory.
    auto* page = const_cast<char*>(kConstant);
    ASSERT_EQ(::mprotect(page, 4096, PROT_READ | PROT_WRITE), 0);
    volatile char* to = page;
    for (std::size_t i = 0; i < sizeof "written in memory"; ++i)
        to[i] = "written in memory"[i];
    ASSERT_EQ(::mprotect(page, 4096, PROT_READ), 0);
    releaseStartupPages();
    EXPECT_STREQ(constantBytes().constData(), "written in memory");
}
