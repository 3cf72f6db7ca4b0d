// The way out: handlers in reverse order, each once, on exit_program, on a
// normal end, and on the termination signals.
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

void say(const char* text) { (void)!::write(STDERR_FILENO, text, strlen(text)); }
void handler_a() { say("a"); }
void handler_b() { say("b"); }
void handler_exits_again() {
    say("x");
    platform::exit_program(3);
}

TEST(ExitProgram, RunsHandlersInReverseOrderOnce) {
    EXPECT_EXIT(
        {
            headless::install();
            platform::at_exit(handler_a);
            platform::at_exit(handler_b);
            platform::exit_program(9);
        },
        ::testing::ExitedWithCode(9), "^ba$");
}

TEST(ExitProgram, HandlerThatExitsAgainDoesNotRunAnyHandlerTwice) {
    EXPECT_EXIT(
        {
            headless::install();
            platform::at_exit(handler_a);
            platform::at_exit(handler_exits_again);
            platform::at_exit(handler_b);
            platform::exit_program(9);
        },
        ::testing::ExitedWithCode(3), "^bxa$");
}

int station_main(int, char**) {
    platform::at_exit(handler_a);
    platform::console_write(2, "kept");
    return 5;
}

int throwing_main(int, char**) { throw std::runtime_error("cannot go on"); }

TEST(ExitProgram, NormalEndThroughRunMainTakesTheExitPath) {
    EXPECT_EXIT(
        {
            headless::install();
            platform::run_main(station_main, 0, nullptr);
        },
        ::testing::ExitedWithCode(5), "^akept\n$");
    EXPECT_EXIT(
        {
            headless::install();
            platform::run_main(throwing_main, 0, nullptr);
        },
        ::testing::ExitedWithCode(70), "cannot go on");
}

TEST(ExitProgram, ReturnFromMainAloneAlsoRunsHandlers) {
    EXPECT_EXIT(
        {
            headless::install();
            platform::at_exit(handler_a);
            platform::at_exit(handler_b);
            std::exit(4); // what returning 4 from main does
        },
        ::testing::ExitedWithCode(4), "^ba$");
}

// A back end whose blocking wait is interrupted, as a terminal's read is
// when a signal arrives; optionally its input is gone for good.
class InterruptedBackend final : public platform::Backend {
public:
    explicit InterruptedBackend(int signal_to_raise) : signal_(signal_to_raise) {}
    void open() override {}
    void close() override { say("closed "); }
    void show(const platform::Frame&) override {}
    bool next_key(platform::KeyStroke&, int timeout_ms) override {
        if (timeout_ms < 0 && signal_) std::raise(signal_);
        return false;
    }
    bool input_closed() override { return signal_ == 0; }
    void suspend() override {}
    void resume() override {}
    void bell() override {}

private:
    int signal_;
};

TEST(Termination, SignalDuringAKeyWaitEndsThroughTheExitPath) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        EXPECT_EXIT(
            {
                headless::install();
                static InterruptedBackend backend(sig);
                platform::install_backend(&backend);
                platform::at_exit(handler_a);
                platform::read_keystroke();
                say("not reached");
            },
            ::testing::ExitedWithCode(128 + sig), "^aclosed $")
            << "signal " << sig;
    }
}

TEST(Termination, SignalWhileBusyIsActedOnAtTheNextKeyTest) {
    EXPECT_EXIT(
        {
            headless::install();
            platform::at_exit(handler_a);
            std::raise(SIGTERM);
            say("noted ");
            platform::key_waiting();
            say("not reached");
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "^noted a$");
}

TEST(Termination, SecondSignalEndsAStuckProgramAtOnce) {
    EXPECT_EXIT(
        {
            headless::install();
            platform::at_exit(handler_a);
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            say("not reached");
        },
        ::testing::KilledBySignal(SIGTERM), "^$");
}

TEST(Termination, InputAtEndEndsLikeAHangUp) {
    EXPECT_EXIT(
        {
            headless::install();
            static InterruptedBackend backend(0);
            platform::install_backend(&backend);
            platform::read_keystroke();
        },
        ::testing::ExitedWithCode(128 + SIGHUP), "closed");
}

} // namespace
