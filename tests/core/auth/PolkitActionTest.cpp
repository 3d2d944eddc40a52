#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

// The administrator prompts name the installed engine and daemon, so pkexec shows Vorn's message.
TEST(PolkitAction, NamesTheInstalledEngineAndDaemon) {
    QFile file(qEnvironmentVariable("VORN_BUILD_DIR") +
               QStringLiteral("/share/vorn/org.vorn.policy"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList programs;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("annotate") &&
            xml.attributes().value(QLatin1String("key")) ==
                QLatin1String("org.freedesktop.policykit.exec.path"))
            programs << xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_EQ(programs.size(), 2);
    EXPECT_TRUE(programs.at(0).startsWith(QLatin1Char('/')));
    EXPECT_TRUE(programs.at(0).endsWith(QStringLiteral("/libexec/vorn/vorn-engine")));
    EXPECT_TRUE(programs.at(1).endsWith(QStringLiteral("/libexec/vorn/vornd")));
}
