/*
 * Drives the schedule pane as a user does: a script is picked in one table, its rules are shown in
 * another, and a sheet for each kind of rule adds or edits them. The fixture opens the main window
 * on the schedule tab, and its helpers turn rows and menu titles into clicks and typed keys. A new
 * rule is in the list as soon as its sheet opens, so OK has to fill it and Cancel has to take it
 * away. The tests follow what the sheets write into the store, and what the scripts table shows
 * for last and next runs. Some also save screenshots.
 */
#include "ScheduleTestSupport.h"

#include "app/window/MainWindow.h"
#include "core/model/ProWeeklySchedule.h"
#include "core/model/Settings.h"
#include "core/util/Paths.h"
#include "daemon/schedules/MonthlySchedule.h"
#include "editor/base/DeletingTableView.h"
#include "editor/schedules/DateRuleSheet.h"
#include "editor/schedules/DelayRuleSheet.h"
#include "editor/schedules/MonthlyRuleSheet.h"
#include "editor/schedules/ProScheduleController.h"
#include "editor/schedules/RunOnMountController.h"
#include "editor/schedules/SchedulePaneView.h"
#include "editor/schedules/SchedulerTableModel.h"
#include "editor/schedules/WeeklyRuleSheet.h"
#include "editor/schedules/WeeklyTimeTransformer.h"
#include "support/ScopedLocale.h"
#include "ui_DateRuleSheet.h"
#include "ui_DelayRuleSheet.h"
#include "ui_MonthlyRuleSheet.h"
#include "ui_WeeklyRuleSheet.h"
#include "widgets/SegmentedControl.h"
#include "widgets/WidgetPixels.h"

#include <QApplication>
#include <QHeaderView>
#include <QTimeEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

class ProScheduleEditor : public ScheduleFixture {
protected:
    void SetUp() override {
        ScheduleFixture::SetUp();
        // The window gets a size and is shown before any click, as the helpers aim at rectangles
        // that the tables work out from their layout.
        window().resize(1000, 700);
        window().show();
        window().selectTab(app::MainWindow::kScheduleTab);
    }
    editor::ProScheduleController& pane() {
        // The cast to a reference throws if the pane is of another type, so a wrong pane ends the
        // test at once.
        return dynamic_cast<editor::SchedulePaneView&>(window().schedulePane()).controller();
    }
    // Finds the script's row in the pane's present sorting, so it works after a sort too. The
    // assertion returns from this helper only; the test goes on even if it fails.
    void selectScript(model::Script& script) {
        const int row = int(pane().sortedScripts().indexOf(&script));
        QTableView& table = pane().allScriptsTable();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          table.visualRect(table.model()->index(row, 0)).center());
        ASSERT_EQ(pane().selectedScript(), &script);
    }
    // Clicks the first cell of the rule's row. A row that isn't there has an empty rectangle, so
    // the caller makes sure that it exists.
    void selectRule(int row) {
        QTableView& table = pane().rulesTable();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          table.visualRect(table.model()->index(row, 0)).center());
    }
    // The add menu's item, chosen as the user does.
    void chooseAdd(const QString& title) {
        // Looks the action up by its text and triggers it without popping up the menu. A title the
        // menu doesn't have fails the test.
        for (QAction* action : pane().addButton().menu()->actions())
            if (action->text() == title) {
                action->trigger();
                return;
            }
        FAIL() << title.toStdString();
    }
    // A real click, so a disabled button takes no notice of it, as for a user.
    static void press(QDialogButtonBox& buttons, QDialogButtonBox::StandardButton which) {
        QTest::mouseClick(buttons.button(which), Qt::LeftButton);
    }
    // Selects the old text first, so the typed keys replace it and do not add to it.
    static void typeInto(QAbstractSpinBox& box, const QString& text) {
        box.setFocus();
        box.selectAll();
        QTest::keyClicks(&box, text);
    }
    // Leaves out objects that are marked deleted but not yet saved, so the count is right before
    // and after a save.
    int storedCount(const QString& entity) {
        int count = 0;
        for (store::ManagedObject* object : context().fetch(entity).value())
            if (!object->isDeleted()) ++count;
        return count;
    }
};

} // namespace

