#include "platform/qt/QtTimers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
namespace {

// A timer from the service with the times of its ticks, in ms since the fixture started.
class QtTimersTest : public ::testing::Test {
protected:
    QtTimersTest() {
        clock.start();
        timer->OnTimer = [this] { ticks.push_back(clock.elapsed()); };
    }

    // Runs the event loop for a while, as the window's message loop would.
    static void RunFor(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Runs the event loop until `done`, checked every few milliseconds, or for at most `mostMs`.
    static void RunUntil(const std::function<bool()>& done, int mostMs) {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        check.start(5);
        QTimer::singleShot(mostMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QtTimers service;
    std::unique_ptr<Timer> timer = service.CreateTimer();
    QElapsedTimer clock;
    std::vector<qint64> ticks;
};

TEST_F(QtTimersTest, StartsDisabledAtOneSecond) {
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1000u);
}

TEST_F(QtTimersTest, FiresRepeatedlyAtAboutTheInterval) {
    timer->SetInterval(60);
    timer->SetEnabled(true);
    // Until the fourth tick, not for a fixed stretch: a machine busy with other tests may not
    // run the loop in time for a count of ticks, but never makes a tick come early.
    RunUntil([&] { return ticks.size() >= 4; }, 10000);
    ASSERT_GE(ticks.size(), 4u);
    // A late tick lets the next catch up, so only the n-th tick is bound: never before n
    // intervals, but for the coarseness of the timer. Qt puts a coarse timer of 50-99 ms on a
    // grid of 4 ms, counted in whole ms: up to 4 ms early.
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_GE(ticks[i], 60 * qint64(i + 1) - 4) << i;
}

TEST_F(QtTimersTest, NeverFiresWhenDisabledOrAtIntervalZero) {
    timer->SetInterval(20);
    RunFor(100);
    EXPECT_TRUE(ticks.empty()) << "a new timer is disabled";

    timer->SetEnabled(true);
    timer->SetEnabled(false);
    RunFor(100);
    EXPECT_TRUE(ticks.empty()) << "disabled again before its interval";

    timer->SetInterval(0);
    timer->SetEnabled(true);
    RunFor(60);
    EXPECT_TRUE(ticks.empty()) << "interval 0 never fires";
}

TEST_F(QtTimersTest, ReenablingRestartsTheInterval) {
    // Only lower bounds: a loaded machine may run the loop late, never a timer early.
    timer->SetInterval(400);
    timer->SetEnabled(true);
    RunFor(100);
    timer->SetEnabled(false);
    const qint64 restartedAt = clock.elapsed();
    const size_t before = ticks.size();
    timer->SetEnabled(true); // the tick now comes 400 ms from here, not 300 ms
    RunUntil([&] { return ticks.size() > before; }, 10000);
    ASSERT_GT(ticks.size(), before);
    // A coarse timer may come 5 % early, counted in whole ms.
    EXPECT_GE(ticks[before], restartedAt + 400 - 21);
}

TEST_F(QtTimersTest, EnablingAnEnabledTimerKeepsItsPhase) {
    // As the virtual timers do: only a change of state restarts. A restart would put the tick
    // an interval (less 5 %) after the second enabling; the kept phase brings it some 400 ms
    // sooner, which leaves a busy machine room to run the loop late.
    timer->SetInterval(1000);
    timer->SetEnabled(true);
    RunFor(600);
    const qint64 againAt = clock.elapsed();
    timer->SetEnabled(true);
    RunUntil([&] { return !ticks.empty(); }, 10000);
    ASSERT_FALSE(ticks.empty());
    EXPECT_LT(ticks[0], againAt + 950);
}

TEST_F(QtTimersTest, AHandlerThatSwitchesItsTimerOffAndOnDuringMessagesIsNotReentered) {
    // The window's tick: off on entry, messages processed, on again.
    int depth = 0;
    int deepest = 0;
    int count = 0;
    timer->SetInterval(10);
    timer->OnTimer = [&] {
        ++count;
        deepest = std::max(deepest, ++depth);
        timer->SetEnabled(false);
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 30) QCoreApplication::processEvents();
        timer->SetEnabled(true);
        --depth;
    };
    timer->SetEnabled(true);
    // Until a few ticks have come, not for a fixed stretch: a loop that runs late on a busy
    // machine may meet its end before the second.
    RunUntil([&] { return count >= 3; }, 10000);
    EXPECT_GE(count, 3);
    EXPECT_EQ(deepest, 1);
}

} // namespace
} // namespace platform
