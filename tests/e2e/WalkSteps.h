#pragma once

#include "WalkedProgram.h"

#include "support/TempDir.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

#include <gtest/gtest.h>

namespace vorn::test {

// Every file under the folder by its relative path, with its bytes.
QMap<QString, QByteArray> filesUnder(const QString& folder);
// Bytes that are the same for the same seed.
QByteArray noise(int size, quint32 seed);

// A step that stops the walk when it fails: nothing after it could be reached.
#define STEP(...) ASSERT_NO_FATAL_FAILURE((__VA_ARGS__))

// A walk of the real program in a home folder of its own: each step acts through the hook, and
// a step that can't fails with what was on screen and what the program wrote.
class WalkTest : public ::testing::Test {
protected:
    void act(const QString& method, const QVariantList& arguments);
    // Waits until every text shows.
    void see(const QStringList& texts);
    void waitUntil(const std::function<bool(const QString&)>& seen);
    void screenshot(const QString& name);
    // Waits for the program to end by itself (after Quit), and not by a crash.
    void ended();

    TempDir home_;
    WalkedProgram program_;
};

} // namespace vorn::test
