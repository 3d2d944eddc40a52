#include "logs/reader/ChildIndex.h"

#include <gtest/gtest.h>

using namespace vorn;

// The reader looks up ASCII names by their bytes and others by their UTF-16 text: both must
// give one hash for one name, whatever the length left over after the words hashed whole.
TEST(LogItemsChildIndex, AnAsciiNameHashesTheSameFromItsBytesAsFromItsText) {
    const char* const names[] = {"", "a", "ab", "abc", "abcd", "abcde", "file-12.txt",
                                 "folder 9999", "..x", "~!#$%&()+,;=@[]^_`{}"};
    for (const char* name : names) {
        const QLatin1StringView bytes(name);
        EXPECT_EQ(logs::ChildIndex::hashOf(bytes), logs::ChildIndex::hashOf(QString(bytes)))
            << name;
    }
    EXPECT_NE(logs::ChildIndex::hashOf(QLatin1StringView("abcd")),
              logs::ChildIndex::hashOf(QLatin1StringView("abce")));
}
