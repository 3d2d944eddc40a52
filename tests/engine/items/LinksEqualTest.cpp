/*
 * Checks that two symbolic links are equal just when their whole texts match, and that the longest
 * possible text can be read back. Each row of the table is made for real in a fresh temporary
 * folder and compared both ways round. The links name things that are never created, so a
 * comparison that followed them would fail.
 */
#include "engine/items/LinksEqual.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <unistd.h>

using namespace vorn;
using namespace vorn::engine;
using vorn::test::TempDir;

namespace {

// A link's text, or "file:" for a plain file, or "" for nothing at all.
struct LinkPair {
    const char* what;
    std::string first;
    std::string second;
    bool equal;
};

// Long enough to pass 512 bytes, yet 3005 bytes with "/more" still fits in a link.
const std::string kLong(3000, 'p');

const LinkPair kPairs[] = {
    {"same short text", "target", "target", true},
    {"different short texts", "target", "other", false},
    {"same text past 512 bytes", kLong + "/end", kLong + "/end", true},
    {"texts that differ only after 512 bytes", kLong + "/a", kLong + "/b", false},
    {"one text a prefix of the other", kLong, kLong + "/more", false},
    {"same text naming nothing (not followed)", "../missing/thing", "../missing/thing", true},
    {"a link against a file", "target", "file:", false},
    {"two files", "file:", "file:", false},
    {"a link against nothing", "target", "", false},
};

QString make(const TempDir& dir, const QString& name, const std::string& what) {
    const QString path = dir.filePath(name);
    // The file holds the same word as the links' text, so comparing contents with a link's text
    // would give a wrong match.
    if (what == "file:") {
        dir.writeFile(name, "target");
    } else if (!what.empty()) {
        EXPECT_EQ(::symlink(what.c_str(), QFile::encodeName(path).constData()), 0);
    }
    return path;
}

TEST(LinksEqual, ComparesTheWholeTextOfTwoSymbolicLinks) {
    for (const LinkPair& pair : kPairs) {
        SCOPED_TRACE(pair.what);
        TempDir dir;
        const QString a = make(dir, QStringLiteral("a"), pair.first);
        const QString b = make(dir, QStringLiteral("b"), pair.second);
        EXPECT_EQ(linksEqual(a, b), pair.equal);
        // The answer must not depend on which side is the file, the shorter text or the missing
        // object.
        EXPECT_EQ(linksEqual(b, a), pair.equal);
    }
}

TEST(LinksEqual, ReadsTheLongestTextALinkCanHold) {
    TempDir dir;
    const std::string longest(4095, 'q');
    const QString path = make(dir, QStringLiteral("long"), longest);
    const std::optional<QByteArray> target = readLinkTarget(path);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->toStdString(), longest);
    // A folder has no link text, which is told by no value and not by an empty text.
    EXPECT_FALSE(readLinkTarget(dir.path()).has_value());
}

} // namespace