TEST_F(ProScheduleEditor, LastFridayEveryTwoMonthsIsStoredWithTheMasksTheRuleReads) {
    model::Script& script = firstScript();
    selectScript(script);
    // The sheet starts a new monthly rule in the present month, so today's date is the yardstick
    // for the label, the stored start and the stride.
    const QDate today = QDate::currentDate();
    chooseAdd(QStringLiteral("Monthly"));
    editor::MonthlyRuleSheet& sheet = pane().monthlySheet();
    ASSERT_EQ(pane().openSheet(), &sheet);
    EXPECT_EQ(sheet.ui().monthlyStart->text(),
              QStringLiteral("months (starting %1/%2)").arg(today.month()).arg(today.year()));

    // Choosing by week turns off the grid of days and turns on the choice of which week.
    QTest::mouseClick(sheet.ui().byWeekButton, Qt::LeftButton);
    EXPECT_FALSE(sheet.dayCell(1)->isEnabled());
    EXPECT_TRUE(sheet.ui().monthlyWeekType->isEnabled());
    sheet.ui().monthlyWeekType->setCurrentText(QStringLiteral("last"));
    // The popup holds day names in the user's locale, so the name is asked for and not written
    // out. QLocale counts from Monday as 1, so 5 is Friday.
    sheet.ui().monthlyDayOfWeek->setCurrentText(QLocale().dayName(5));
    sheet.ui().monthlyTime->setTime(QTime(7, 45));
    // A stride of 0 is refused and the sheet stays open.
    typeInto(*sheet.ui().monthlySkip, QStringLiteral("0"));
    press(*sheet.ui().buttons, QDialogButtonBox::Ok);
    EXPECT_EQ(pane().openSheet(), &sheet);
    typeInto(*sheet.ui().monthlySkip, QStringLiteral("2"));
    // Taken just before OK, so that the time of the schedule's change must fall between here and
    // the check.
    const QDateTime before = QDateTime::currentDateTime();
    press(*sheet.ui().buttons, QDialogButtonBox::Ok);
    EXPECT_EQ(pane().openSheet(), nullptr);

    ASSERT_EQ(pane().rules().size(), 1);
    auto* rule = dynamic_cast<schedules::MonthlySchedule*>(pane().rules().first());
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(rule->byWeek());
    // The choice "last" is stored as the value 1.
    EXPECT_EQ(rule->weekType(), 1u);
    // The day is stored as one bit and not as a number: Friday is bit 5, so the value is 32.
    EXPECT_EQ(rule->dayOfWeek(), 1u << 5);
    EXPECT_EQ(rule->stride(), 2);
    EXPECT_EQ(rule->hour(), 7);
    EXPECT_EQ(rule->minute(), 45);
    EXPECT_EQ(rule->startingMonth(), today.month());
    EXPECT_EQ(rule->startingYear(), today.year());
    // The first rule of a script is numbered 1: the count once it is added.
    EXPECT_EQ(rule->value(u"order").toInt(), 1);
    EXPECT_TRUE(isBetween(script.settings()->lastScheduleModification(), before,
                          QDateTime::currentDateTime()));
    EXPECT_EQ(pane().rulesTable().model()->index(0, 0).data().toString(), rule->stringValue());

    // The rule runs on a last Friday, in the months its stride gives.
    const std::optional<QDateTime> next = rule->nextRunFromDate(QDateTime::currentDateTime());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->date().dayOfWeek(), 5);
    // A Friday is the last of its month when the day a week later falls in another month.
    EXPECT_NE(next->date().addDays(7).month(), next->date().month());
    // Counts the months from the start across the turn of the year. From November to the January
    // after it, this is 12 + 1 - 11 = 2, which a stride of 2 allows.
    EXPECT_EQ(
        ((next->date().year() - today.year()) * 12 + next->date().month() - today.month()) % 2, 0);

    // Opened again, the sheet shows what was stored.
    selectRule(0);
    // The edit button opens the sheet that belongs to the selected rule, so the monthly sheet held
    // above can be read again.
    QTest::mouseClick(&pane().editButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.mode(), 1);
    EXPECT_EQ(sheet.ui().monthlyWeekType->currentData().toUInt(), 1u);
    EXPECT_EQ(sheet.ui().monthlyDayOfWeek->currentData().toUInt(), 1u << 5);
    EXPECT_EQ(sheet.ui().monthlySkip->value(), 2);
    window().grab();
    saveScreenshot(sheet, QStringLiteral("pro-schedule-monthly.png"));
    press(*sheet.ui().buttons, QDialogButtonBox::Cancel);
    // The sheet was closed with Cancel, and the stored rule still has its stride.
    EXPECT_EQ(rule->stride(), 2);
}

