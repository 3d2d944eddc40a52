/*
 * Checks that markNameClashes flags, position by position, the names that become equal once letter
 * case and Unicode composition are set aside.
 */
#include "engine/scan/NameClashes.h"

#include <gtest/gtest.h>

using namespace vorn::engine;

TEST(NameClashes, EveryNameOfAFoldedGroupIsMarkedAndNoOther) {
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::vector<bool> clashing;
    } cases[] = {
        {"none", {}, {}},
        {"apart", {"a.txt", "b.txt", "c"}, {false, false, false}},
        {"a pair", {"Case.txt", "other", "case.txt"}, {true, false, true}},
        {"three of a kind", {"CASE", "Case", "case", "x"}, {true, true, true, false}},
        {"two pairs", {"B", "a", "A", "b"}, {true, true, true, true}},
        {"composed and decomposed", {"caf\xC3\xA9", "cafe\xCC\x81", "cafe"}, {true, true, false}},
        {"bytes that are no text", {"X\xFF", "x\xFF", "y\xFF"}, {true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with a stale entry, so results appended to it instead of replacing it would fail;
        // for "none" the vector must come back empty.
        std::vector<bool> clashing{true};
        markNameClashes(c.names, clashing);
        EXPECT_EQ(clashing, c.clashing);
    }
}
