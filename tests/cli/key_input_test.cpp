#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tzocrypt_app.h"
#include "support/temp_dir.h"

namespace tzo::cli {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string readText(const std::string& path) {
    std::vector<std::uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs tzocrypt in this process on a settings file of its own; typed lines
// come from `typed`, one per question, and the questions are recorded.
class KeyInput : public ::testing::Test {
  protected:
    void SetUp() override {
        keyFile_ = dir_.file("key.txt");
        writeText(keyFile_, "Typed-Key-42\n");
        writeText(dir_.file("memo.txt"), "メモ");
    }

    CliRun run(const std::vector<std::string>& args, bool outputIsTerminal = true) {
        CliEnvironment environment;
        environment.settingsPath = settings_.file("tzoEditor.ini");
        environment.outputIsTerminal = outputIsTerminal;
        environment.readHiddenLine = [this](const std::string& prompt, std::string& line,
                                            std::string& error) {
            prompts_.push_back(prompt);
            if (typed_.empty()) {
                error = "--ask-key needs a terminal";
                return false;
            }
            line = typed_.front();
            typed_.pop_front();
            return true;
        };
        std::ostringstream out;
        std::ostringstream err;
        int status = runTzocrypt(args, out, err, environment);
        return {status, out.str(), err.str()};
    }

    // Decrypts memo.tzo with the key file; true when the text comes back.
    bool decryptsWithKeyFile() {
        std::remove(dir_.file("memo.txt").c_str());
        CliRun r = run({"decrypt", "--key-file", keyFile_, dir_.file("memo.tzo")});
        return r.status == kExitOk && readText(dir_.file("memo.txt")) == "メモ";
    }

