/*
 * Checks how one criterion row takes its values from a file, whether dropped on it or picked in
 * its file panel. A real file is prepared with a known name, size, modification time and extended
 * attributes; the row is then switched from attribute to attribute, and the fields it shows are
 * compared with the file. What the row would store is checked for date and size. Other tests cover
 * drags that must be refused, files that can't be read, and a cancelled panel.
 */
#include "CriterionRowFixture.h"

#include "core/fs/ItemAttributes.h"
#include "editor/rules/CriterionCodes.h"
#include "editor/rules/CriterionKinds.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/xattr.h>

using namespace vorn;
using namespace vorn::editor;
using namespace vorn::test;

namespace {

class CriterionEditorDrop : public CriterionRowFixture {
protected:
    void SetUp() override {
        CriterionRowFixture::SetUp();
        // The name has two dots, so the extension has to come from the last one, and 3001 bytes is
        // not a whole number of KB.
        path = dir.writeFile(QStringLiteral("Reports/summary.final.pdf"), QByteArray(3001, 'x'));
        QFile file(path);
        // setFileTime works on an open file, so the file is opened again after its contents were
        // written.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        // Setting an extended attribute leaves the modification time alone, so the time set above
        // still holds.
        setAttribute("user.xdg.comment", "for the board");
        setAttribute("user.project", "apollo");
    }
    // Flags of 0 create the attribute or replace it. The assertion fails where the temporary
    // folder's file system does not support user attributes, and it prints which one was being
    // set.
    void setAttribute(const char* name, const QByteArray& value) {
        ASSERT_EQ(::setxattr(QFile::encodeName(path).constData(), name, value.constData(),
                             size_t(value.size()), 0),
                  0)
            << name;
    }
    // Drops the files on the row as a file manager's drag does; whether the row took it.
    static bool drop(CriterionView& row, const QStringList& files) {
        // The events keep just a pointer to the data, so it has to outlive both of them.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        data.setUrls(urls);
        const QPoint at = row.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&row, &enter);
        // A row that refuses the enter event would get no drop in a real drag, so none is sent.
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&row, &dropped);
        return dropped.isAccepted();
    }

    QString path;
    // A whole minute in local time, so the comparison with the date field can be exact.
    const QDateTime modified = QDateTime(QDate(2022, 8, 9), QTime(10, 11));
};

} // namespace

TEST_F(CriterionEditorDrop, ADroppedFileFillsEveryAttributeTheRowSwitchesTo) {
    CriterionView& shown = row();
    shown.goToAttribute(kAttrName);
    ASSERT_TRUE(drop(shown, {path}));
    EXPECT_EQ(shown.textField()->text(), QStringLiteral("summary.final.pdf"));

    // Each attribute shows the same file's value without another drop.
    choose(shown.attributePopUp(), kAttrExtension);
    EXPECT_EQ(shown.textField()->text(), QStringLiteral("pdf"));
    choose(shown.attributePopUp(), kAttrComment);
    EXPECT_EQ(shown.textField()->text(), QStringLiteral("for the board"));
    choose(shown.attributePopUp(), kAttrPath);
    EXPECT_EQ(shown.textField()->text(), path);
    choose(shown.attributePopUp(), kAttrSpecificFile);
    EXPECT_EQ(shown.textField()->text(), path);
    EXPECT_TRUE(shown.specificFileIsSet());
    choose(shown.attributePopUp(), kAttrSize);
    // In KB six decimals would read back 3000 bytes: the exact size is shown.
    EXPECT_EQ(shown.sizeField()->text(), QStringLiteral("3001"));
    EXPECT_EQ(shown.sizeUnitPopUp()->currentData().toInt(), 4);
    choose(shown.attributePopUp(), kAttrKind);
    // A plain file selects the entry with data 0; the folder in the panel test below selects 1.
    EXPECT_EQ(shown.kindPopUp()->currentData().toInt(), 0);
    choose(shown.attributePopUp(), kAttrDateModified);
    EXPECT_EQ(shown.mode(), kDateSpecifyMode);
    EXPECT_EQ(shown.dateField()->dateTime(), modified);
    EXPECT_EQ(shown.ruleCriterion(*context)->value(u"date").toDateTime(), modified);
    // The creation date is the one the file system keeps for the file.
    const Result<fs::ItemAttributes> attributes = fs::ItemAttributes::fromPath(path);
    ASSERT_TRUE(attributes.ok());
    const QDateTime created = attributes.value().creationDate().toLocalTime();
    ASSERT_TRUE(created.isValid());
    choose(shown.attributePopUp(), kAttrDateCreated);
    EXPECT_EQ(shown.mode(), kDateSpecifyMode);
    // Compared in whole minutes, since the file system's time has seconds that the field need not
    // keep: 10:11:42 and 10:11:00 count as equal.
    EXPECT_EQ(shown.dateField()->dateTime().toSecsSinceEpoch() / 60,
              created.toSecsSinceEpoch() / 60);
    choose(shown.attributePopUp(), kAttrXattr);
    // The file carries two user attributes. With no key typed, the row offers project, written
    // without its "user." prefix.
    EXPECT_EQ(shown.xattrKeyField()->text(), QStringLiteral("project"));
    EXPECT_EQ(shown.xattrValueField()->text(), QStringLiteral("apollo"));
    choose(shown.attributePopUp(), kAttrVisibility);
    EXPECT_EQ(shown.relationPopUp()->currentData().toInt(), 1);

    // The size stored is the file's to the byte.
    choose(shown.attributePopUp(), kAttrSize);
    // The row has been through several other attributes since it first showed the size, and the
    // exact number must survive the way back.
    EXPECT_EQ(shown.ruleCriterion(*context)->value(u"size").toULongLong(), 3001ull);
}

