/*
 * Gives the engine tests a way to run the real program and to compare what it left behind.
 * runAndReadEvents starts the engine, finds the newest run record in the store and turns that
 * run's log into Logged values by item. treeOf reads a folder into a map, so that two trees, or a
 * tree and an expectation, compare with ==.
 */
#pragma once

#include "ProgramStores.h"
#include "engine/runlog/RunLogFiles.h"
#include "support/Programs.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorn::test {

// One logged event: its code and its error's domain class and code.
struct Logged {
    int code = 0;
    int domain = 0;
    int error = 0;
    bool operator==(const Logged&) const = default;
};

// gtest finds this operator by the type's namespace and prints failed comparisons with it.
inline std::ostream& operator<<(std::ostream& out, const Logged& e) {
    return out << "{event " << e.code << ", domain " << e.domain << ", error " << e.error << "}";
}

// The files below a folder by their paths relative to it (the bytes of the names as they are),
// with their contents; folders end in "/".
inline std::map<std::string, QByteArray> treeOf(const std::string& folder,
                                                const std::string& prefix = {}) {
    std::map<std::string, QByteArray> tree;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that can't be opened looks the same as an empty one.
    if (!dir) return tree;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + '/' + name;
        struct stat st {};
        // lstat doesn't follow links, so a link to a folder isn't walked into and can't lead the
        // recursion round in a circle.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            tree[prefix + name + '/'] = {};
            // The prefix carries the path so far: "inner.txt" in "sub" gets the key
            // "sub/inner.txt".
            tree.merge(treeOf(path, prefix + name + '/'));
        } else {
            QByteArray contents;
            if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
                char buffer[4096];
                for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
                    contents.append(buffer, got);
                ::close(fd);
            } else {
                // Stands in for the contents, so an unreadable file differs from an empty one.
                contents = "unreadable";
            }
            tree[prefix + name] = contents;
        }
    }
    ::closedir(dir);
    return tree;
}

// Runs the store's script of that name once with the real engine; the events of its run log by
// item (the run's own under "").
inline std::map<std::string, std::vector<Logged>> runAndReadEvents(const QString& storePath,
                                                                   const QString& script) {
    const ToolResult result =
        test::runBuiltProgram(QStringLiteral("vorn-engine"), {storePath, script});
    // EXPECT lets the reading go on, so a failed run's events can still be seen.
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const auto reader = test::readStore(storePath);
    auto records = reader->fetch(QStringLiteral("RunLog")).value();
    std::map<std::string, std::vector<Logged>> events;
    if (records.isEmpty()) {
        ADD_FAILURE() << "no run record";
        return events;
    }
    // The store gathers a record for each run, so after a third run the latest startTime picks the
    // third.
    const auto newest = std::max_element(records.begin(), records.end(), [](auto a, auto b) {
        return a->value(u"startTime").toDateTime() < b->value(u"startTime").toDateTime();
    });
    // The log lies in "Runs" beside the store, named by the record's uuid.
    const QString logPath = QFileInfo(storePath).absolutePath() + QStringLiteral("/Runs/") +
                            (*newest)->value(u"uuid").toString();
    const auto entries = test::parseRunLog(test::fileBytes(logPath));
    EXPECT_TRUE(entries.has_value()) << logPath.toStdString();
    if (!entries) return events;
    // An item may have several entries; their events are joined in the log's order.
    for (const test::LoggedEntry& entry : *entries)
        for (const test::LoggedEvent& e : entry.events)
            events[entry.item ? entry.item->toStdString() : std::string()].push_back(
                {e.code, e.domain, e.errorCode});
    return events;
}

} // namespace vorn::test
