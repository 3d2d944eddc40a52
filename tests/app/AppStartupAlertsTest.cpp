#include "app/base/Alerts.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Presents the alert for real and answers it with a key once it is up.
int answerWithKey(const app::Alert& alert, Qt::Key key) {
    QTimer::singleShot(0, [key] {
        QWidget* box = QApplication::activeModalWidget();
        if (box) QTest::keyClick(box, key);
    });
    app::MessageBoxAlerts alerts;
    return alerts.present(alert);
}

} // namespace

TEST(AppStartupAlerts, ReturnChoosesTheFirstButtonAndEscapeTheLast) {
    const app::Alert alert{QStringLiteral("Script format changed"),
                           QStringLiteral("Upgrade?"),
                           {QStringLiteral("Upgrade"), QStringLiteral("Quit")}};
    EXPECT_EQ(answerWithKey(alert, Qt::Key_Return), 0);
    EXPECT_EQ(answerWithKey(alert, Qt::Key_Escape), 1);
}