TEST_F(ProScheduleEditor, AOneTimeRuleRunsOnAWholeMinuteWhateverThePickerHeld) {
    selectScript(firstScript());
    chooseAdd(QStringLiteral("One Time"));
    editor::DateRuleSheet& sheet = pane().dateSheet();
    ASSERT_EQ(pane().openSheet(), &sheet);
    // The new rule starts at this minute.
    EXPECT_EQ(sheet.ui().datePicker->dateTime().time().second(), 0);
    // The seconds and milliseconds have to be gone from the stored date: 15:09:26.535 becomes
    // 15:09.
    const QDateTime withSeconds(QDate(2027, 3, 14), QTime(15, 9, 26, 535));
    sheet.ui().datePicker->setDateTime(withSeconds);
    press(*sheet.ui().buttons, QDialogButtonBox::Ok);
    ASSERT_EQ(pane().rules().size(), 1);
    // Brought to local time before it is compared, as the expected value is a local date and time.
    const QDateTime stored = pane().rules().first()->value(u"date").toDateTime().toLocalTime();
    EXPECT_EQ(stored, QDateTime(QDate(2027, 3, 14), QTime(15, 9)));
    // Looked at once more after a save, so the whole minute holds for the saved rule as well.
    ASSERT_TRUE(delegate->saveAction().ok());
    EXPECT_EQ(pane().rules().first()->value(u"date").toDateTime().time().second(), 0);
}

