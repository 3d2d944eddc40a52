#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vorn::bench {

// The window's goals: first rows within 0.3 s of the preview or log being ready, a folder of
// 100,000 items unfolded within 0.5 s, no stall over 50 ms, at most 150 bytes per row or entry.
constexpr double kFirstRowsGoalS = 0.3;
constexpr double kUnfoldGoalS = 0.5;
constexpr double kStallGoalMs = 50;
constexpr double kBytesPerItemGoal = 150;

// A count of the generated trees, divided by VORN_BENCH_WINDOW_SCALE where it is set.
inline int scaled(int count) {
    const int scale = std::max(1, qEnvironmentVariableIntValue("VORN_BENCH_WINDOW_SCALE"));
    return std::max(1, count / scale);
}

// The window's longest stall while it runs: how late a 10 ms timer on the window's thread fires
// at worst. Anything that holds the event loop (a blocking call, a long loop over rows) shows.
class StallWatch {
public:
    static constexpr qint64 kIntervalMs = 10;

    StallWatch() {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(int(kIntervalMs));
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            longestNs_ = std::max(longestNs_, since_.nsecsElapsed() - kIntervalMs * 1'000'000);
            since_.restart();
        });
        since_.start();
        tick_.start();
    }
    // The worst lateness so far, in milliseconds; the time since the last firing counts too.
    double longestMs() const {
        const qint64 now = since_.nsecsElapsed() - kIntervalMs * 1'000'000;
        return double(std::max(longestNs_, now)) / 1e6;
    }

private:
    QTimer tick_;
    QElapsedTimer since_;
    qint64 longestNs_ = 0;
};

// The process's resident memory: now, and at its peak since the peak was last reset.
struct Memory {
    static long fieldKb(const char* name) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return 0;
        const QByteArray key = QByteArray(name) + ':';
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLong();
        return 0;
    }
    static long residentKb() { return fieldKb("VmRSS"); }
    static long peakKb() { return fieldKb("VmHWM"); }
    // The peak starts again from the memory resident now.
    static void resetPeak() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    }
};

// Runs the event loop until the condition holds or the time is up; whether it held.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 600'000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Seconds since the clock started.
inline double secondsOf(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e9;
}

// One figure beside its goal, as the benchmark prints it: "  first rows  0.123 s  (goal <= 0.3 s)
// met". A goal of 0 prints the figure alone.
inline void printFigure(const std::string& name, double value, const char* unit, double goal) {
    if (goal > 0)
        std::printf("  %-40s %12.3f %-6s (goal <= %g %s) %s\n", name.c_str(), value, unit, goal,
                    unit, value <= goal ? "met" : "MISSED");
    else std::printf("  %-40s %12.3f %-6s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

// One step of a benchmark of the window, timed, with the window's longest stall and the bus
// calls it made.
struct Step {
    std::string name;
    double seconds = 0;
    double goalSeconds = 0;
    double stallMs = 0;
    quint64 calls = 0;
};

// Prints each step beside its goals; the longest stall of them all.
inline double printSteps(const std::vector<Step>& steps) {
    double longestStall = 0;
    for (const Step& step : steps) {
        printFigure(step.name, step.seconds, "s", step.goalSeconds);
        printFigure("  longest stall", step.stallMs, "ms", kStallGoalMs);
        printFigure("  bus calls", double(step.calls), "", 0);
        longestStall = std::max(longestStall, step.stallMs);
    }
    return longestStall;
}

// Times a step from its making to end(); `calls` counts the bus calls made so far.
class StepClock {
public:
    StepClock(std::string name, double goal, const std::function<quint64()>& calls)
        : calls_(calls), startCalls_(calls()) {
        step_.name = std::move(name);
        step_.goalSeconds = goal;
        clock_.start();
    }
    Step end() {
        step_.seconds = secondsOf(clock_);
        step_.stallMs = stall_.longestMs();
        step_.calls = calls_() - startCalls_;
        return step_;
    }

private:
    std::function<quint64()> calls_;
    quint64 startCalls_;
    QElapsedTimer clock_;
    StallWatch stall_;
    Step step_;
};

// The machine's load over the last minute, as /proc/loadavg says.
inline double machineLoad() {
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').first().toDouble() : 0;
}

} // namespace vorn::bench
