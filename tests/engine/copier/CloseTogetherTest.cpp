#include "engine/copier/CloseTogether.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::copier;

namespace {

// Descriptors are put at fixed numbers far above what the test process uses.
constexpr int kBase = 900;

int openAt(int number) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::dup2(fd, number), number);
    ::close(fd);
    return number;
}

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

struct Layout {
    const char* what;
    int first;        // offset from kBase, or -1 for none
    int second;       // the same
    int between = -1; // a descriptor of someone else's at this offset, which must stay open
};

const Layout kLayouts[] = {
    {"neighbours, the first lower", 0, 1},
    {"neighbours, the second lower", 1, 0},
    {"apart, with another's descriptor between", 0, 2, 1},
    {"only the first open", 0, -1},
    {"only the second open", -1, 0},
};

} // namespace

TEST(CloseTogether, ClosesBothDescriptorsAndNothingElse) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.what);
        UniqueFd first(layout.first >= 0 ? openAt(kBase + layout.first) : -1);
        UniqueFd second(layout.second >= 0 ? openAt(kBase + layout.second) : -1);
        UniqueFd other(layout.between >= 0 ? openAt(kBase + layout.between) : -1);

        closeTogether(first, second);

        EXPECT_FALSE(first.isValid());
        EXPECT_FALSE(second.isValid());
        for (const int offset : {layout.first, layout.second}) {
            if (offset >= 0) {
                EXPECT_FALSE(isOpen(kBase + offset)) << offset;
            }
        }
        if (other.isValid()) {
            EXPECT_TRUE(isOpen(other.get()));
        }
    }
}