TEST_F(ProScheduleEditor, CancelTakesAwayANewRuleAndLeavesAnEditedOneAsItWas) {
    model::Script& script = firstScript();
    selectScript(script);
    chooseAdd(QStringLiteral("Weekly"));
    ASSERT_EQ(pane().openSheet(), &pane().weeklySheet());
    // The rule exists while its sheet is still open. Cancel therefore has something to undo: the
    // checks below look for it in the pane, in the script's settings and in the store.
    EXPECT_EQ(pane().rules().size(), 1);
    press(*pane().weeklySheet().ui().buttons, QDialogButtonBox::Cancel);
    EXPECT_EQ(pane().rules().size(), 0);
    EXPECT_EQ(script.settings()->toManyCount(u"scheduleRules"), 0);
    EXPECT_EQ(storedCount(QStringLiteral("ProWeeklySchedule")), 0);

    chooseAdd(QStringLiteral("Delay After Last Run"));
    editor::DelayRuleSheet& delay = pane().delaySheet();
    // A delay of 0 is refused and the sheet stays open, so the same sheet can be filled again with
    // 3.
    typeInto(*delay.ui().delayTextField, QStringLiteral("0"));
    press(*delay.ui().buttons, QDialogButtonBox::Ok);
    EXPECT_EQ(pane().openSheet(), &delay);
    typeInto(*delay.ui().delayTextField, QStringLiteral("3"));
    delay.ui().delayUnitPopUp->setCurrentText(QStringLiteral("days"));
    press(*delay.ui().buttons, QDialogButtonBox::Ok);
    ASSERT_EQ(pane().rules().size(), 1);
    store::ManagedObject* rule = pane().rules().first();
    EXPECT_EQ(rule->value(u"value").toInt(), 3);
    // The unit is stored as a number, and days are 1.
    EXPECT_EQ(rule->value(u"unit").toInt(), 1);

    // A double click on the rule opens its sheet.
    QTableView& rules = pane().rulesTable();
    // Selects the rule with a single click before the double click, as a user's first press would.
    selectRule(0);
    QTest::mouseDClick(rules.viewport(), Qt::LeftButton, {},
                       rules.visualRect(rules.model()->index(0, 0)).center());
    ASSERT_EQ(pane().openSheet(), &delay);
    EXPECT_EQ(delay.ui().delayTextField->value(), 3);
    // The 9 stays in the sheet's field: the rule is written on OK, so Cancel leaves the 3 in
    // place.
    typeInto(*delay.ui().delayTextField, QStringLiteral("9"));
    press(*delay.ui().buttons, QDialogButtonBox::Cancel);
    EXPECT_EQ(rule->value(u"value").toInt(), 3);
    // Cancelling an edit must keep the rule, unlike cancelling a new one, so the sheet has to know
    // which of the two it was opened for.
    EXPECT_EQ(pane().rules(), QList<store::ManagedObject*>{rule});
}

TEST_F(ProScheduleEditor, TheWeeklySheetKeepsItsTimesSortedOnceEachAndStoresExactlyThem) {
    selectScript(firstScript());
    chooseAdd(QStringLiteral("Weekly"));
    editor::WeeklyRuleSheet& sheet = pane().weeklySheet();
    // Sets the picker and clicks the add button. Nothing is added by changing the picker alone.
    const auto addTime = [&](int hour, int minute) {
        sheet.ui().timePicker->setTime(QTime(hour, minute));
        QTest::mouseClick(sheet.ui().addTimeButton, Qt::LeftButton);
    };
    addTime(9, 0);
    addTime(7, 0);
    addTime(8, 0);
    // The second 8:00 is dropped, so the list ends with three times and not four.
    addTime(8, 0);
    EXPECT_EQ(sheet.times(), QList<QTime>({QTime(7, 0), QTime(8, 0), QTime(9, 0)}));
    EXPECT_EQ(sheet.ui().timesList->item(0)->text(),
              editor::WeeklyTimeTransformer::transformedValue(QTime(7, 0)));
    // The days are numbered from Sunday, as the rule keeps them.
    QTest::mouseClick(sheet.daysControl().segment(1), Qt::LeftButton);
    QTest::mouseClick(sheet.daysControl().segment(3), Qt::LeftButton);
    press(*sheet.ui().buttons, QDialogButtonBox::Ok);

    auto* rule = dynamic_cast<model::ProWeeklySchedule*>(pane().rules().first());
    ASSERT_NE(rule, nullptr);
    // Segments 1 and 3 are Monday and Wednesday, and each sets the bit of its own number: 2 + 8 =
    // 10.
    EXPECT_EQ(rule->days(), (1u << 1) | (1u << 3));
    EXPECT_EQ(rule->timesAscending(), QList<QTime>({QTime(7, 0), QTime(8, 0), QTime(9, 0)}));
    // The count of stored times shows that no second 8:00 is hidden behind the sorted list.
    EXPECT_EQ(rule->toManyCount(u"times"), 3);

    // Saved again with one time taken away: its old times are gone from the store too.
    selectRule(0);
    QTest::mouseClick(&pane().editButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.times().size(), 3);
    EXPECT_TRUE(sheet.daysControl().isSelected(3));
    // The list is sorted, so row 1 is 8:00, although it was added third.
    sheet.ui().timesList->setCurrentRow(1);
    QTest::mouseClick(sheet.ui().removeTimeButton, Qt::LeftButton);
    press(*sheet.ui().buttons, QDialogButtonBox::Ok);
    EXPECT_EQ(rule->timesAscending(), QList<QTime>({QTime(7, 0), QTime(9, 0)}));
    ASSERT_TRUE(delegate->saveAction().ok());
    // Two times are left for the one rule. If the old ones had merely been cut loose from it, they
    // would still be counted here.
    EXPECT_EQ(storedCount(QStringLiteral("ScheduleTime")), 2);
}

