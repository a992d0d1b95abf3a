// main() of a grouped test executable: runs the test named by the first argument (the name of
// its source file without ".cpp", which is also its CTest name), with the remaining arguments.
// The chosen test sees itself as a program of its own name in the executable's folder, as when
// it was built alone; a test that starts its own program again (a child process) reaches the
// same test through the environment.
//
// Run by CTest (which gives the test's time-out in KELVORA_TEST_TIMEOUT), the test runs in a
// child process whose output is kept in a file: when it fails, what failed (QtTest's FAIL and
// Loc lines, a sanitizer's report, a fatal signal) is printed first and the whole output after
// it, so the failure stands at the head of a long log; a test about to reach its time-out is
// stopped with SIGABRT a few seconds before, so that what it printed until then is not lost
// with it.

#include "groupedtest.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const char kGroupedTestVariable[] = "KELVORA_GROUPED_TEST";

std::map<std::string, GroupedTests::Main> &groupedTestMains()
{
    static std::map<std::string, GroupedTests::Main> mains;
    return mains;
}

const char kTimeoutVariable[] = "KELVORA_TEST_TIMEOUT";
// Seconds before CTest's own time-out at which a hanging test is stopped.
const int kStopBeforeTimeout = 5;

bool isFailureLine(const std::string &line)
{
    static const char *const marks[] = {"FAIL!  :", "XPASS  :", "QFATAL :", "Received signal",
                                        "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                        "SUMMARY: ", "Totals:", "the test ran out of time"};
    for (const char *mark : marks) {
        if (line.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

void sleepMs(long ms)
{
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Waits for `child`; past `deadline` seconds it is stopped. Returns its wait status.
int waitFor(pid_t child, long deadline, bool *stopped)
{
    const time_t started = std::time(nullptr);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR))
            return status;
        if (deadline > 0 && std::time(nullptr) - started >= deadline && !*stopped) {
            *stopped = true;
            kill(child, SIGABRT);
            for (int i = 0; i < 60 && waitpid(child, &status, WNOHANG) == 0; ++i)
                sleepMs(50);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return status;
        }
        sleepMs(20);
    }
}

// Runs `main` in a child whose standard output and error go to a file, then prints the file,
// with the failure lines first when the test failed.
int runKeepingFailuresFirst(GroupedTests::Main main, int argc, char **argv, long timeout)
{
    const char *folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/kelvora-test-output.XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return main(argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(fd);
        unlink(path.c_str());
        return main(argc, argv);
    }
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
        std::exit(main(argc, argv));
    }
    close(fd);
    bool stopped = false;
    const int status = waitFor(child, timeout > kStopBeforeTimeout ? timeout - kStopBeforeTimeout : 0, &stopped);
    int code = 0;
    if (WIFEXITED(status))
        code = WEXITSTATUS(status);
    else
        code = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (stopped) {
        std::ofstream(path, std::ios::app) << "\nthe test ran out of time: stopped " << kStopBeforeTimeout
                                           << " s before its time-out of " << timeout << " s\n";
        code = code ? code : 1;
    }
    std::ifstream output(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(output, line);)
        lines.push_back(line);
    unlink(path.c_str());
    if (code != 0) {
        std::printf("=== what failed (exit %d; the whole output follows) ===\n", code);
        // A failure's message (its values compared) runs on to its location; a Loc line
        // after a skip is not shown.
        int messageLines = 0;
        for (const std::string &line : lines) {
            if (line.rfind("FAIL!  :", 0) == 0 || line.rfind("XPASS  :", 0) == 0)
                messageLines = 40;
            if (messageLines > 0 || isFailureLine(line))
                std::printf("%s\n", line.c_str());
            if (line.rfind("   Loc: [", 0) == 0)
                messageLines = 0;
            else if (messageLines > 0)
                --messageLines;
        }
        if (stopped) {
            std::printf("--- its last lines before it was stopped ---\n");
            for (size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i)
                std::printf("%s\n", lines[i].c_str());
        }
        std::printf("=== the whole output ===\n");
    }
    for (const std::string &line : lines)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return code;
}

std::string groupedTestName(const char *sourceFile)
{
    std::string name(sourceFile);
    const std::string::size_type slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}
}

bool GroupedTests::add(const char *sourceFile, Main main)
{
    groupedTestMains()[groupedTestName(sourceFile)] = main;
    return true;
}

int main(int argc, char *argv[])
{
    const auto &mains = groupedTestMains();
    std::string name;
    int first = 1;
    // A test's own child processes inherit the test's name and are never wrapped again.
    const bool fromCTest = argc > 1 && mains.count(argv[1]) && !std::getenv(kGroupedTestVariable);
    if (argc > 1 && mains.count(argv[1])) {
        name = argv[1];
        first = 2;
    } else if (const char *inherited = std::getenv(kGroupedTestVariable)) {
        name = inherited;
    }
    const auto found = mains.find(name);
    if (found == mains.end()) {
        std::fprintf(stderr, "usage: %s <test> [test arguments]\ntests:", argv[0]);
        for (const auto &entry : mains)
            std::fprintf(stderr, " %s", entry.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    setenv(kGroupedTestVariable, name.c_str(), 1);

    std::string program(argv[0]);
    const std::string::size_type slash = program.find_last_of('/');
    program = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + name;
    std::vector<char *> arguments{ program.data() };
    for (int i = first; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    const char *timeout = std::getenv(kTimeoutVariable);
    if (fromCTest && timeout)
        return runKeepingFailuresFirst(found->second, int(arguments.size()) - 1, arguments.data(), std::atol(timeout));
    return found->second(int(arguments.size()) - 1, arguments.data());
}
