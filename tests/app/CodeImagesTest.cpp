/*
 * These tests check the pictures and the styled text the application shows for event codes,
 * actions, toolbar items and roots. Pictures are compared pixel by pixel with the named image
 * expected, and the first two tests repeat this under a missing icon theme and a real one. The
 * tests of roots insert model objects through a fixture and choose by the last seen path whether a
 * volume counts as mounted. The last test draws everything on one sheet and saves it as a file
 * instead of comparing it.
 */
#include "app/roots/CodeImages.h"
#include "app/roots/NamedImages.h"
#include "app/roots/RootDisplay.h"
#include "app/roots/RootIconArchive.h"
#include "app/roots/RootsFromPaths.h"
#include "app/window/ToolbarItemTable.h"
#include "core/codes/EventCodes.h"
#include "core/model/DiskImageRoot.h"
#include "core/model/NetworkVolumeRoot.h"
#include "core/model/PathRoot.h"

#include "core/model/ModelFixture.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPainter>

using namespace vorn;

namespace {

// Icons from a given theme for the life of the object: none at all, or a real one.
class IconTheme {
public:
    // The fallback theme is replaced too, since Qt would otherwise take icons from it when the
    // named theme has none. The old names are read in the initialisers, before either is changed.
    explicit IconTheme(const QString& name)
        : previous_(QIcon::themeName()), previousFallback_(QIcon::fallbackThemeName()) {
        QIcon::setThemeName(name);
        QIcon::setFallbackThemeName(name);
    }
    // Restoring in the destructor also covers a failed ASSERT, which returns from the middle of a
    // test.
    ~IconTheme() {
        QIcon::setThemeName(previous_);
        QIcon::setFallbackThemeName(previousFallback_);
    }

private:
    QString previous_, previousFallback_;
};

// The first name stands for a system without a usable theme, where the application must still find
// a picture for everything.
const char* const kThemes[] = {"vorn-no-such-theme", "Adwaita"};

// QImage's comparison also looks at the pixel format, so both sides are brought to one format
// first. A null pixmap stays a null image, which callers can still test for.
QImage pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(CodeImages, CodesAndActionsShowTheirNamedPicturesAt16Pixels) {
    struct Case {
        // A function rather than a pixmap: the table is built before a theme is set, and the
        // picture must be fetched anew under each theme in the loop below.
        std::function<QPixmap()> image;
        const char* name; // nullptr: no picture
        const char* what;
    };
    const Case cases[] = {
        {[] { return app::imageForCode(0); }, "Act_Delete16", "success code 0"},
        {[] { return app::imageForCode(1); }, "Act_Delete16", "success code 1: a deletion"},
        {[] { return app::imageForCode(3); }, "Act_Copy16", "success code 3: a copy"},
        {[] { return app::imageForCode(event::kCouldntFindDisk); }, "Error16", "an error"},
        {[] { return app::imageForAction(0); }, "Act_Nothing16", "action nothing"},
        {[] { return app::imageForAction(1); }, "Act_Excluded16", "action excluded"},
        {[] { return app::imageForAction(4); }, "Act_Conflict16", "action conflict"},
        {[] { return app::imageForAction(5); }, "Error16", "action error"},
        {[] { return app::imageForAction(6); }, nullptr, "action 6"},
        {[] { return app::imageForAction(7); }, nullptr, "action 7"},
        {[] { return app::imageForAction(10); }, nullptr, "action 10"},
        {[] { return app::imageForAction(12); }, "Act_Copy16", "a copy to a root"},
        {[] { return app::imageForAction(-1); }, nullptr, "no action"},
    };
    for (const char* theme : kThemes) {
        IconTheme icons(QString::fromLatin1(theme));
        for (const Case& c : cases) {
            const QPixmap image = c.image();
            if (!c.name) {
                EXPECT_TRUE(image.isNull()) << theme << ": " << c.what;
                continue;
            }
            ASSERT_FALSE(image.isNull()) << theme << ": " << c.what;
            // The size is in device-independent pixels, so a 32 pixel image with a ratio of 2 also
            // counts as 16.
            EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(16, 16))
                << theme << ": " << c.what;
            EXPECT_EQ(pixels(image), pixels(app::namedImage(QString::fromLatin1(c.name))))
                << theme << ": " << c.what;
        }
        bool warningSeen = false;
        // The first code below 200 that is defined and has severity 1 serves as the sample
        // warning. Codes without an entry are passed over.
        for (std::uint32_t code = 0; code < 200 && !warningSeen; ++code)
            if (eventInfo(code) && severityForEventCode(code) == 1) {
                EXPECT_EQ(pixels(app::imageForCode(code)), pixels(app::namedImage("Warning16")));
                warningSeen = true;
            }
        // Without this check the test would pass unnoticed if no code in the range were a warning.
        EXPECT_TRUE(warningSeen);
    }
}

