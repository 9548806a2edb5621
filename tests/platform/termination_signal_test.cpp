#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "platform/termination_signal.h"

namespace tzo {
namespace {

struct SignalCase {
    std::string name;
    int signal;
};

void PrintTo(const SignalCase& signalCase, std::ostream* out) {
    *out << signalCase.name;
}

class TerminationSignalTest : public ::testing::TestWithParam<SignalCase> {};

// In a child, since the signals end it in the end: the child reports through
// a pipe whether the first signal came out of the watched pipe as a byte,
// then raises the same signal once more.
TEST_P(TerminationSignalTest, FirstIsARequestSecondEndsTheProcess) {
    const int signal = GetParam().signal;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int watched = catchFirstTerminationSignal();
        ::raise(signal);
        char byte = 0;
        const char seen = watched >= 0 && ::read(watched, &byte, 1) == 1 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(report[1], &seen, 1);
        ::raise(signal);
        ::_exit(0);
    }
    ::close(report[1]);
    char seen = 0;
    EXPECT_EQ(::read(report[0], &seen, 1), 1);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(seen, 'y') << "the first signal was not passed on as a byte";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the second signal did not end the process";
    EXPECT_EQ(WTERMSIG(status), signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGTERM", SIGTERM}),
                         [](const auto& signalCase) { return signalCase.param.name; });

}  // namespace
}  // namespace tzo
