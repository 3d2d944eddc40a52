#include "widgets/HoverButton.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vorn::widgets;

namespace {

// The root well, which pushes a cursor on one message and pops it on the other.
class RecordingWell : public QObject, public HoverButtonDelegate {
public:
    void mouseHoverOnButton(QAbstractButton*) override { heard << QStringLiteral("on"); }
    void mouseHoverOffButton(QAbstractButton*) override { heard << QStringLiteral("off"); }
    QStringList heard;
};

struct HoverButtonTest : ::testing::Test {
    QWidget window;
    HoverButton* button = new HoverButton(&window);

    void SetUp() override {
        window.resize(200, 150);
        button->setGeometry(50, 50, 80, 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(&window, QPoint(10, 10));
    }
    // Steps: "over" and "away" move the pointer; "enable" and "disable" switch the button.
    void perform(const QStringList& steps) {
        for (const QString& step : steps) {
            if (step == QLatin1String("over"))
                QTest::mouseMove(&window, QPoint(90, 65));
            else if (step == QLatin1String("over again"))
                QTest::mouseMove(&window, QPoint(100, 70));
            else if (step == QLatin1String("away"))
                QTest::mouseMove(&window, QPoint(10, 10));
            else if (step == QLatin1String("away again"))
                QTest::mouseMove(&window, QPoint(180, 140));
            else if (step == QLatin1String("enable"))
                button->setEnabled(true);
            else if (step == QLatin1String("disable"))
                button->setEnabled(false);
            else if (step == QLatin1String("disable window"))
                window.setEnabled(false);
            else if (step == QLatin1String("enable window"))
                window.setEnabled(true);
            else if (step == QLatin1String("hide"))
                button->hide();
            else if (step == QLatin1String("show"))
                button->show();
        }
    }
};

} // namespace

TEST_F(HoverButtonTest, MessagesStrictlyAlternate) {
    const struct {
        QStringList steps;
        QStringList heard;
    } cases[] = {
        {{"over", "away"}, {"on", "off"}},
        {{"over", "over again"}, {"on"}},
        {{"away again"}, {}}, // a leave without an enter
        {{"over", "disable"}, {"on", "off"}},
        {{"over", "disable", "enable", "enable", "away"}, {"on", "off", "on", "off"}},
        {{"over", "disable", "away", "enable"}, {"on", "off"}},
        {{"over", "disable window", "enable window", "away"}, {"on", "off", "on", "off"}},
        {{"disable", "enable", "disable"}, {}}, // the pointer elsewhere
        {{"over", "hide", "away", "show"}, {"on", "off"}},
    };
    for (const auto& c : cases) {
        RecordingWell well;
        button->setEnabled(true);
        button->show();
        window.setEnabled(true);
        perform({QStringLiteral("away")});
        button->setDelegate(&well);
        perform(c.steps);
        EXPECT_EQ(well.heard, c.heard) << c.steps.join(QLatin1String(", ")).toStdString();
        button->setDelegate(nullptr);
    }
}

TEST_F(HoverButtonTest, WithoutAWillingDelegateIsAPlainButton) {
    QObject notAWell;
    button->setDelegate(&notAWell);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    perform({QStringLiteral("over"), QStringLiteral("disable"), QStringLiteral("enable")});
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->hasFocus());

    {
        RecordingWell gone;
        button->setDelegate(&gone);
    }
    perform({QStringLiteral("away"), QStringLiteral("over")}); // the delegate is gone: no call
}
