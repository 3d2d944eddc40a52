#include "support/HotJournal.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdint>

namespace vorn::test {

namespace {

const QByteArray kJournalMagic = QByteArray::fromHex("d9d505f920a163d7");
constexpr int kSectorSize = 4096;
constexpr std::uint32_t kPendingByte = 0x40000000;

void putBigEndian(QByteArray& bytes, int at, std::uint32_t value) {
    qToBigEndian(value, bytes.data() + at);
}

QByteArray bigEndian(std::uint32_t value) {
    QByteArray bytes(4, '\0');
    putBigEndian(bytes, 0, value);
    return bytes;
}

} // namespace

void writeHotJournal(const QString& database, const QString& superJournal) {
    QFile db(database);
    ASSERT_TRUE(db.open(QIODevice::ReadOnly)) << database.toStdString();
    const QByteArray header = db.read(100);
    ASSERT_EQ(header.size(), 100);
    std::uint32_t pageSize = qFromBigEndian<quint16>(header.constData() + 16);
    if (pageSize == 1) pageSize = 65536;
    const std::uint32_t pageCount = qFromBigEndian<quint32>(header.constData() + 28);

    // The header, a sector long: magic, no page records, a nonce, the database's length in
    // pages before the transaction, the sector and the page size.
    QByteArray journal(kSectorSize, '\0');
    journal.replace(0, kJournalMagic.size(), kJournalMagic);
    putBigEndian(journal, 16, pageCount);
    putBigEndian(journal, 20, kSectorSize);
    putBigEndian(journal, 24, pageSize);
    // The super-journal's name as a committing writer appends it: after the number of the lock
    // page, followed by the name's length, its checksum and the magic again.
    const QByteArray name = QFile::encodeName(superJournal);
    std::uint32_t checksum = 0;
    for (const char c : name)
        checksum += std::uint32_t(c);
    journal += bigEndian(kPendingByte / pageSize + 1) + name + bigEndian(std::uint32_t(name.size())) +
               bigEndian(checksum) + kJournalMagic;

    QFile file(database + QStringLiteral("-journal"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) << database.toStdString();
    ASSERT_EQ(file.write(journal), journal.size());
}

} // namespace vorn::test
