/*
 * Checks the walk over a buffer of fanotify event records. Records made by RecordBuilder are
 * joined end to end, and a callback collects what the parser hands over. Well-formed input must
 * arrive complete and in order, while damaged input must end the walk with an error and keep what
 * came before.
 */
#include "daemon/fsevents/FanotifyRecords.h"

#include "RecordBuilder.h"

#include <gtest/gtest.h>

#include <sys/fanotify.h>

using namespace vorn;
using namespace vorn::daemon;
using test::RecordBuilder;

namespace {
struct Seen {
    std::uint64_t mask;
    pid_t pid;
    QByteArray name;
    QByteArray newName;
};

// The status is optional; callers that leave it out see only the records.
QList<Seen> parse(const QByteArray& buffer, Status* status = nullptr) {
    QList<Seen> seen;
    const Status parsed = forEachFanotifyRecord(buffer, [&](const FanotifyRecord& r) {
        seen.append({r.mask, r.pid, r.entry.name.toByteArray(), r.newEntry.name.toByteArray()});
    });
    if (status) *status = parsed;
    return seen;
}
} // namespace

TEST(FanotifyRecords, RecordsAreReadInOrderWithTheirNames) {
    QByteArray buffer = RecordBuilder(FAN_CREATE, 11).entry("first").bytes();
    buffer += RecordBuilder(FAN_RENAME, 12).oldEntry("from").newEntry("to").bytes();
    buffer += RecordBuilder(FAN_Q_OVERFLOW, 0).bytes();
    // Info records of other kinds are stepped over.
    buffer += RecordBuilder(FAN_DELETE, 13).otherInfo(32).entry("third").bytes();
    Status status;
    const QList<Seen> seen = parse(buffer, &status);
    ASSERT_TRUE(status.ok());
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].mask, FAN_CREATE);
    EXPECT_EQ(seen[0].pid, 11);
    EXPECT_EQ(seen[0].name, "first");
    EXPECT_EQ(seen[1].name, "from");
    EXPECT_EQ(seen[1].newName, "to");
    // An overflow record carries no entry, so its name is empty, and the walk goes on to the
    // record after it.
    EXPECT_EQ(seen[2].mask, FAN_Q_OVERFLOW);
    EXPECT_TRUE(seen[2].name.isEmpty());
    EXPECT_EQ(seen[3].name, "third");
    EXPECT_TRUE(parse(QByteArray()).isEmpty());
}

TEST(FanotifyRecords, MalformedRecordsStopTheBufferWithoutReadingPastIt) {
    const QByteArray good = RecordBuilder(FAN_CREATE, 1).entry("ok").bytes();
    const QByteArray record = RecordBuilder(FAN_CREATE, 2).entry("name").bytes();
    // Each case breaks one length or one field. The fixed event header takes 24 bytes, so both 10
    // remaining bytes and an event length of 8 are too short. The handle size 0xFFFFFFF0 is close
    // to the 32-bit limit: adding 16 wraps to 0, so a bounds check that adds in 32 bits would let
    // it through.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"cut inside the header", record.left(10)},
        {"cut inside the info record", record.left(record.size() - 3)},
        {"event length past the end",
         RecordBuilder(FAN_CREATE, 2).entry("x").eventLength(4000).bytes()},
        {"event length shorter than the header",
         RecordBuilder(FAN_CREATE, 2).eventLength(8).bytes()},
        {"metadata length past the event",
         RecordBuilder(FAN_CREATE, 2).entry("x").metadataLength(400).bytes()},
        {"info length past the event",
         RecordBuilder(FAN_CREATE, 2).entry("x").infoLength(300).bytes()},
        {"info length shorter than its header",
         RecordBuilder(FAN_CREATE, 2).entry("x").infoLength(2).bytes()},
        {"handle bytes past the info record",
         RecordBuilder(FAN_CREATE, 2).entry("x").handleBytes(0xFFFFFFF0u).bytes()},
        {"name without its zero byte",
         RecordBuilder(FAN_CREATE, 2).entry("x").unterminated().bytes()},
        {"another version", RecordBuilder(FAN_CREATE, 2).entry("x").version(2).bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case stands alone at the end of a buffer, in its own allocation, so that a
        // read past it would be caught by the sanitizers.
        const QByteArray buffer = good + c.bytes;
        Status status;
        const QList<Seen> seen = parse(buffer, &status);
        // An error does not take back records already delivered, so a caller has to expect
        // callbacks followed by a failed status.
        EXPECT_FALSE(status.ok());
        ASSERT_EQ(seen.size(), 1); // the good record before it was handed over
        EXPECT_EQ(seen[0].name, "ok");
    }
}
