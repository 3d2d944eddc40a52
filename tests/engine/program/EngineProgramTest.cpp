#include "support/Programs.h"

#include <gtest/gtest.h>

TEST(EngineProgram, WithoutArgumentsPrintsUsageAndFails) {
    const QString engine = vorn::test::builtProgram(QStringLiteral("vorn-engine"));
    const vorn::ToolResult result = vorn::test::runBuiltProgram(QStringLiteral("vorn-engine"), {});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(QString::fromLocal8Bit(result.standardOutput),
              QStringLiteral("Usage: %1 <pathToStore> <script name/UUID> [-i]\n").arg(engine));
}
