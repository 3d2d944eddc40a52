/*
 * Checks the conversions between the text in a criterion row's fields and the values a stored
 * criterion keeps, then the rows themselves in both directions. The first two tests call the
 * conversion functions directly, without a row. The others take rows from the shared fixture,
 * either blank and driven through attributes, menus and typed keys, or opened on a criterion that
 * the test has put into the context. Nearly all of them then ask the row for ruleCriterion and
 * compare the entity and values that come back, so a value lost on the way in or out shows up as a
 * difference.
 */
#include "CriterionRowFixture.h"

#include "core/model/RuleCriterion.h"
#include "editor/rules/CriterionCodes.h"
#include "editor/rules/CriterionKinds.h"
#include "editor/rules/LabelMenuSwatch.h"
#include "support/LogCapture.h"
#include "support/ScopedLocale.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace vorn;
using namespace vorn::editor;
using namespace vorn::test;

namespace {

using CriterionEditorFields = CriterionRowFixture;
using CriterionEditorDates = CriterionRowFixture;
using CriterionEditorReopening = CriterionRowFixture;

// What a user types into one section of a date field for the date.
QString sectionText(QDateTimeEdit::Section section, const QDateTime& date) {
    // Pads to two digits, so minute 7 is typed as 07 and fills its section.
    const auto two = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    switch (section) {
    case QDateTimeEdit::DaySection:
        return two(date.date().day());
    case QDateTimeEdit::MonthSection:
        return two(date.date().month());
    case QDateTimeEdit::YearSection:
        return QString::number(date.date().year());
    case QDateTimeEdit::HourSection: {
        // An A or a in the locale's short time format is taken as a 12-hour clock. There hour 14
        // is typed as 02 and hours 0 and 12 as 12; otherwise 14 stays 14.
        const int hour = date.time().hour();
        return two(QLocale().timeFormat(QLocale::ShortFormat).contains(u'A') ||
                           QLocale().timeFormat(QLocale::ShortFormat).contains(u'a')
                       ? (hour % 12 == 0 ? 12 : hour % 12)
                       : hour);
    }
    case QDateTimeEdit::MinuteSection:
        return two(date.time().minute());
    case QDateTimeEdit::AmPmSection:
        return date.time().hour() < 12 ? QLocale().amText() : QLocale().pmText();
    default:
        // For a section not handled above the text is empty, and typing it sends no keys.
        return {};
    }
}

// Adds to what the field already holds, so callers clear the field first when they need it empty.
// Key events pass through the field's own input checks one character at a time: a refused
// character is dropped and those before it stay.
void typeInto(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
}

} // namespace

TEST(CriterionEditorCodes, SizesAreShownInTheirLargestUnitAndReadBackTruncated) {
    // A size moves up a unit only if its six-decimal text still truncates back to the same bytes.
    // 3000 / 1024 is 2.9296875, shown as 2.929688, and that times 1024 is 3000.0005, which gives
    // 3000 again.
    const struct {
        quint64 bytes;
        const char* text;
        // Tag of the unit in the size menu: 4 is bytes, and each step up to 7 multiplies by 1024.
        int unit;
    } shown[] = {
        {0, "0", 4},
        {1023, "1023", 4},
        {2048, "2.000000", 5},
        {3000, "2.929688", 5},
        // Six decimals of a KB would read back a byte short: the bytes are shown.
        {3001, "3001", 4},
        {3072, "3.000000", 5},
        {1536 * 1024, "1.500000", 6},
        {quint64(3) << 30, "3.000000", 7},
        // Past a gigabyte of gigabytes the unit stays GB.
        {quint64(5) << 50, "5242880.000000", 7},
    };
    for (const auto& c : shown) {
        const SizeText text = sizeTextFromBytes(c.bytes);
        EXPECT_EQ(text.text, QLatin1String(c.text)) << c.bytes;
        EXPECT_EQ(text.unitTag, c.unit) << c.bytes;
    }

    // The largest size that 64 bits hold. One more must be refused instead of wrapping round to 0.
    const quint64 max = std::numeric_limits<quint64>::max();
    // Reading multiplies by the unit and drops the fraction: 0.0009765625 KB is exactly 1 byte,
    // while 0.0009 KB is 0.9216 of a byte and gives 0. A sign, an exponent, a second point, a text
    // without digits and a product past 64 bits are refused.
    const struct {
        const char* text;
        int unit;
        // A refusal is nullopt and must stay distinct from 0, which is a valid size.
        std::optional<quint64> bytes;
    } read[] = {
        {"1", 4, 1},
        {"1.5", 6, 1572864},
        {"2.000000", 5, 2048},
        {"0.0009765625", 5, 1},
        {"0.0009", 5, 0}, // less than a byte
        {".5", 5, 512},
        {"18446744073709551615", 4, max},
        {"18446744073709551616", 4, std::nullopt},
        {"17179869184", 7, std::nullopt}, // 2^34 GB is 2^64 bytes
        {"17179869183.99", 7, quint64(17179869183) * (1 << 30) + quint64(0.99 * (1 << 30))},
        {"-1", 4, std::nullopt},
        {"1e3", 4, std::nullopt},
        {"", 4, std::nullopt},
        {".", 4, std::nullopt},
        {"1.2.3", 4, std::nullopt},
    };
    for (const auto& c : read)
        EXPECT_EQ(bytesFromSizeText(QLatin1String(c.text), c.unit), c.bytes) << c.text;
}