TEST(CodeImages, EveryToolbarItemHasAPictureOfItsOwnWithOrWithoutAnIconTheme) {
    for (const char* theme : kThemes) {
        SCOPED_TRACE(theme);
        IconTheme icons(QString::fromLatin1(theme));
        // The list starts empty for each theme, so pictures are compared only with others drawn
        // under the same theme.
        QList<QPair<QString, QImage>> seen;
        for (const QString& identifier : app::allowedToolbarItemIdentifiers()) {
            const app::ToolbarItemDefinition* item = app::toolbarItemDefinition(identifier);
            // Identifiers without a definition and items shown as controls have no picture to
            // compare.
            if (!item || item->isControl()) continue;
            const QString name = QString::fromLatin1(item->image);
            const QImage image = pixels(app::namedImage(name));
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            // Each picture is compared with all those before it and added only afterwards, so
            // every pair is checked once and none against itself.
            for (const auto& [other, otherImage] : seen)
                EXPECT_NE(image, otherImage)
                    << name.toStdString() << " looks like " << other.toStdString();
            seen.append({name, image});
        }
    }
}

TEST(CodeImages, BadgeStandsOutByHalfItsWidthCentredOnTheRight) {
    QPixmap image(32, 32);
    image.fill(Qt::red);
    QPixmap badge(16, 16);
    badge.fill(Qt::blue);
    // Half of the 16 pixel badge sticks out, so the result is 32 + 8 = 40 wide. The badge covers x
    // from 24 to 39 and, centred in the height, y from (32 - 16) / 2 = 8 to 23. The pixels checked
    // below lie just inside and just outside these edges.
    const QImage badged = pixels(app::badgeImage(image, badge));
    ASSERT_EQ(badged.size(), QSize(40, 32));
    EXPECT_EQ(badged.pixelColor(24, 8), QColor(Qt::blue));  // the badge's corner
    EXPECT_EQ(badged.pixelColor(39, 23), QColor(Qt::blue)); // and its opposite one
    EXPECT_EQ(badged.pixelColor(23, 8), QColor(Qt::red));   // the image beside it
    EXPECT_EQ(badged.pixelColor(24, 7), QColor(Qt::red));   // and above it
    EXPECT_EQ(badged.pixelColor(35, 2).alpha(), 0);         // nothing past the image's edge
    EXPECT_EQ(badged.pixelColor(35, 29).alpha(), 0);
}

TEST(CodeImages, TextBesideAPictureIsRaisedAndThePictureIsNot) {
    const app::AttributedText line = app::iconAndTextString(QStringLiteral("Success16"), "Done");
    ASSERT_EQ(line.runs().size(), 2);
    EXPECT_EQ(line.runs()[0].image.deviceIndependentSize().toSize(), QSize(16, 16));
    EXPECT_EQ(line.runs()[0].baselineOffset, 0);
    EXPECT_EQ(line.runs()[1].text, QStringLiteral("Done"));
    EXPECT_EQ(line.runs()[1].baselineOffset, 4.0);

    const app::AttributedText event = app::prettifiedDescriptionForCode(event::kCouldntFindDisk);
    // The picture adds no characters to the plain text; the space that sets it apart from the
    // description does.
    EXPECT_EQ(event.plainText(), u' ' + descriptionForCode(event::kCouldntFindDisk));
    EXPECT_EQ(event.runs().last().baselineOffset, 3.0);
}

