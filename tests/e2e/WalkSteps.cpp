/*
 * Wraps the calls to the walked program in gtest assertions, so that a failed step prints the last
 * description and the program's output, and gives tests a folder's contents and repeatable bytes
 * to compare. ASSERT_TRUE returns only from the helper it stands in, so a test stops at a failed
 * step only when it wraps the call in STEP. A missing screenshot is an EXPECT and lets the walk go
 * on.
 */
#include "WalkSteps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

namespace vorn::test {

QMap<QString, QByteArray> filesUnder(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // An unreadable file keeps its entry, so a comparison can tell it from one that is
        // missing.
        files.insert(QDir(folder).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return files;
}

QByteArray noise(int size, quint32 seed) {
    // The loop below writes each byte, so the buffer needs no first fill.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

void WalkTest::act(const QString& method, const QVariantList& arguments) {
    ASSERT_TRUE(program_.act(method, arguments))
        << method.toStdString() << " "
        << QVariant(arguments).toStringList().join(u' ').toStdString() << "\n"
        << program_.describe().toStdString() << program_.output().toStdString();
}

void WalkTest::see(const QStringList& texts) {
    QString shown;
    ASSERT_TRUE(program_.waitFor(texts, &shown))
        << texts.join(u'|').toStdString() << " never showed:\n"
        << shown.toStdString() << program_.output().toStdString();
}

void WalkTest::waitUntil(const std::function<bool(const QString&)>& seen) {
    QString shown;
    ASSERT_TRUE(program_.waitUntil(seen, &shown))
        << shown.toStdString() << program_.output().toStdString();
}

void WalkTest::screenshot(const QString& name) {
    EXPECT_TRUE(program_.screenshot(name)) << name.toStdString();
}

void WalkTest::ended() {
    ASSERT_TRUE(program_.waitForEnd())
        << "still running after Quit:\n"
        << program_.describe().toStdString() << program_.output().toStdString();
}

} // namespace vorn::test