namespace {

// The mean colour of a widget's pixels as drawn.
QColor meanColour(QWidget& widget) {
    // Grabbing renders the widget with its present palette and state, without a need for it to be
    // on top of the screen.
    const QImage image = widget.grab().toImage();
    // The sums are 64 bits wide, so adding up to 255 for every pixel can't overflow them, however
    // large the image.
    qint64 red = 0, green = 0, blue = 0, count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            red += pixel.red();
            green += pixel.green();
            blue += pixel.blue();
            ++count;
        }
    // An image without pixels gives an invalid colour in place of a division by zero.
    return count ? QColor(int(red / count), int(green / count), int(blue / count)) : QColor();
}

} // namespace

TEST_F(ProScheduleEditor, TheWeeklySheetIsFilledFromTheKeyboardAndTakesOnlyARuleThatRuns) {
    selectScript(firstScript());
    chooseAdd(QStringLiteral("Weekly"));
    editor::WeeklyRuleSheet& sheet = pane().weeklySheet();
    // Focus and typed keys are the point of this test, so it waits until the sheet is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QPushButton* ok = sheet.ui().buttons->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);

    // Neither a day nor a time: OK can't be pressed, and Return leaves the sheet open.
    EXPECT_FALSE(ok->isEnabled());
    // Return is the usual way to press a dialog's default button. With no day and no time it must
    // not close the sheet.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());

    // A time typed into the picker as the user tabs to it, and added with the keyboard.
    QTimeEdit& picker = *sheet.ui().timePicker;
    picker.setFocus(Qt::TabFocusReason);
    // Typed without a colon: 21 fills the hours and the edit goes on to the minutes, which take
    // the 30.
    QTest::keyClicks(&picker, QStringLiteral("2130"));
    EXPECT_EQ(picker.time(), QTime(21, 30)) << picker.text().toStdString();
    QTest::keyClick(&picker, Qt::Key_Tab);
    // The Space below is meant for the button that Tab leads to. If the focus were elsewhere, the
    // steps after this would tell nothing, so the test stops.
    ASSERT_EQ(QApplication::focusWidget(), sheet.ui().addTimeButton);
    QTest::keyClick(sheet.ui().addTimeButton, Qt::Key_Space);
    EXPECT_EQ(sheet.times(), QList<QTime>{QTime(21, 30)});
    // A time but no day: still no rule.
    EXPECT_FALSE(ok->isEnabled());

    // Monday chosen with Space on its segment; the chosen segment looks chosen, in a light and
    // a dark palette alike.
    QToolButton* monday = sheet.daysControl().segment(1);
    // The segment is given the focus and pressed with Space, so days can be chosen without a
    // mouse.
    monday->setFocus(Qt::TabFocusReason);
    QTest::keyClick(monday, Qt::Key_Space);
    EXPECT_TRUE(sheet.daysControl().isSelected(1));
    // The same check runs with both palettes on the open sheet, as a highlight that stands out on
    // light buttons may be lost on dark ones.
    for (const auto& [name, palette] : {std::pair{"light", QApplication::palette()},
                                        std::pair{"dark", widgets::test::darkPalette()}}) {
        SCOPED_TRACE(name);
        sheet.setPalette(palette);
        // The highlight is a colour where the buttons are greys: the chosen segment takes its hue.
        QToolButton* tuesday = sheet.daysControl().segment(2);
        // Tuesday is the neighbour that is not chosen and serves as the measure. Greys have a
        // saturation near 0, so the margin of 0.15 asks for a clear colour and not just another
        // shade of grey.
        EXPECT_GT(meanColour(*monday).hsvSaturationF(),
                  meanColour(*tuesday).hsvSaturationF() + 0.15);
        saveScreenshot(sheet, QStringLiteral("weekly-sheet-%1.png").arg(QLatin1String(name)));
    }
    // An empty palette takes the test's own one away, so the sheet follows the application's
    // palette again.
    sheet.setPalette(QPalette());

    // A time and a day are both there now, which is what OK was waiting for.
    ASSERT_TRUE(ok->isEnabled());
    // Return is pressed on the day segment and not on OK, and still accepts the sheet.
    QTest::keyClick(monday, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
    auto* rule = dynamic_cast<model::ProWeeklySchedule*>(pane().rules().first());
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->days(), 1u << 1);
    EXPECT_EQ(rule->timesAscending(), QList<QTime>{QTime(21, 30)});
}