class CodeImagesOfRoots : public test::ModelFixture {
protected:
    // T must be the class that belongs to the entity name. The last seen path decides the case
    // under test: the temporary folder exists, while away() does not.
    template <typename T>
    T* volume(const char* entity, const QString& name, const QString& lastSeen) {
        T* root = insert<T>(entity);
        root->setValue(u"volumeName", name);
        root->setValue(u"lastSeenFSPath", lastSeen);
        return root;
    }
    // The link is set on the folder, yet the tests pass the container to the display functions,
    // which have to find the folder from there.
    model::PathRoot* folderIn(model::Root* container, const QString& path) {
        auto* folder = insert<model::PathRoot>("PathRoot");
        folder->setPath(path);
        folder->setToOne(u"containedByRoot", container);
        return folder;
    }
    // No test creates this path, so a volume last seen here is not found.
    QString away() const { return dir.filePath(QStringLiteral("not-mounted")); }
};

TEST_F(CodeImagesOfRoots, VolumesThatAreAwayShowTheirKindsPicture) {
    const QImage image =
        pixels(app::volumeIcon(*volume<model::DiskImageRoot>("DiskImageRoot", "Photos", away())));
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image, pixels(app::namedImage("DefaultDiskImage").scaled(32, 32)));
    EXPECT_EQ(pixels(app::volumeIcon(
                  *volume<model::NetworkVolumeRoot>("NetworkVolumeRoot", "share", away()))),
              pixels(app::namedImage("GenericFileServerIcon").scaled(32, 32)));

    // An icon kept with the root wins.
    auto* kept = volume<model::DiskImageRoot>("DiskImageRoot", "Kept", away());
    QPixmap green(32, 32);
    green.fill(Qt::green);
    // The volume is still away, so the green square can only come from the icon stored with the
    // root, not from its kind's picture.
    app::setStoredIcon(*kept, green);
    EXPECT_EQ(pixels(app::volumeIcon(*kept)), pixels(green));
    EXPECT_EQ(pixels(app::rootIcon(*kept)), pixels(green));
    EXPECT_TRUE(app::rootIcon(*insert<model::Root>("Root")).isNull());
    EXPECT_EQ(pixels(app::rootIcon(*insert<model::Root>("ItemizedRoot"))),
              pixels(app::namedImage("FolderList32")));
}

TEST_F(CodeImagesOfRoots, AFolderOnAVolumeReadsAsTheFolderOnTheVolume) {
    auto* backup = volume<model::VolumeRoot>("VolumeRoot", "Backup Disk", dir.path());
    folderIn(backup, QStringLiteral("Documents"));
    const app::AttributedText withIcon = app::attributedStringValueWithLeadingIcon(*backup, true);
    // Both spaces before the name are expected: one ends "on", the other separates the icon from
    // the name. The icon itself is run 2 and leaves no trace in the plain text.
    EXPECT_EQ(withIcon.plainText(), QStringLiteral("Documents on  Backup Disk"));
    ASSERT_EQ(withIcon.runs().size(), 4);
    EXPECT_FALSE(withIcon.runs()[2].image.isNull()); // the volume's icon before its name
    EXPECT_EQ(withIcon.runs()[2].image.deviceIndependentSize().toSize(), QSize(16, 16));
    // Run 2 is left out because it is the icon; only the text around it is raised.
    for (int text : {0, 1, 3})
        EXPECT_EQ(withIcon.runs()[text].baselineOffset, 3.0) << text;

    // A folder "/" is the volume itself: its icon and name only.
    auto* whole = volume<model::VolumeRoot>("VolumeRoot", "Backup Disk", dir.path());
    folderIn(whole, QStringLiteral("/"));
    // Leaving out the icon does not remove the space before the name, so the plain text is the
    // same both ways.
    for (bool leadingIcon : {true, false}) {
        const app::AttributedText text =
            app::attributedStringValueWithLeadingIcon(*whole, leadingIcon);
        EXPECT_EQ(text.plainText(), QStringLiteral(" Backup Disk"));
        EXPECT_EQ(text.runs().first().image.isNull(), !leadingIcon);
    }

    // A folder inside an image file inside a folder reads as the innermost folder on the image.
    const QString file = dir.writeFile(QStringLiteral("Photos.img"), "image");
    auto* imageFile = insert<model::PathRoot>("PathRoot");
    imageFile->setPath(file);
    auto* image = volume<model::DiskImageRoot>("DiskImageRoot", "Photos", away());
    // The chain runs from the image file to the disk image it holds and on to the folder 2024
    // inside that. The call gets the outermost root, and the file's own path does not appear in
    // the result.
    image->setToOne(u"containedByRoot", imageFile);
    folderIn(image, QStringLiteral("2024"));
    EXPECT_EQ(app::attributedStringValueWithLeadingIcon(*imageFile, false).plainText(),
              QStringLiteral("2024 on  Photos"));
}

