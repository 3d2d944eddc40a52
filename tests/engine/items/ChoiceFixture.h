#pragma once

#include "ItemTestScript.h"

#include "engine/items/CopyFacts.h"
#include "engine/items/Item.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace vorn::test {

// "10:00:03" on the day every choice test runs on; null gives an invalid date (none).
inline QDateTime at(const char* time) {
    if (!time) return {};
    return QDateTime(QDate(2026, 3, 1),
                     QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm:ss")),
                     Qt::UTC);
}

// Sets an object's modification date (without following a link).
inline void setModDate(const QString& path, const QDateTime& date) {
    const qint64 ms = date.toMSecsSinceEpoch();
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000},
                               {ms / 1000, (ms % 1000) * 1000000}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// One copy as a table row writes it: "-" absent, "f 10:00:00" file, "d 10:00:00" folder,
// "p 10:00:00" package folder, "l 10:00:00 >target" symbolic link, "s 10:00:00" fifo. The date
// may be left out ("d").
struct CopyDescription {
    const char* text;
};

// Roots root0, root1... in a temporary folder, a script with that many roots and its tree; each
// copy of an item is made for real under its root, so that paths, links and folders are real.
class ChoiceFixture {
public:
    explicit ChoiceFixture(int roots) : script_(quint16(roots)), roots_(roots) {
        top_ = std::move(engine::Item::makeTop(script_)).value();
        for (int i = 0; i < roots; ++i)
            dir_.makeFolder(rootName(i));
    }

    static QString rootName(int root) { return QStringLiteral("root%1").arg(root); }
    QString rootPath(int root) const { return dir_.filePath(rootName(root)); }
    // The path of a subpath on a root.
    QString pathOn(int root, const QString& subpath) const {
        return rootPath(root) + QLatin1Char('/') + subpath;
    }

    engine::Item& top() { return *top_; }
    ItemTestScript& script() { return script_; }
    const TempDir& dir() const { return dir_; }

    // Makes each root's copy of the subpath as described and answers the facts the choice reads.
    std::vector<engine::CopyFacts> makeCopies(const QString& subpath,
                                              const std::vector<CopyDescription>& descriptions) {
        EXPECT_EQ(int(descriptions.size()), roots_);
        std::vector<engine::CopyFacts> copies;
        for (int i = 0; i < int(descriptions.size()); ++i)
            copies.push_back(makeCopy(pathOn(i, subpath), descriptions[std::size_t(i)].text));
        return copies;
    }

private:
    engine::CopyFacts makeCopy(const QString& path, const char* description) {
        engine::CopyFacts facts;
        facts.setPath(path);
        const QString text = QString::fromLatin1(description);
        if (text == QLatin1String("-")) return facts;
        facts.exists = true;
        const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QByteArray time = parts.size() > 1 ? parts[1].toLatin1() : QByteArray("10:00:00");
        facts.modDate = at(time.constData());
        const QByteArray native = QFile::encodeName(path);
        switch (text.at(0).toLatin1()) {
        case 'f':
            dir_.writeFile(path.mid(dir_.path().size() + 1), "data");
            break;
        case 'p':
            facts.isPackage = true;
            [[fallthrough]];
        case 'd':
            facts.kind = fs::ItemKind::Folder;
            QDir().mkpath(path);
            break;
        case 'l': {
            facts.kind = fs::ItemKind::Link;
            const QByteArray target = text.mid(text.indexOf(QLatin1Char('>')) + 1).toLocal8Bit();
            EXPECT_EQ(::symlink(target.constData(), native.constData()), 0);
            break;
        }
        case 's':
            facts.kind = fs::ItemKind::Special;
            EXPECT_EQ(::mkfifo(native.constData(), 0600), 0);
            break;
        default:
            ADD_FAILURE() << "unknown copy " << description;
        }
        return facts;
    }

    TempDir dir_;
    ItemTestScript script_;
    int roots_;
    std::unique_ptr<engine::Item> top_;
};

} // namespace vorn::test