TEST_F(CriterionEditorDrop, ANamedAttributeIsReadFromTheFileAndWhatWasTypedStaysForOtherFiles) {
    CriterionView& shown = row();
    shown.goToAttribute(kAttrXattr);
    // A key typed before the drop picks which attribute is read, and it stays as typed, prefix
    // included.
    shown.xattrKeyField()->setText(QStringLiteral("user.xdg.comment"));
    ASSERT_TRUE(drop(shown, {path}));
    EXPECT_EQ(shown.xattrKeyField()->text(), QStringLiteral("user.xdg.comment"));
    EXPECT_EQ(shown.xattrValueField()->text(), QStringLiteral("for the board"));

    // A file that can't be read still gives its name and path.
    const QString gone = dir.filePath(QStringLiteral("gone.txt"));
    ASSERT_TRUE(drop(shown, {gone}));
    choose(shown.attributePopUp(), kAttrName);
    EXPECT_EQ(shown.textField()->text(), QStringLiteral("gone.txt"));
    choose(shown.attributePopUp(), kAttrComment);
    // The missing file has no comment to offer, so the one from the first drop stays.
    EXPECT_EQ(shown.textField()->text(), QStringLiteral("for the board"));
}

TEST_F(CriterionEditorDrop, OnlyLocalFilesAreTaken) {
    CriterionView& shown = row();
    QMimeData text;
    // Plain text that looks like a path is still not a file URL.
    text.setText(QStringLiteral("/etc/hosts"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(&shown, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/file.txt"))});
    QDragEnterEvent remoteEnter(QPoint(5, 5), Qt::CopyAction, &remote, Qt::LeftButton, {});
    QApplication::sendEvent(&shown, &remoteEnter);
    EXPECT_FALSE(remoteEnter.isAccepted());
    // Refused at the enter event, neither drag may leave a value in the row.
    EXPECT_TRUE(shown.values().isEmpty());
}

TEST_F(CriterionEditorDrop, TheChooseButtonTakesAFolderAsWellAsAFile) {
    CriterionView& shown = row();
    ASSERT_EQ(shown.attr(), kAttrSpecificFile);
    // The leading dot makes the folder hidden, which the panel's filter and the visibility check
    // below both rely on.
    const QString folder = dir.makeFolder(QStringLiteral("Reports/.cache"));
    QTest::mouseClick(shown.chooseButton(), Qt::LeftButton);
    // The click returns while the panel is open, so the test can find it as a child of the row and
    // operate it.
    auto* panel = shown.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(panel->filter().testFlag(QDir::Hidden));
    panel->selectFile(folder);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so it still
    // runs the file dialog's own version.
    static_cast<QDialog*>(panel)->accept();
    EXPECT_EQ(shown.textField()->text(), folder);
    EXPECT_TRUE(shown.specificFileIsSet());
    choose(shown.attributePopUp(), kAttrKind);
    EXPECT_EQ(shown.kindPopUp()->currentData().toInt(), 1);
    choose(shown.attributePopUp(), kAttrVisibility);
    EXPECT_EQ(shown.relationPopUp()->currentData().toInt(), 0);

    // Cancelled, the panel changes nothing.
    QTest::mouseClick(shown.chooseButton(), Qt::LeftButton);
    // Looked up again rather than reusing the pointer from the first, already closed panel.
    panel = shown.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    panel->selectFile(path);
    panel->reject();
    choose(shown.attributePopUp(), kAttrPath);
    // The folder's path is still there, although the PDF was selected before the panel was
    // cancelled.
    EXPECT_EQ(shown.textField()->text(), folder);
}
