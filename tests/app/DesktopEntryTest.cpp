/*
 * Checks the desktop files that the build puts under VORN_BUILD_DIR against the constants the
 * application uses, so that the launcher, the URL scheme and the icon all go by the same names.
 * The policy test reads which consent the maintenance action asks for, and the last test loads
 * every named image under two icon theme setups. The tests need that variable set and
 * desktop-file-validate installed.
 */
#include "app/base/ApplicationIdentity.h"
#include "app/roots/NamedImages.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

QString buildFile(const QString& relative) {
    return qEnvironmentVariable("VORN_BUILD_DIR") + QLatin1Char('/') + relative;
}

// The value of one key of the desktop entry's main group.
QString entryValue(const QString& path, const QString& key) {
    // The first line that starts with the key and "=" wins, whatever group it is in, so the main
    // group has to come first and hold the key. Including the "=" keeps "Name" from matching
    // "Name[de]=". A missing file or key gives an empty string.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '=')) return QString::fromUtf8(line.mid(key.size() + 1));
    return {};
}

} // namespace

TEST(DesktopEntry, IsValidAndNamesTheApplicationAsItsWindowsAndLauncherDo) {
    const QString entry = buildFile(QStringLiteral("share/applications/") + app::kDesktopFileName +
                                    QStringLiteral(".desktop"));
    ASSERT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
    // The output is still unread here when the check above passed, since its message is only built
    // on failure. With the channels merged, it covers warnings on either one.
    EXPECT_TRUE(validate.readAll().isEmpty()) << "no warnings either";

    EXPECT_EQ(app::launcherEntryURI(),
              QStringLiteral("application://") + QFileInfo(entry).fileName());
    EXPECT_EQ(entryValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entryValue(entry, QStringLiteral("Exec")), QStringLiteral("vorn-pro %u"));
    EXPECT_TRUE(entryValue(entry, QStringLiteral("MimeType"))
                    .split(QLatin1Char(';'))
                    .contains(QStringLiteral("x-scheme-handler/") + app::kInternalURLScheme));
    const QString icon = entryValue(entry, QStringLiteral("Icon"));
    EXPECT_EQ(icon, app::kDesktopFileName);
    EXPECT_FALSE(QIcon(buildFile(QStringLiteral("share/icons/hicolor/scalable/apps/") + icon +
                                 QStringLiteral(".svg")))
                     .pixmap(64, 64)
                     .isNull());
}

TEST(DesktopEntry, OneAdministratorsConsentServesTheWholeUpgrade) {
    QFile file(buildFile(QStringLiteral("share/vorn/org.vorn.policy")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString action;
    QMap<QString, QString> maintenance;
    // Remembers the id of the action last opened, so each allow_ element is counted for the action
    // around it; those of other actions are skipped.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("action"))
            action = xml.attributes().value(QLatin1String("id")).toString();
        else if (action == QLatin1String("org.vorn.engine.maintenance") &&
                 xml.name().startsWith(QLatin1String("allow_")))
            maintenance.insert(xml.name().toString(), xml.readElementText());
    }
    // atEnd() is also true after a parse error, so a broken file would otherwise look like one
    // that simply ended.
    ASSERT_FALSE(xml.hasError());
    EXPECT_EQ(maintenance.value(QStringLiteral("allow_active")), QStringLiteral("auth_admin_keep"));
    EXPECT_EQ(maintenance.size(), 3);
    // The prefix admits auth_admin and auth_admin_keep, but neither yes nor auth_self.
    for (const QString& value : maintenance)
        EXPECT_TRUE(value.startsWith(QLatin1String("auth_admin"))) << "never without a password";
}

TEST(DesktopEntryIcons, EveryNamedImageComesAtItsSizeWithOrWithoutAnIconTheme) {
    test::TempDir noThemes;
    const struct {
        const char* what;
        QStringList searchPaths;
        QString theme;
    } setups[] = {
        {"no icon theme: the fallbacks", {noThemes.path()}, QStringLiteral("none")},
        {"the installed Adwaita theme",
         {QStringLiteral("/usr/share/icons")},
         QStringLiteral("Adwaita")},
    };
    // The theme settings hold for the whole process, so they are put back at the end. The checks
    // in the loop are EXPECTs, which let the test get there even when an image fails.
    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.what);
        QIcon::setThemeSearchPaths(setup.searchPaths);
        QIcon::setThemeName(setup.theme);
        for (const QString& name : app::namedImageNames()) {
            const int size = app::namedImageSize(name);
            const QPixmap image = app::namedImage(name);
            EXPECT_FALSE(image.isNull()) << name.toStdString();
            // Compared without the screen's scale: an image of 64 pixels at a ratio of 2 counts as
            // 32.
            EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(size, size))
                << name.toStdString();
        }
    }
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
    EXPECT_TRUE(app::namedImage(QStringLiteral("NoSuchImage")).isNull());
}