    TempDir dir_;
    TempDir settings_;
    std::string keyFile_;
    std::deque<std::string> typed_;
    std::vector<std::string> prompts_;
};

TEST_F(KeyInput, AskKeyEncryptsWithTheKeyTypedTwice) {
    typed_ = {"Typed-Key-42", "Typed-Key-42"};
    CliRun r = run({"encrypt", "--ask-key", dir_.file("memo.txt")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(prompts_.size(), 2u);
    EXPECT_EQ(r.out.find("Typed-Key"), std::string::npos);
    EXPECT_EQ(r.err.find("Typed-Key"), std::string::npos);
    EXPECT_TRUE(decryptsWithKeyFile());
}

TEST_F(KeyInput, AskKeyRefusesTwoDifferentEntriesAndWritesNothing) {
    typed_ = {"Typed-Key-42", "Typed-Key-43"};
    CliRun r = run({"batch", "--ask-key", dir_.file("memo.txt")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("differ"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Typed-Key"), std::string::npos);
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"key.txt", "memo.txt"}));
}

TEST_F(KeyInput, AskKeyAsksOnceToDecrypt) {
    ASSERT_EQ(run({"encrypt", "--key-file", keyFile_, dir_.file("memo.txt")}).status, kExitOk);
    std::remove(dir_.file("memo.txt").c_str());
    typed_ = {"Typed-Key-42"};
    CliRun r = run({"decrypt", "--ask-key", dir_.file("memo.tzo")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(readText(dir_.file("memo.txt")), "メモ");
}

TEST_F(KeyInput, AskKeyWithoutATerminalFails) {
    CliRun r = run({"encrypt", "--ask-key", dir_.file("memo.txt")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << r.err;
}

TEST_F(KeyInput, AskKeyRefusesAKeyOutsideTheRules) {
    typed_ = {"pass word", "pass word"};
    CliRun r = run({"encrypt", "--ask-key", dir_.file("memo.txt")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("outside the allowed set"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("pass word"), std::string::npos);
}

TEST_F(KeyInput, AskKeyAndKeyFileTogetherAreAUsageError) {
    CliRun r = run({"encrypt", "--ask-key", "--key-file", keyFile_, dir_.file("memo.txt")});
    EXPECT_EQ(r.status, kExitUsage);
}

// --key-file - takes the key from standard input, here a pipe.
TEST_F(KeyInput, KeyFileDashReadsStandardInput) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string key = "Typed-Key-42\n";
    ASSERT_EQ(::write(pipeEnds[1], key.data(), key.size()), static_cast<ssize_t>(key.size()));
    ::close(pipeEnds[1]);
    const int savedStdin = ::dup(STDIN_FILENO);
    ::dup2(pipeEnds[0], STDIN_FILENO);
    ::close(pipeEnds[0]);
    CliRun r = run({"encrypt", "--key-file", "-", dir_.file("memo.txt")});
    ::dup2(savedStdin, STDIN_FILENO);
    ::close(savedStdin);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_TRUE(decryptsWithKeyFile());
}

struct OutputCase {
    const char* name;
    bool outputIsTerminal;
    const char* option;  // "" for none
    bool listsFiles;
};

class Output : public KeyInput, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(Output, ListsFilesOnlyWhereWanted) {
    const OutputCase& c = GetParam();
    std::vector<std::string> args{"encrypt", "--key-file", keyFile_};
    if (*c.option != '\0') {
        args.push_back(c.option);
    }
    args.push_back(dir_.file("memo.txt"));
    CliRun r = run(args, c.outputIsTerminal);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out.find("memo.tzo") != std::string::npos, c.listsFiles) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Tzocrypt, Output,
                         ::testing::Values(OutputCase{"Terminal", true, "", true},
                                           OutputCase{"TerminalQuiet", true, "--quiet", false},
                                           OutputCase{"Pipe", false, "", false},
                                           OutputCase{"PipeVerbose", false, "--verbose", true},
                                           OutputCase{"PipeQuiet", false, "-q", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The real program on a pseudo-terminal: the prompts appear there, what is
// typed is not echoed, and the key typed is the key used.
class AskKeyOnATerminal : public KeyInput {
  protected:
    // Reads what the program writes until `text` appears or it ends.
    bool readUntil(int fd, const std::string& text, std::string& seen) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (seen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            char buffer[256];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    int runOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& lines,
                      std::string& seen) {
        int master = -1;
        pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0) {
            ::setenv("XDG_CONFIG_HOME", settings_.path().c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(TZOCRYPT_PATH)};
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(TZOCRYPT_PATH, argv.data());
            ::_exit(127);
        }
        EXPECT_GT(child, 0);
        for (const std::string& line : lines) {
            const std::string prompt = &line == &lines.front() ? "(key): " : "(again): ";
            if (!readUntil(master, prompt, seen)) {
                break;
            }
            const std::string typed = line + "\n";
            EXPECT_EQ(::write(master, typed.data(), typed.size()),
                      static_cast<ssize_t>(typed.size()));
        }
        readUntil(master, "\x04never", seen);  // the rest, up to the end
        ::close(master);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(AskKeyOnATerminal, TypedKeyIsHiddenAndUsed) {
    std::string seen;
    int status = runOnTerminal({"encrypt", "--ask-key", dir_.file("memo.txt")},
                               {"Typed-Key-42", "Typed-Key-42"}, seen);
    ASSERT_EQ(status, 0) << seen;
    EXPECT_NE(seen.find("(again): "), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Typed-Key"), std::string::npos) << seen;
    EXPECT_NE(seen.find("memo.tzo"), std::string::npos) << seen;
    EXPECT_TRUE(decryptsWithKeyFile());
}

TEST_F(AskKeyOnATerminal, MismatchEndsWithStatusOne) {
    std::string seen;
    int status = runOnTerminal({"encrypt", "--ask-key", dir_.file("memo.txt")},
                               {"Typed-Key-42", "Typed-Key-24"}, seen);
    EXPECT_EQ(status, 1) << seen;
    EXPECT_NE(seen.find("differ"), std::string::npos) << seen;
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"key.txt", "memo.txt"}));
}

}  // namespace
}  // namespace tzo::cli
