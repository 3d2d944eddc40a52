/*
 * Checks how logs::inspectorEventRows turns an event's detail map into rows of a key and a value.
 * The first test joins the returned keys, so that the choice of rows and their order are compared
 * together; the second reads the values as text. No window or engine is needed, since a map goes
 * in and a plain list comes out.
 */
#include "logs/inspector/InspectorEventRows.h"

#include "core/archive/ErrorArchive.h"
#include "core/codes/ErrorTexts.h"
#include "core/codes/Reasons.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace vorn;
using logs::InspectorEventRow;

namespace {

// One string comparison then covers the number of rows, their keys and their order; no rows give
// an empty string.
QString keysOf(const QList<InspectorEventRow>& rows) {
    QStringList keys;
    for (const InspectorEventRow& row : rows)
        keys << row.key;
    return keys.join(u'|');
}

} // namespace

TEST(InspectorEventRows, ListsTheDetailsAReaderNeedsInOrder) {
    // One fixed date serves throughout, as this test compares the keys and not the texts of the
    // values.
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 30));
    const struct {
        const char* what;
        QVariantMap details;
        QString keys;
    } cases[] = {
        {"no details", {}, ""},
        {"paths and dates of different lengths: as many pairs as the shorter list",
         {{"Paths", QStringList{"/a", "/b", "/c"}}, {"ModDates", QVariantList{when, when}}},
         "Path 1:|Mod. Date 1:|Path 2:|Mod. Date 2:"},
        {"paths alone", {{"Paths", QVariantList{"/a", "/b"}}}, "Path 1:|Path 2:"},
        {"a single path", {{"Paths", "/only"}}, "Path:"},
        {"a file URL", {{"URLString", "file:///home/u/My%20File"}}, "Path:"},
        {"everything in its order",
         {{"Root", 1},
          {"Paths", "/p"},
          {"CatalogModDate", when},
          {"URLString", "https://example.org/x"},
          {"Internal Error ID", "4F2C"},
          {"DetailsReason", 3}},
         "Reason:|Error:|URL:|Catalog Date:|Path:|Location:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keysOf(logs::inspectorEventRows(c.details)), c.keys) << c.what;
}

TEST(InspectorEventRows, ShowsValuesAsText) {
    const QList<InspectorEventRow> url =
        logs::inspectorEventRows({{"URLString", "file:///home/u/My%20File"}});
    // value(0) gives a default row for an empty list, so a missing row fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(url.value(0).value, QStringLiteral("/home/u/My File"));

    // Roots are counted from 0 in the details and from 1 on screen, so 2 reads "3". 2147483646 is
    // the highest index shown, because its number, 2147483647, is the largest an int holds.
    const struct {
        const char* what;
        QVariant root;
        QString location;
    } roots[] = {
        {"the first root", 0, "1"},
        {"the third root", qlonglong(2), "3"},
        {"anything else is the archive", "archive", "Archive"},
        {"the last root an int counts to", qlonglong(2147483646), "2147483647"},
        {"a damaged record's index past any root", qlonglong(9223372036854775807LL),
         "[Damaged record]"},
        {"one past what an int counts to", qlonglong(2147483647), "[Damaged record]"},
        {"a negative index", -1, "[Damaged record]"},
        {"an unsigned index past any root", qulonglong(18446744073709551615ULL),
         "[Damaged record]"},
        {"a fractional index", 1.5, "[Damaged record]"},
        {"an index no number holds", 1e300, "[Damaged record]"},
        {"a whole index as a real number", 2.0, "3"},
    };
    for (const auto& c : roots)
        EXPECT_EQ(logs::inspectorEventRows({{"Root", c.root}}).value(0).value, c.location)
            << c.what;

    EXPECT_EQ(logs::inspectorEventRows({{"DetailsReason", 3}}).value(0).value, stringForReason(3));
    EXPECT_EQ(logs::inspectorEventRows({{"Internal Error ID", "4F2C"}}).value(0).value, "4F2C");

    // The row has to unpack the archived error: its text is compared with that of the error before
    // archiving.
    const Error error = Error::posix(ENOSPC, QStringLiteral("vorn.test"));
    const QList<InspectorEventRow> archived =
        logs::inspectorEventRows({{"Error", archive::archiveError(error)}});
    // Stops the test here if the list is empty, since first() needs an element.
    ASSERT_EQ(archived.size(), 1);
    EXPECT_EQ(archived.first().key, QStringLiteral("Error:"));
    EXPECT_EQ(archived.first().value, stringForError(error));
}