TEST_F(ProScheduleEditor, TheButtonsFollowTheSelectionAndADeleteNumbersTheRestFromZero) {
    // Before a script is chosen there is nothing to add a rule to, so all three buttons are off
    // and the rules table is empty.
    EXPECT_FALSE(pane().addButton().isEnabled());
    EXPECT_FALSE(pane().editButton().isEnabled());
    EXPECT_FALSE(pane().deleteButton().isEnabled());
    EXPECT_EQ(pane().rulesTable().model()->rowCount(), 0);

    model::Script& script = firstScript();
    // The middle rule is of another kind, so a count by kind shows below that this very rule was
    // deleted.
    for (const char* entity : {"DelaySchedule", "DateSchedule", "DelaySchedule"})
        addRule(script, QString::fromUtf8(entity));
    // Rules numbered 0, 1, 2 as a store may hold them.
    selectScript(script);
    EXPECT_TRUE(pane().addButton().isEnabled());
    // A chosen script is enough for adding. Editing and deleting need a chosen rule as well.
    EXPECT_FALSE(pane().editButton().isEnabled());
    ASSERT_EQ(pane().rules().size(), 3);
    // Kept so that the rule that moves up can be recognised by its object after the delete.
    store::ManagedObject* last = pane().rules().last();
    selectRule(1);
    EXPECT_TRUE(pane().editButton().isEnabled());
    EXPECT_TRUE(pane().deleteButton().isEnabled());

    // Another key does nothing; Delete takes the selected rule away.
    pane().rulesTable().setFocus();
    // Delete with Control held is not a delete here, so the three rules stay.
    QTest::keyClick(&pane().rulesTable(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(pane().rules().size(), 3);
    QTest::keyClick(&pane().rulesTable(), Qt::Key_Delete);
    ASSERT_EQ(pane().rules().size(), 2);
    EXPECT_EQ(pane().rules().last(), last);
    // Of the orders 0, 1 and 2 the middle one goes, and the last rule moves from 2 to 1. A delete
    // counts from zero, while a rule added through a sheet takes the new count as its number and
    // so starts at 1.
    EXPECT_EQ(pane().rules()[0]->value(u"order").toInt(), 0);
    EXPECT_EQ(pane().rules()[1]->value(u"order").toInt(), 1);
    EXPECT_EQ(storedCount(QStringLiteral("DateSchedule")), 0);
    // No rule is selected after the delete, so a second press of the button can't take the next
    // one.
    EXPECT_FALSE(pane().deleteButton().isEnabled());

    // Scheduling is switched in the scripts table.
    const QModelIndex enabled =
        pane().scriptsModel().index(0, editor::SchedulerTableModel::kEnabledColumn);
    // Goes through the model with the check state role, the way a click on a check box in the
    // table does. The switch is written to the script's settings.
    EXPECT_TRUE(pane().scriptsModel().setData(enabled, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(script.settings()->schedulingEnabled());
}

// Builds a full pane for a screenshot, with two scripts, a batch, two kinds of rule and a volume,
// and checks just the counts on the way.
TEST_F(ProScheduleEditor, ThePaneWithAScriptsRules) {
    model::Script& photos = firstScript();
    photos.setName(QStringLiteral("Photos to backup disk"));
    model::RunScript* documents = addRunScript(QStringLiteral("Documents mirror"));
    addBatchScript(QStringLiteral("Nightly backups"), {&photos, documents});
    photos.settings()->setValue(u"schedulingEnabled", true);
    auto* weekly = static_cast<model::ProWeeklySchedule*>(
        addRule(photos, QStringLiteral("ProWeeklySchedule")));
    // Bits 1, 3 and 5 stand for Monday, Wednesday and Friday: 2 + 8 + 32 = 42.
    weekly->setValue(u"days", (1u << 1) | (1u << 3) | (1u << 5));
    for (const QTime& time : {QTime(9, 0), QTime(17, 30)}) {
        store::ManagedObject* stored = context().insert(QStringLiteral("ScheduleTime"));
        stored->setValue(u"hour", time.hour());
        stored->setValue(u"minute", time.minute());
        // The times are objects of their own, tied to the rule through its times relation, so each
        // is inserted before it is added.
        weekly->addToMany(u"times", stored);
    }
    store::ManagedObject* delay = addRule(photos, QStringLiteral("DelaySchedule"));
    delay->setValue(u"value", 2);
    delay->setValue(u"unit", 1);
    // The root's path lies below the folder where volumes are mounted, and it is set to run on
    // mounting. This gives the one row that the autorun control is checked for.
    addVolumeRoot(photos, paths::volumeMountFolder() + QStringLiteral("/Backup"))
        ->setValue(u"autorunOnMount", true);
    selectScript(photos);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EXPECT_EQ(pane().rules().size(), 2);
    EXPECT_EQ(pane().autorunControl().rowCount(), 1);
    saveScreenshot(pane(), QStringLiteral("schedule-pane.png"));
}

TEST_F(ProScheduleEditor, TheWeeklyTimeTransformerWritesHoursAndMinutesAsTheLocaleDoes) {
    // Seconds are cut off and not rounded, so 23:59:59 stays 23:59. A QDateTime counts by its time
    // of day. A string, even one that reads like a time, and an invalid time both give an empty
    // text.
    const struct {
        const char* locale;
        QVariant value;
        QString text;
    } cases[] = {
        {"de_DE", QTime(7, 5, 42), QStringLiteral("07:05")},
        {"en_US", QTime(19, 30), QStringLiteral("7:30\u202fPM")},
        {"C", QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59)), QStringLiteral("23:59")},
        {"C", QStringLiteral("09:00"), QString()},
        {"C", QTime(), QString()},
    };
    for (const auto& c : cases) {
        // Holds for one round of the loop, so each case is written in its own locale.
        ScopedLocale locale{QLocale(QString::fromUtf8(c.locale))};
        const QString text = editor::WeeklyTimeTransformer::transformedValue(c.value);
        // Some locale data put a plain space before the day half, some a narrow one.
        EXPECT_EQ(QString(text).replace(QChar(' '), QChar(0x202f)), c.text)
            << c.locale << " " << text.toStdString();
    }
    EXPECT_EQ(editor::WeeklyTimeTransformer::kName, QStringLiteral("WeeklyTime"));
}

TEST_F(ProScheduleEditor, TheSelectedScriptStaysSelectedThroughASortAndShowsNoRunItNeverHad) {
    model::Script& photos = firstScript();
    photos.setName(QStringLiteral("Photos"));
    model::RunScript* archive = addRunScript(QStringLiteral("Archive"));
    // Only the unit is set; the delay's value stays as the new rule has it.
    addRule(*archive, QStringLiteral("DelaySchedule"))->setValue(u"unit", 4);
    selectScript(*archive);
    ASSERT_EQ(pane().rules().size(), 1);

    QHeaderView& header = *pane().allScriptsTable().horizontalHeader();
    // A click five pixels into the first column's header sorts the scripts by that column, which
    // puts Archive before Photos.
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(0) + 5, header.height() / 2));
    EXPECT_EQ(pane().sortedScripts().first(), archive);
    // The sort moves rows, so the selection has to follow the script and not the row number. The
    // rules shown must still be those of Archive.
    EXPECT_EQ(pane().selectedScript(), archive);
    EXPECT_EQ(pane().rules().size(), 1);

    // Never run: no last run, and the next run its delay gives from now (a minute on).
    const int row = int(pane().sortedScripts().indexOf(archive));
    const auto cell = [&](int column) {
        return pane().scriptsModel().index(row, column).data().toString();
    };
    EXPECT_EQ(cell(editor::SchedulerTableModel::kLastRunColumn), QString());
    EXPECT_FALSE(cell(editor::SchedulerTableModel::kNextRunColumn).isEmpty());
    // Photos has no rule, so there is no next run to show and the cell is empty.
    EXPECT_EQ(pane()
                  .scriptsModel()
                  .index(int(pane().sortedScripts().indexOf(&photos)),
                         editor::SchedulerTableModel::kNextRunColumn)
                  .data()
                  .toString(),
              QString());
}