// A sheet of every named image at its size, and of each kind of root as it reads, for a
// person to review the pictures chosen.
TEST_F(CodeImagesOfRoots, ScreenshotOfEveryNamedImageAndEachKindOfRoot) {
    IconTheme icons(QStringLiteral("Adwaita"));
    QList<app::AttributedText> lines;
    const QStringList names = app::namedImageNames();
    for (const QString& name : names)
        lines << app::imageAndTextString(app::namedImage(name), u' ' + name, 3.0);

    const QString folder = dir.makeFolder(QStringLiteral("Projects/Vorn"));
    QList<model::Root*> roots{app::parseNewPath(folder, true, false, *context),
                              app::parseNewPathAllLocal(folder, false, false, *context)};
    // These volumes are away, so the sheet shows the pictures of their kinds and does not depend
    // on what is mounted.
    auto* backup = volume<model::VolumeRoot>("VolumeRoot", "Backup Disk", away());
    folderIn(backup, QStringLiteral("Documents"));
    auto* image = volume<model::DiskImageRoot>("DiskImageRoot", "Photos", away());
    auto* server = volume<model::NetworkVolumeRoot>("NetworkVolumeRoot", "media", away());
    folderIn(server, QStringLiteral("Films"));
    roots << backup << image << server << insert<model::Root>("ItemizedRoot");
    for (const model::Root* root : roots) {
        lines << app::attributedStringValueWithLeadingIcon(*root, true);
        lines << app::prettifiedStringForRoot(*root);
    }
    lines << app::prettifiedDescriptionForCode(0) << app::prettifiedDescriptionForCode(3)
          << app::prettifiedDescriptionForCode(event::kCouldntFindDisk);

    const int width = 520;
    QList<int> heights;
    int height = 0;
    for (const app::AttributedText& line : lines)
        height += heights.emplace_back(std::max(24, line.sizeHint().height() + 8));
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    const QPalette palette = QApplication::palette();
    sheet.fill(palette.color(QPalette::Base));
    QPainter painter(&sheet);
    int top = 0;
    // The step adds the height of the line just painted and only then moves the index on, so top
    // is where the next line begins.
    for (qsizetype i = 0; i < lines.size(); top += heights[i++])
        lines[i].paint(painter, QRect(8, top, width - 16, heights[i]), palette);
    // Painting must end before the image is saved, while the painter is still in scope.
    painter.end();
    const QString screenshots =
        qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    // mkpath also succeeds when the folder exists, so a later run replaces the earlier sheet.
    ASSERT_TRUE(QDir().mkpath(screenshots));
    EXPECT_TRUE(sheet.save(screenshots + QStringLiteral("/code-images.png")));
}

} // namespace