TEST(CriterionEditorCodes, FourCharacterCodesNeedExactlyFourLatin1Characters) {
    // Each character gives one byte, the first one the highest: T, E, X and T are 0x54, 0x45, 0x58
    // and 0x54.
    EXPECT_EQ(fourCharCodeFromText(QStringLiteral("TEXT")), 0x54455854u);
    EXPECT_EQ(fourCharCodeFromText(QStringLiteral("ab c")), 0x61622063u);
    // One byte each in Latin-1, though two in UTF-8, so the length has to be counted in
    // characters.
    EXPECT_EQ(fourCharCodeFromText(QStringLiteral("\u00e9\u00e9\u00e9\u00e9")), 0xE9E9E9E9u);
    for (const char* refused : {"", "abc", "abcde"})
        EXPECT_EQ(fourCharCodeFromText(QLatin1String(refused)), std::nullopt) << refused;
    // The escape takes exactly four hex digits, so this is a, b, the euro sign and d. The length
    // is right; it is refused because U+20AC has no Latin-1 byte.
    EXPECT_EQ(fourCharCodeFromText(QStringLiteral("ab\u20acd")), std::nullopt);
    EXPECT_EQ(textFromFourCharCode(0x54455854u), QStringLiteral("TEXT"));
    // Code 0 is shown as an empty text, which does not convert back to 0 but is refused, as
    // checked above.
    EXPECT_EQ(textFromFourCharCode(0), QString());
}

// A refusal has to hold in two places: the field drops keys that cannot belong to a valid value,
// and a row whose input is incomplete builds no criterion.
TEST_F(CriterionEditorFields, RefusedTypeCodesAndSizesStayRefused) {
    CriterionView& type = row();
    type.goToAttribute(kAttrType);
    typeInto(type.typeField(), QStringLiteral("abcde"));
    EXPECT_EQ(type.typeField()->text(), QStringLiteral("abcd"));
    EXPECT_TRUE(type.hasAcceptableInput());
    // The field already holds its four characters, so without clearing it the next keys would have
    // no room.
    type.typeField()->clear();
    typeInto(type.typeField(), QStringLiteral("abc"));
    EXPECT_FALSE(type.hasAcceptableInput());
    // Nothing is made from a refused code: a code 0 would match every file.
    EXPECT_EQ(type.ruleCriterion(*context), nullptr);
    // The null result alone would not show whether an object had been inserted and left behind in
    // the context.
    EXPECT_TRUE(context->insertedObjects().isEmpty());

    CriterionView& size = row();
    size.goToAttribute(kAttrSize);
    size.sizeField()->clear();
    typeInto(size.sizeField(), QStringLiteral("-1"));
    // The minus sign is dropped and the digit after it is still taken.
    EXPECT_EQ(size.sizeField()->text(), QStringLiteral("1"));
    size.sizeField()->clear();
    typeInto(size.sizeField(), QStringLiteral("18446744073709551616"));
    // The last 6 would make 2^64, one more than fits, so only that key is refused and the 19
    // digits before it stay.
    EXPECT_EQ(size.sizeField()->text(), QStringLiteral("1844674407370955161"));
    model::RuleCriterion* built = size.ruleCriterion(*context);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->value(u"size").toULongLong(), 1844674407370955161ull);

    // A unit that would carry the size past 64 bits is refused too.
    choose(size.sizeUnitPopUp(), 7);
    // The menu is back on bytes, so number and unit together still name a size that can be stored.
    EXPECT_EQ(size.sizeUnitPopUp()->currentData().toInt(), 4);
    // Set while the unit is still bytes. Choosing MB afterwards keeps the number and changes its
    // meaning: 1.5 * 1048576 is 1572864.
    size.sizeField()->setText(QStringLiteral("1.5"));
    choose(size.sizeUnitPopUp(), 6);
    EXPECT_EQ(size.ruleCriterion(*context)->value(u"size").toULongLong(), 1572864ull);
}

