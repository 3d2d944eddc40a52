/*
 * Holds the help book's pages against the code that leads to them. The first test collects every
 * anchor the event table can give and looks for its page, its headings and its entry in the index;
 * the second follows the links between the pages, and the third tries names that must not become a
 * path. A new event anchor therefore needs a page and an index entry before these tests pass.
 */
#include "app/base/HelpBook.h"
#include "core/archive/ErrorArchive.h"
#include "core/codes/EventCodes.h"
#include "core/codes/HelpAnchors.h"
#include "core/util/Result.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// An unreadable page gives an empty string, which then fails the checks for its contents.
QString pageText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every anchor an event can name: those of the event table, and the one an event's error names.
QSet<QString> anchorsEventsName() {
    // Some events take their anchor from the error they carry, so they are given this one; other
    // events get no details. Only the anchor of this one error is covered that way.
    const QVariantMap notFound = {
        {QStringLiteral("Error"),
         archive::archiveError(Error(errorDomain::osStatus, -43,
                                     QStringLiteral("0B7E3C52-8D1A-4F69-A2C4-5E91D07B3F86")))}};
    QSet<QString> anchors;
    // Tries all 65536 codes, skipping those without an event. The counter is wider than 16 bits
    // because one of 16 bits would wrap to 0 after 0xFFFF and never end the loop.
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code)
        if (const EventInfo* info = eventInfo(code))
            if (const std::optional<QString> anchor =
                    helpAnchorForEvent(code, info->anchorFromError ? notFound : QVariantMap{}))
                anchors.insert(*anchor);
    return anchors;
}

} // namespace

TEST(HelpBook, EveryAnchorAnEventNamesHasItsPageInTheBookAndInItsIndex) {
    const QSet<QString> anchors = anchorsEventsName();
    // Without these two, an empty set would let the loops below pass without checking anything.
    ASSERT_TRUE(anchors.contains(QStringLiteral("itemvanished")));
    ASSERT_TRUE(anchors.contains(QStringLiteral("filenotfound"))) << "an error's anchor";
    const QString index = pageText(app::helpIndexPage());
    ASSERT_FALSE(index.isEmpty()) << app::helpIndexPage().toStdString();
    // The application's own help link, from the script settings' Stillpass note, too.
    for (const QString& anchor : anchors + QSet<QString>{QStringLiteral("stillpassreqs")}) {
        SCOPED_TRACE(anchor.toStdString());
        const std::optional<QString> page = app::helpPageForAnchor(anchor);
        ASSERT_TRUE(page.has_value());
        const QString text = pageText(*page);
        EXPECT_TRUE(text.contains(QStringLiteral("<h1 id=\"%1\">").arg(anchor)));
        EXPECT_TRUE(text.contains(QStringLiteral("href=\"index.html\"")));
        EXPECT_TRUE(index.contains(QStringLiteral("href=\"%1.html\"").arg(anchor)));
    }
    // Only event pages need the three headings, so the application's own anchor is left out. Each
    // page is known to exist here: the loop above ends the test at a missing one.
    for (const QString& anchor : anchors) {
        // A page says what happened, why, and what the user can do about it.
        const QString text = pageText(*app::helpPageForAnchor(anchor));
        for (const char* heading :
             {"<h2>What happened</h2>", "<h2>Why</h2>", "<h2>What you can do</h2>"})
            EXPECT_TRUE(text.contains(QLatin1String(heading))) << anchor.toStdString() << heading;
    }
}

TEST(HelpBook, EveryLinkOfTheBookLeadsToAFileOfTheBook) {
    const QDir book(app::helpBookFolder());
    const QStringList pages = book.entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_TRUE(pages.contains(QStringLiteral("index.html")));
    static const QRegularExpression link(QStringLiteral(R"re((?:href|src)="([^"]*)")re"));
    for (const QString& name : pages) {
        const QString text = pageText(book.filePath(name));
        EXPECT_TRUE(text.startsWith(QStringLiteral("<!DOCTYPE html>"))) << name.toStdString();
        for (const QRegularExpressionMatch& match : link.globalMatch(text)) {
            // No address of a site that doesn't exist: every link stays in the book.
            const QString target = match.captured(1).section(u'#', 0, 0);
            EXPECT_FALSE(target.contains(u':'))
                << name.toStdString() << " links " << target.toStdString();
            EXPECT_FALSE(target.contains(u'/'))
                << name.toStdString() << " links " << target.toStdString();
            EXPECT_TRUE(QFileInfo(book.filePath(target)).isFile())
                << name.toStdString() << " links " << target.toStdString();
        }
    }
}

TEST(HelpBook, OnlyAPlainNameIsAnAnchorAndAMissingPageIsLoggedNotOpened) {
    // The row with a newline at the end catches a pattern closed with $, which also matches before
    // a final newline. The percent row catches dots that only appear once the name is decoded.
    const struct {
        const char* anchor;
        bool page;
    } cases[] = {
        {"diskfull", true}, {"file-not_found2", true},
        {"", false},        {"../index", false},
        {"a.b", false},     {"a/b", false},
        {" x", false},      {"x\n", false},
        {"%2e%2e", false},
    };
    for (const auto& c : cases) {
        const std::optional<QString> page = app::helpPageForAnchor(QString::fromLatin1(c.anchor));
        EXPECT_EQ(page.has_value(), c.page) << '"' << c.anchor << '"';
        if (page) {
            // The page has to lie directly in the book's folder, neither above it nor in a folder
            // below.
            EXPECT_EQ(QFileInfo(*page).dir().path(), app::helpBookFolder());
        }
    }
    // The two refusals can be told apart in the log: 2 for a proper name without a page, 22 for a
    // name that can't be an anchor.
    test::LogCapture log;
    EXPECT_FALSE(app::openHelpPage(QStringLiteral("nosuchpage")));
    EXPECT_FALSE(app::openHelpPage(QStringLiteral("../index")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Couldn't open help (Vorn Help:nosuchpage): 2")))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("Couldn't open help (Vorn Help:../index): 22")))
        << log.text().toStdString();
}