TEST_F(ProScheduleEditor, SortedByTheNextRunEachRowShowsItsScriptsLastRunSavedOrNot) {
    model::Script& photos = firstScript();
    photos.setName(QStringLiteral("Photos"));
    model::RunScript* archive = addRunScript(QStringLiteral("Archive"));
    model::RunScript* spare = addRunScript(QStringLiteral("Spare"));
    // Adds a log of a run that started at the given time and ties it to the script. The log is not
    // saved here, which the second half of the test relies on.
    const auto ran = [this](model::Script& script, const QDateTime& start) {
        store::ManagedObject* log = context().insert(QStringLiteral("RunLog"));
        log->setValue(u"startTime", start);
        log->setToOne(u"parentScript", &script);
    };
    const QDateTime day(QDate(2026, 11, 2), QTime(8, 0));
    // The later run is inserted first, so the last run has to be found by its start time. Taking
    // the log inserted last would show the earlier day.
    ran(photos, day.addDays(2));
    ran(photos, day);
    ran(*archive, day.addDays(7));
    ASSERT_TRUE(delegate->saveAction().ok());
    // Finds the script's row anew at each call, since every sort may move it.
    const auto lastRunShown = [this](model::Script& script) {
        return pane()
            .scriptsModel()
            .index(int(pane().sortedScripts().indexOf(&script)),
                   editor::SchedulerTableModel::kLastRunColumn)
            .data()
            .toString();
    };

    // Every run saved: the sort asks the store for all last runs at once.
    pane().scriptsModel().clickColumn(editor::SchedulerTableModel::kNextRunColumn);
    EXPECT_EQ(lastRunShown(photos), editor::scheduleDateText(day.addDays(2)));
    EXPECT_EQ(lastRunShown(*archive), editor::scheduleDateText(day.addDays(7)));
    // Spare has no run yet, and its cell stays empty instead of showing another script's date.
    EXPECT_EQ(lastRunShown(*spare), QString());

    // A run not yet saved: each script is asked, and the new run counts.
    ran(*spare, day.addDays(1));
    // The second click sorts once more, so the last runs are gathered again with the unsaved one
    // among them.
    pane().scriptsModel().clickColumn(editor::SchedulerTableModel::kNextRunColumn);
    EXPECT_EQ(lastRunShown(*spare), editor::scheduleDateText(day.addDays(1)));
    // Archive's run was saved earlier and must still be found beside the unsaved one.
    EXPECT_EQ(lastRunShown(*archive), editor::scheduleDateText(day.addDays(7)));
}