TEST_F(CriterionEditorFields, ExtensionsLoseOneLeadingDot) {
    CriterionView& extension = row();
    extension.goToAttribute(kAttrExtension);
    // The same row is asked again for each text, so ruleCriterion must read the field at every
    // call. Two leading dots lose just the first.
    for (const auto& [typed, stored] :
         {std::pair{"tmp", "tmp"}, {".tmp", "tmp"}, {"..tmp", ".tmp"}}) {
        extension.textField()->setText(QLatin1String(typed));
        model::RuleCriterion* built = extension.ruleCriterion(*context);
        EXPECT_EQ(built->entityName(), QStringLiteral("FileExtensionRuleCriterion"));
        EXPECT_EQ(built->value(u"text").toString(), QLatin1String(stored)) << typed;
    }
}

TEST_F(CriterionEditorDates, StoredRelationsReopenAsTheirMenuEntries) {
    // Relations 4 to 9 reopen as themselves. 10 and 11 reopen as 6 and 7 without a message, while
    // the unknown 0 and 42 fall back to 4 and are logged.
    const struct {
        int stored;
        int shown;
        int mode;
        bool logged;
    } cases[] = {
        {4, 4, kDateSpecifyMode, false},  {5, 5, kDateSpecifyMode, false},
        {6, 6, kDateSpecifyMode, false},  {7, 7, kDateSpecifyMode, false},
        {10, 6, kDateSpecifyMode, false}, {11, 7, kDateSpecifyMode, false},
        {8, 8, kDateMode, false},         {9, 9, kDateWithinMode, false},
        {0, 4, kDateSpecifyMode, true},   {42, 4, kDateSpecifyMode, true},
    };
    const QDateTime date(QDate(2024, 5, 17), QTime(9, 30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Has to be in place before the row is built, because the stored relation is read as the
        // row opens. A new capture for each case keeps one case's message out of the next.
        LogCapture log;
        // Each case gets a date, a count and a unit, whether or not its relation uses them; the
        // checks below look just at those its mode shows.
        CriterionView& shown =
            row(criterion("DateCreatedRuleCriterion",
                          {{"rel", c.stored}, {"date", date}, {"count", 3}, {"unit", 1}}));
        EXPECT_EQ(shown.attr(), kAttrDateCreated);
        EXPECT_EQ(shown.mode(), c.mode);
        EXPECT_EQ(shown.relationPopUp()->currentData().toInt(), c.shown);
        EXPECT_EQ(log.text().contains(QStringLiteral("relation")), c.logged)
            << log.text().toStdString();
        // Stored again, the relation is the one the menu shows, with its values.
        model::RuleCriterion* again = shown.ruleCriterion(*context);
        EXPECT_EQ(again->rel(), c.shown);
        if (c.mode == kDateSpecifyMode) {
            EXPECT_EQ(again->value(u"date").toDateTime(), date);
        }
        if (c.mode == kDateWithinMode) {
            EXPECT_EQ(again->value(u"count").toInt(), 3);
            EXPECT_EQ(again->value(u"unit").toInt(), 1);
        }
    }
}

TEST_F(CriterionEditorDates, TheMenuOffersIsNotAndStoresBeforeAndAfterAsLessAndGreater) {
    CriterionView& date = row();
    date.goToAttribute(kAttrDateModified);
    // 4 comes last, after the mode with a count and unit, so the row must also find its way back
    // to the mode with a date field.
    for (const auto& [chosen, mode] : {std::pair{5, kDateSpecifyMode},
                                       {6, kDateSpecifyMode},
                                       {7, kDateSpecifyMode},
                                       {8, kDateMode},
                                       {9, kDateWithinMode},
                                       {4, kDateSpecifyMode}}) {
        choose(date.relationPopUp(), chosen);
        EXPECT_EQ(date.mode(), mode) << chosen;
        // Before and after are stored as 6 and 7, not as 10 and 11, the other stored forms that
        // reopen as the same entries.
        EXPECT_EQ(date.ruleCriterion(*context)->rel(), chosen);
    }
}

TEST_F(CriterionEditorDates, ADateTypedInTheLocalesFormatIsStoredToTheMinute) {
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // Comes before the row so that the date field is made under this locale, and lasts for the
        // whole pass because sectionText asks the default QLocale for the clock and the AM/PM
        // texts.
        ScopedLocale scoped(locale);
        CriterionView& date = row();
        date.goToAttribute(kAttrDateModified);
        ASSERT_EQ(date.mode(), kDateSpecifyMode);
        // Chosen to expose mix-ups: day and month swapped would give 11 May, 14 needs converting
        // on a 12-hour clock, and minute 7 needs its leading zero.
        const QDateTime typed(QDate(2023, 11, 5), QTime(14, 7));
        QDateTimeEdit* field = date.dateField();
        field->setFocus();
        // Typed as a user does, section by section in the locale's order.
        for (int i = 0; i < field->sectionCount(); ++i) {
            const QDateTimeEdit::Section section = field->sectionAt(i);
            field->setSelectedSection(section);
            QTest::keyClicks(field, sectionText(section, typed));
        }
        // Return makes the field take the typed text as its value before it is read.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), locale.toString(typed, field->displayFormat()));
        model::RuleCriterion* built = date.ruleCriterion(*context);
        EXPECT_EQ(built->value(u"date").toDateTime(), typed);
        // The seconds of a date chosen another way are dropped as well.
        field->setDateTime(typed.addSecs(59));
        // 14:07:59 is stored as 14:07, cut off and not rounded up to 14:08.
        EXPECT_EQ(date.ruleCriterion(*context)->value(u"date").toDateTime(), typed);
    }
}

