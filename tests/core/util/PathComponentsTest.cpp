#include "core/util/PathComponents.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(PathComponents, LastComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff"},
        {"/tmp/lock/", "lock"},
        {"/", "/"},
        {"//", "/"},
        {"scratch", "scratch"},
        {"", ""},
        {"/Volumes/Backup Disk//", "Backup Disk"},
    };
    for (const auto& [path, last] : cases)
        EXPECT_EQ(lastPathComponent(QString::fromUtf8(path)), QString::fromUtf8(last)) << path;
}

TEST(PathComponents, WithoutTrailingSlashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},         {"//", "/"}, {"///", "/"},     {"", ""},           {"/a/b/", "/a/b"},
        {"/a/b//", "/a/b"}, {"a/", "a"}, {"link", "link"}, {"/a//b", "/a//b"},
    };
    for (const auto& [path, trimmed] : cases) {
        EXPECT_EQ(withoutTrailingSlashes(std::string_view(path)), std::string_view(trimmed))
            << path;
        const QString text = QString::fromUtf8(path);
        EXPECT_EQ(withoutTrailingSlashes(QStringView(text)), QString::fromUtf8(trimmed)) << path;
    }
}

TEST(PathComponents, Appending) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/tmp", "scratch", "/tmp/scratch"},    {"/tmp/", "/scratch/", "/tmp/scratch"},
        {"/", "scratch", "/scratch"},           {"/media/Backup", "/", "/media/Backup"},
        {"/media/Backup", "", "/media/Backup"}, {"", "a/b", "a/b"},
        {"/", "/Users/me", "/Users/me"},        {"/a", "../b", "/a/../b"},
    };
    for (const auto& [base, component, joined] : cases)
        EXPECT_EQ(appendingPathComponent(QString::fromUtf8(base), QString::fromUtf8(component)),
                  QString::fromUtf8(joined))
            << base << " + " << component;
}
