#include "core/auth/UrlSanitizing.h"

#include <gtest/gtest.h>

using vorn::auth::sanitizeURLForDisplay;

TEST(UrlSanitizing, ShowsURLsWithoutTheirPassword) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("smb://me:secret@server/share"), QStringLiteral("smb://me@server/share")},
        {QStringLiteral("afp://me:s%40cr%3At@[fe80::1]/Share"),
         QStringLiteral("afp://me@[fe80::1]/Share")},
        {QStringLiteral("nfs://me:p@ss@host:2049/export?x=1"),
         QStringLiteral("nfs://me@host:2049/export?x=1")},
        {QStringLiteral("smb://me:secret@server"), QStringLiteral("smb://me@server")},
        // Nothing to hide: the text as it came.
        {QStringLiteral("smb://me@server/share"), QStringLiteral("smb://me@server/share")},
        {QStringLiteral("smb://server/a:b@c"), QStringLiteral("smb://server/a:b@c")},
        {QStringLiteral("smb://me:@server/share"), QStringLiteral("smb://me:@server/share")},
        {QStringLiteral("not a url at all"), QStringLiteral("not a url at all")},
        {QStringLiteral("http://[::1"), QStringLiteral("http://[::1")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizeURLForDisplay(c.in), c.out) << c.in.toStdString();
    EXPECT_TRUE(sanitizeURLForDisplay(QString()).isNull());
}