TEST_F(CriterionEditorReopening, EveryLeafReopensWithItsRelationAndValuesAndIsStoredTheSame) {
    // The entity alone does not settle the kind of row: a PathRuleCriterion opens as a path text
    // with relation 3 but as a specific file with 4 or 5.
    const struct {
        const char* entity;
        QVariantMap keys;
        int attr;
        int mode;
    } cases[] = {
        {"FileNameRuleCriterion", {{"rel", 2}, {"text", "draft"}}, kAttrName, kNameMode},
        {"FileExtensionRuleCriterion", {{"rel", 4}, {"text", "tmp"}}, kAttrExtension, kNameMode},
        {"CommentsRuleCriterion", {{"rel", 0}, {"text", "keep"}}, kAttrComment, kNameMode},
        {"PathRuleCriterion", {{"rel", 3}, {"text", "/srv/cache"}}, kAttrPath, kPathMode},
        {"PathRuleCriterion",
         {{"rel", 4}, {"text", "/srv/a"}},
         kAttrSpecificFile,
         kSpecificFileMode},
        {"PathRuleCriterion",
         {{"rel", 5}, {"text", "/srv/b"}},
         kAttrSpecificFile,
         kSpecificFileMode},
        {"KindRuleCriterion", {{"rel", 5}, {"kind", 1}}, kAttrKind, kKindMode},
        {"LabelRuleCriterion", {{"rel", 4}, {"label", 3}}, kAttrLabel, kLabelMode},
        {"SizeRuleCriterion", {{"rel", 7}, {"size", 1048576}}, kAttrSize, kSizeMode},
        {"SizeRuleCriterion", {{"rel", 6}, {"size", 1000}}, kAttrSize, kSizeMode},
        {"TypeRuleCriterion", {{"rel", 4}, {"type", 0x54455854u}}, kAttrType, kTypeMode},
        {"CreatorRuleCriterion", {{"rel", 5}, {"creator", 0x74747874u}}, kAttrCreator, kTypeMode},
        {"VisibilityRuleCriterion", {{"visible", 0}}, kAttrVisibility, kVisibleMode},
        {"XAttrRuleCriterion",
         {{"rel", 1}, {"attrName", "project"}, {"text", "x"}},
         kAttrXattr,
         kXattrMode},
        {"DateModifiedRuleCriterion", {{"rel", 8}}, kAttrDateModified, kDateMode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entity);
        CriterionView& shown = row(criterion(c.entity, c.keys));
        EXPECT_EQ(shown.attr(), c.attr);
        EXPECT_EQ(shown.mode(), c.mode);
        model::RuleCriterion* again = shown.ruleCriterion(*context);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->entityName(), QLatin1String(c.entity));
        // Values are compared as text, so the number type in the table and the one the criterion
        // returns need not be the same.
        for (auto it = c.keys.cbegin(); it != c.keys.cend(); ++it)
            EXPECT_EQ(again->value(it.key()).toString(), it.value().toString())
                << it.key().toStdString();
    }
}

