/*
 * Checks that a folder's raw bytes turn into a file URL and back without loss, and that URLs which
 * don't name a local folder give none.
 */
#include "engine/runlog/ArchiveURL.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace vorn::engine;

TEST(ArchiveURL, NamesTheFolderByItsExactBytesAndReadsBack) {
    struct Case {
        const char* what;
        QByteArray folder;
        QString url;
    };
    // Escaping works byte by byte, so the lone byte E9 becomes %E9 even though it isn't valid
    // UTF-8. The percent sign itself becomes %25, or "50%" could not be read back. The URL ends in
    // a slash that the way back drops, except for the top folder, which is nothing but that slash.
    const Case cases[] = {
        {"a run's folder", "/backup/Archive/2024-01-05 10.15.00",
         QStringLiteral("file:///backup/Archive/2024-01-05%2010.15.00/")},
        {"UTF-8 name", "/b/R\xc3\xa9sum\xc3\xa9", QStringLiteral("file:///b/R%C3%A9sum%C3%A9/")},
        {"not UTF-8", QByteArray("/b/caf\xe9", 7), QStringLiteral("file:///b/caf%E9/")},
        {"reserved characters", "/b/50% #1?", QStringLiteral("file:///b/50%25%20%231%3F/")},
        {"the top folder", "/", QStringLiteral("file:///")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(archiveURLForFolder(c.folder), c.url);
        EXPECT_EQ(folderOfArchiveURL(c.url), c.folder);
    }
    // Other readers of file URLs find the same folder.
    EXPECT_EQ(QUrl(cases[1].url).toLocalFile(), QStringLiteral("/b/Résumé/"));
}

TEST(ArchiveURL, NoFolderForURLsThatArentLocalFiles) {
    for (const QString& url : {QStringLiteral("http://host/b/"), QStringLiteral("file://host/b/"),
                               QStringLiteral("/b/"), QString()}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(folderOfArchiveURL(url).has_value());
    }
}
