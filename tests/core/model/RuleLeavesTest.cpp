/*
 * Asks single leaf criteria about items and compares the answers with tables of expected results.
 * Most items are real files in the temporary folder, captured with their attributes. Each
 * criterion is made in the store and asked through the fixture's matching object, which supplies
 * the clock and collects faults. Several tests therefore end by checking that no fault was
 * reported, so that a false is known to be a real answer, and the last one checks the faults
 * themselves.
 */
#include "RuleFixture.h"

#include "core/model/ItemRuleCriteria.h"
#include "core/model/RuleComparisons.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vorn;
using namespace vorn::model;
using vorn::test::FilesSubject;

namespace {

class RuleLeaves : public vorn::test::RuleFixture {
protected:
    // All questions of a test go through the same matching object, so its faults add up over the
    // whole test.
    bool matches(const RuleCriterion& criterion, const FilesSubject& item) {
        return criterion.matchesItem(item, matching);
    }
};

// Works on one QChar at a time, which keeps the length. Characters without case, such as digits,
// dots and spaces, stay as they are.
QString swapCase(const QString& text) {
    QString out;
    for (const QChar c : text)
        out += c.isUpper() ? c.toLower() : c.toUpper();
    return out;
}

// For a value and a string relation: a criterion text that matches and one that doesn't.
struct TextPair {
    QString matching;
    QString failing;
};

// Matching texts are given in the other case wherever the relation allows it, to show that case is
// ignored. The value needs at least three characters, and it must not begin with itself shifted by
// one: "aaa" would make the failing text for "begins with" match.
TextPair textsFor(int rel, const QString& v) {
    // Cuts off the first and last character, so "TXT" gives "x": a text that is found only inside
    // the value.
    const QString inner = swapCase(v.mid(1, v.size() - 2));
    switch (rel) {
    case kRelContains:
        return {inner, QStringLiteral("zzqq")};
    case kRelDoesNotContain:
        return {QStringLiteral("zzqq"), inner};
    case kRelBeginsWith:
        // For "TXT" the matching text is "txt" and the failing one "XT", which occurs in the value
        // but not at its start.
        return {swapCase(v.left(3)), v.mid(1)};
    case kRelEndsWith:
        return {swapCase(v.right(3)), v.left(v.size() - 1)};
    case kRelIs:
        return {swapCase(v), v + QLatin1Char('x')};
    case kRelIsNot:
        return {v + QLatin1Char('x'), swapCase(v)};
    case kRelLessThan:
    case kRelBefore:
        // The item's value is the left side of the comparison: "TXT" comes before "TXTa". The
        // failing text "txt" counts as equal, so the relation has to be strict and blind to case
        // at once.
        return {v + QLatin1Char('a'), swapCase(v)};
    default: // greater than, after
        // A shorter text sorts first, so "TXT" is greater than "TX". As above, the value in the
        // other case counts as equal and must fail.
        return {v.left(v.size() - 1), swapCase(v)};
    }
}

// For texts, "before" and "after" are expected to act like "less than" and "greater than", so they
// belong in this list.
const int kStringRelations[] = {kRelContains, kRelDoesNotContain, kRelBeginsWith, kRelEndsWith,
                                kRelIs,       kRelIsNot,          kRelLessThan,   kRelGreaterThan,
                                kRelBefore,   kRelAfter};

TEST_F(RuleLeaves, EveryTextLeafTakesEveryStringRelationIgnoringCase) {
    // Comes first because the assertion inside setXattr() would leave only that helper, and the
    // test would run on without its attributes.
    ASSERT_TRUE(vorn::test::supportsUserXattrs(dir.path()));
    const QString file = dir.writeFile(QStringLiteral("Docs/Report É.TXT"), "data");
    setXattr(file, "user.xdg.comment", "Quarterly Report");
    // The length of 14 covers the nine letters and space of "Dark Blue", the zero byte and "rest".
    // Without it the array would end at the zero byte and the test would not show that the
    // criterion stops there.
    setXattr(file, "user.org.example.colour", QByteArray("Dark Blue\0rest", 14));
    const FilesSubject item = itemAt(QStringLiteral("Docs/Report É.TXT"));

    struct Leaf {
        const char* entity;
        QString value;
        QVariantMap keys;
    };
    const std::vector<Leaf> leaves = {
        {"FileNameRuleCriterion", QStringLiteral("Report É.TXT"), {}},
        {"FileExtensionRuleCriterion", QStringLiteral("TXT"), {}},
        {"RelPathRuleCriterion", QStringLiteral("Docs/Report É.TXT"), {}},
        {"PathRuleCriterion", file, {}},
        {"CommentsRuleCriterion", QStringLiteral("Quarterly Report"), {}},
        {"XAttrRuleCriterion",
         QStringLiteral("Dark Blue"),
         {{QStringLiteral("attrName"), QStringLiteral("user.org.example.colour")}}},
    };
    for (const Leaf& leafRow : leaves) {
        // Six leaves, ten relations and two texts make 120 questions, each with a newly made
        // criterion.
        for (const int rel : kStringRelations) {
            const TextPair texts = textsFor(rel, leafRow.value);
            QVariantMap keys = leafRow.keys;
            keys.insert(QStringLiteral("text"), texts.matching);
            EXPECT_TRUE(matches(*leaf(leafRow.entity, rel, keys), item))
                << leafRow.entity << " rel " << rel << " text " << texts.matching.toStdString();
            // insert() replaces the matching text under the same key and leaves the other keys,
            // such as attrName, in place.
            keys.insert(QStringLiteral("text"), texts.failing);
            EXPECT_FALSE(matches(*leaf(leafRow.entity, rel, keys), item))
                << leafRow.entity << " rel " << rel << " text " << texts.failing.toStdString();
        }
    }
    EXPECT_TRUE(matching.reportedFaults().isEmpty());
}

TEST_F(RuleLeaves, NameAndExtensionEdges) {
    struct Row {
        const char* entity;
        const char* name;
        int rel;
        const char* text;
        bool expected;
    };
    // The extension is what follows the last dot: "archive.tar.gz" has "gz" and not "tar.gz". A
    // name without a dot, with only a leading one or with nothing after it has an empty extension.
    // An empty text is contained in any name.
    const Row rows[] = {
        {"FileNameRuleCriterion", "mytmpfile", kRelContains, "TMP", true},
        {"FileNameRuleCriterion", "café", kRelIs, "CAFÉ", true},
        {"FileExtensionRuleCriterion", "Makefile", kRelIs, "", true},
        {"FileExtensionRuleCriterion", ".profile", kRelIs, "", true},
        {"FileExtensionRuleCriterion", "notes.", kRelIs, "", true},
        {"FileExtensionRuleCriterion", "archive.tar.gz", kRelIs, "gz", true},
        {"FileExtensionRuleCriterion", "archive.tar.gz", kRelIs, "tar.gz", false},
        {"FileNameRuleCriterion", "anything", kRelContains, "", true},
    };
    for (const Row& row : rows) {
        const QString name = QString::fromUtf8(row.name);
        // The subject has no roots at all, since these leaves need only the name.
        const FilesSubject item(name, name, {});
        EXPECT_EQ(matches(*leaf(row.entity, row.rel,
                                {{QStringLiteral("text"), QString::fromUtf8(row.text)}}),
                          item),
                  row.expected)
            << row.entity << " " << row.name << " rel " << row.rel << " " << row.text;
    }
}

// A file without the attribute and one whose value is not valid UTF-8 are treated alike: there is
// no text to compare. Only the two negative relations hold then, and the ordering ones fail in
// both directions.
TEST_F(RuleLeaves, AMissingTextMatchesOnlyDoesNotContainAndIsNot) {
    const QString plain = dir.writeFile(QStringLiteral("plain"), "data");
    const QString garbled = dir.writeFile(QStringLiteral("garbled"), "data");
    // The bytes 0xFF and 0xFE never occur in UTF-8. The value still ends in "bad", the text asked
    // for, so a lenient decoder would make "contains" match.
    setXattr(garbled, "user.tag", QByteArray("\xff\xfe bad", 6));
    for (const char* name : {"plain", "garbled"}) {
        const FilesSubject item = itemAt(QString::fromLatin1(name));
        for (const int rel : kStringRelations) {
            const bool expected = rel == kRelDoesNotContain || rel == kRelIsNot;
            const QVariantMap keys = {{QStringLiteral("attrName"), QStringLiteral("user.tag")},
                                      {QStringLiteral("text"), QStringLiteral("bad")}};
            EXPECT_EQ(matches(*leaf("XAttrRuleCriterion", rel, keys), item), expected)
                << name << " rel " << rel;
        }
    }
}

TEST_F(RuleLeaves, AnAttributeNameWithoutNamespaceFindsTheUserAttribute) {
    const QString file = dir.writeFile(QStringLiteral("tagged"), "data");
    setXattr(file, "user.com.example.tag", "Red");
    const FilesSubject item = itemAt(QStringLiteral("tagged"));
    EXPECT_TRUE(matches(*leaf("XAttrRuleCriterion", kRelIs,
                              {{QStringLiteral("attrName"), QStringLiteral("com.example.tag")},
                               {QStringLiteral("text"), QStringLiteral("red")}}),
                        item));
    // No attribute of this name was set on the file, so there is no text and "is" fails.
    EXPECT_FALSE(matches(*leaf("XAttrRuleCriterion", kRelIs,
                               {{QStringLiteral("attrName"), QStringLiteral("trusted.example")},
                                {QStringLiteral("text"), QStringLiteral("red")}}),
                         item));
}

TEST_F(RuleLeaves, NumberLeavesTakeEveryNumberRelation) {
    const QString file = dir.writeFile(QStringLiteral("typed"), "0123456789");
    // The label takes up the three bits above the lowest one in the Finder flags, so label 5 is
    // stored as 5 << 1 = 10.
    setFinderInfo(file, "TEXT", "ttxt", 5 << 1);
    dir.makeFolder(QStringLiteral("folder"));
    dir.writeFile(QStringLiteral("untyped"), "");
    struct Leaf {
        const char* entity;
        const char* key;
        const char* path;
        qint64 value;
    };
    const Leaf leaves[] = {
        {"TypeRuleCriterion", "type", "typed", qint64(fs::fourCharCode("TEXT"))},
        {"CreatorRuleCriterion", "creator", "typed", qint64(fs::fourCharCode("ttxt"))},
        {"LabelRuleCriterion", "label", "typed", 5},
        {"KindRuleCriterion", "kind", "typed", 0},
        {"SizeRuleCriterion", "size", "typed", 10},
        // Without Finder information: type, creator and label 0.
        {"TypeRuleCriterion", "type", "untyped", 0},
        {"CreatorRuleCriterion", "creator", "untyped", 0},
        {"LabelRuleCriterion", "label", "untyped", 0},
        {"KindRuleCriterion", "kind", "folder", 1},
        {"SizeRuleCriterion", "size", "folder", 8},
    };
    // Against the criterion value - 1, the value itself, value + 1.
    struct Relation {
        int rel;
        bool expected[3];
    };
    // Again the item's value is the left side. For the size of 10 the criteria are 9, 10 and 11:
    // "less than" holds only against 11, and "greater than" only against 9.
    const Relation relations[] = {
        {kRelIs, {false, true, false}},       {kRelIsNot, {true, false, true}},
        {kRelLessThan, {false, false, true}}, {kRelGreaterThan, {true, false, false}},
        {kRelBefore, {false, false, true}},   {kRelAfter, {true, false, false}},
    };
    for (const Leaf& row : leaves) {
        const FilesSubject item = itemAt(QString::fromLatin1(row.path));
        for (const Relation& relation : relations)
            for (int step = 0; step < 3; ++step) {
                const qint64 criterion = row.value - 1 + step;
                // The store keeps type, creator and size unsigned: -1 can't be a criterion.
                const bool unsignedKey =
                    qstrcmp(row.key, "kind") != 0 && qstrcmp(row.key, "label") != 0;
                // With a value of 0 the first step gives -1. It is left out for type, creator and
                // size, but kind and label are still compared with it.
                if (criterion < 0 && unsignedKey) continue;
                EXPECT_EQ(matches(*leaf(row.entity, relation.rel,
                                        {{QString::fromLatin1(row.key), criterion}}),
                                  item),
                          relation.expected[step])
                    << row.entity << " on " << row.path << " rel " << relation.rel << " against "
                    << criterion;
            }
    }
    EXPECT_TRUE(matching.reportedFaults().isEmpty());
}

// A file counts as hidden either by the dot before its name or by the Finder's invisible flag. The
// relation passed here makes no sense for a flag, yet it must neither change the answer nor be
// reported as a fault.
TEST_F(RuleLeaves, VisibilityComparesWithTheFlagWhateverTheRelation) {
    dir.writeFile(QStringLiteral("shown"), "");
    dir.writeFile(QStringLiteral(".dotted"), "");
    setFinderInfo(dir.writeFile(QStringLiteral("flagged"), ""), "TEXT", "ttxt",
                  fs::FinderInfo::kIsInvisible);
    struct Row {
        const char* path;
        int visible;
        bool expected;
    };
    const Row rows[] = {{"shown", 1, true},    {"shown", 0, false},  {".dotted", 0, true},
                        {".dotted", 1, false}, {"flagged", 0, true}, {"flagged", 1, false}};
    for (const Row& row : rows)
        EXPECT_EQ(matches(*leaf("VisibilityRuleCriterion", kRelWithinLast,
                                {{QStringLiteral("visible"), row.visible}}),
                          itemAt(QString::fromLatin1(row.path))),
                  row.expected)
            << row.path << " visible " << row.visible;
    EXPECT_TRUE(matching.reportedFaults().isEmpty());
}

TEST_F(RuleLeaves, DateLeavesCompareDatesAndCountWholeCalendarUnits) {
    // Has to stand before the first local date is made, because the rows depend on the night when
    // Berlin changes its clocks.
    const vorn::test::ScopedTimeZone berlin("Europe/Berlin");
    const QString file = dir.writeFile(QStringLiteral("dated"), "");
    const QDateTime d(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);
    // Both dates get the same value, so one table serves the modification and the creation leaf.
    setDates(file, d, d);
    const FilesSubject item = itemAt(QStringLiteral("dated"));
    const auto local = [](int y, int m, int day, int h, int min) {
        return QDateTime(QDate(y, m, day), QTime(h, min), Qt::LocalTime);
    };
    struct Row {
        int rel;
        QDateTime criterion;
        qint64 count;
        int unit;
        QDateTime now;
        bool expected;
    };
    const QDateTime today = d.addSecs(3600);
    // "Within last" holds while the date plus the count of units is still later than now. One
    // month from 10 March 12:00 ends on 10 April at 12:00: 11:59 matches and 12:00 does not.
    // Equality is exact, so one millisecond already makes a difference. "Same day" goes by the
    // calendar: 23:59 matches, while half an hour after midnight does not.
    const Row rows[] = {
        {kRelIs, d, 0, 0, today, true},
        {kRelIs, d.addMSecs(1), 0, 0, today, false},
        {kRelIsNot, d, 0, 0, today, false},
        {kRelIsNot, d.addSecs(1), 0, 0, today, true},
        {kRelLessThan, d.addSecs(1), 0, 0, today, true},
        {kRelLessThan, d, 0, 0, today, false},
        {kRelBefore, d.addSecs(1), 0, 0, today, true},
        {kRelGreaterThan, d.addSecs(-1), 0, 0, today, true},
        {kRelGreaterThan, d, 0, 0, today, false},
        {kRelAfter, d.addSecs(-1), 0, 0, today, true},
        {kRelSameDayAsToday, {}, 0, 0, local(2026, 3, 10, 23, 59), true},
        {kRelSameDayAsToday, {}, 0, 0, local(2026, 3, 11, 0, 30), false},
        {kRelWithinLast, {}, 1, kUnitDays, d.addSecs(23 * 3600), true},
        {kRelWithinLast, {}, 1, kUnitDays, d.addSecs(25 * 3600), false},
        {kRelWithinLast, {}, 1, kUnitWeeks, d.addDays(6), true},
        {kRelWithinLast, {}, 1, kUnitWeeks, d.addDays(7), false},
        {kRelWithinLast, {}, 1, kUnitMonths, local(2026, 4, 10, 11, 59), true},
        {kRelWithinLast, {}, 1, kUnitMonths, local(2026, 4, 10, 12, 0), false},
        {kRelWithinLast, {}, 1, kUnitYears, local(2027, 3, 10, 11, 59), true},
        {kRelWithinLast, {}, 1, kUnitYears, local(2027, 3, 10, 12, 0), false},
        // Across the night the clocks go forward: 20 calendar days are 20 * 24 - 1 hours.
        {kRelWithinLast, {}, 20, kUnitDays, local(2026, 3, 30, 11, 30), true},
        {kRelWithinLast, {}, 20, kUnitDays, local(2026, 3, 30, 12, 0), false},
    };
    // In the last row only 479 hours have passed, fewer than 20 times 24. Counting fixed days of
    // 24 hours would still match there, whereas the calendar says the 20 days are over.
    for (const char* entity : {"DateModifiedRuleCriterion", "DateCreatedRuleCriterion"})
        for (const Row& row : rows) {
            // The matching object reads this member each time it needs the clock, so assigning it
            // moves the time for the next question.
            now = row.now;
            // All three keys are set in each row, even where the relation uses none or one of
            // them. The empty values must cause no fault.
            const QVariantMap keys = {{QStringLiteral("date"), row.criterion},
                                      {QStringLiteral("count"), row.count},
                                      {QStringLiteral("unit"), row.unit}};
            EXPECT_EQ(matches(*leaf(entity, row.rel, keys), item), row.expected)
                << entity << " rel " << row.rel << " count " << row.count << " unit " << row.unit
                << " now " << row.now.toString(Qt::ISODate).toStdString();
        }
    EXPECT_TRUE(matching.reportedFaults().isEmpty());
}

// An unfit relation or unit must make the criterion fail without stopping the run. Its fault is
// kept as text, once, even if many items are asked about.
TEST_F(RuleLeaves, AStoredRelationOrUnitThatDoesNotFitNeverMatchesAndIsLoggedOncePerRun) {
    dir.writeFile(QStringLiteral("file.txt"), "data");
    const FilesSubject item = itemAt(QStringLiteral("file.txt"));
    struct Row {
        const char* entity;
        int rel;
        QVariantMap keys;
    };
    // The last row has a relation that does fit a date. Its unit is what is wrong, so the message
    // speaks of the unit instead.
    const Row rows[] = {
        {"FileNameRuleCriterion", kRelWithinLast, {{QStringLiteral("text"), QString()}}},
        {"FileNameRuleCriterion", kRelSameDayAsToday, {}},
        {"PathRuleCriterion", 12, {}},
        {"SizeRuleCriterion", kRelContains, {{QStringLiteral("size"), 0}}},
        {"LabelRuleCriterion", kRelWithinLast, {}},
        {"DateModifiedRuleCriterion", kRelDoesNotContain, {}},
        {"DateCreatedRuleCriterion", 40, {}},
        {"DateModifiedRuleCriterion",
         kRelWithinLast,
         {{QStringLiteral("count"), 1000}, {QStringLiteral("unit"), 7}}},
    };
    for (const Row& row : rows) {
        RuleCriterion* criterion = leaf(row.entity, row.rel, row.keys);
        EXPECT_FALSE(matches(*criterion, item)) << row.entity << " rel " << row.rel;
        // The same criterion is asked a second time on purpose. Sixteen questions must leave eight
        // faults.
        EXPECT_FALSE(matches(*criterion, item)) << row.entity << " rel " << row.rel;
    }
    // The faults stand in the order of the rows, and each of the first seven ends with the number
    // of the relation that was stored.
    EXPECT_EQ(matching.reportedFaults(),
              QStringList({QStringLiteral("Bad relation in compareString: 9"),
                           QStringLiteral("Bad relation in compareString: 8"),
                           QStringLiteral("Bad relation in compareString: 12"),
                           QStringLiteral("Bad relation in compareNumber: 0"),
                           QStringLiteral("Bad relation in compareNumber: 9"),
                           QStringLiteral("Bad relation in compareDate: 1"),
                           QStringLiteral("Bad relation in compareDate: 40"),
                           QStringLiteral("Internal error: got weird unit for RelWithin: 7")}));
}

} // namespace