TEST_F(CriterionEditorReopening, AGroupReopensWithItsMembersInOrderAndNumbersThemAgain) {
    model::RuleCriterion* group = criterion("ORRuleCriterion");
    // Added as c, a, b with orders 20, 0 and 10, so neither the order of adding nor the old
    // numbers match the expected a, b, c with 0, 1, 2.
    const char* names[] = {"c", "a", "b"};
    const double orders[] = {2, 0, 1};
    for (int i = 0; i < 3; ++i)
        group->addToMany(u"criteria", criterion("FileNameRuleCriterion",
                                                {{"text", names[i]}, {"order", orders[i] * 10}}));
    CriterionView& shown = row(group);
    EXPECT_TRUE(shown.isGroup());
    EXPECT_EQ(shown.relationPopUp()->currentData().toInt(), kGroupAny);
    ASSERT_EQ(shown.children().size(), 3);
    model::RuleCriterion* again = shown.ruleCriterion(*context);
    EXPECT_EQ(again->entityName(), QStringLiteral("ORRuleCriterion"));
    QStringList texts;
    QList<double> numbers;
    // Names and numbers are checked apart: members in the right order that kept 0, 10 and 20 would
    // pass the first check alone.
    for (const model::RuleCriterion* member : again->members()) {
        texts << member->value(u"text").toString();
        numbers << member->value(u"order").toDouble();
    }
    EXPECT_EQ(texts, QStringList({"a", "b", "c"}));
    EXPECT_EQ(numbers, QList<double>({0, 1, 2}));
}

TEST_F(CriterionEditorFields, TheLabelMenuShowsEachLabelsColourAsASwatch) {
    CriterionView& label = row();
    label.goToAttribute(kAttrLabel);
    QComboBox* menu = label.labelPopUp();
    // The menu's order, which is not the order of the tags.
    const QList<int> tags = {0, 6, 7, 5, 2, 4, 3, 1};
    ASSERT_EQ(menu->count(), tags.size());
    // Read by menu position below, so these entries have to come in the same order as the menu.
    const QList<LabelMenuEntry> entries = labelMenuEntries();
    for (int i = 0; i < menu->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu->itemData(i).toInt(), tags[i]);
        const QIcon icon = menu->itemIcon(i);
        if (i == 0) {
            // The entry with tag 0 has no swatch, so there is no pixel to compare.
            EXPECT_TRUE(icon.isNull());
            continue;
        }
        // The swatch's middle is the label's colour, shaded by at most a tenth.
        const QImage swatch = icon.pixmap(QSize(28, 14)).toImage();
        const QColor middle = swatch.pixelColor(swatch.width() / 2, swatch.height() / 2);
        // Channels run from 0 to 1, so 0.1 is the tenth allowed for the shading.
        EXPECT_NEAR(middle.redF(), entries[i].color.redF(), 0.1);
        EXPECT_NEAR(middle.greenF(), entries[i].color.greenF(), 0.1);
        EXPECT_NEAR(middle.blueF(), entries[i].color.blueF(), 0.1);
    }
    // Tag 4 sits at index 5, so a row that stored the index in place of the tag would fail here.
    choose(menu, 4);
    EXPECT_EQ(label.ruleCriterion(*context)->value(u"label").toInt(), 4);
}
