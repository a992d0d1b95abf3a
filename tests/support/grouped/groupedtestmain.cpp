// main() of a grouped test executable: runs the test named by the first argument (the name of
// its source file without ".cpp", which is also its CTest name), with the remaining arguments.
// The chosen test sees itself as a program of its own name in the executable's folder, as when
// it was built alone; a test that starts its own program again (a child process) reaches the
// same test through the environment.

#include "groupedtest.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
const char kGroupedTestVariable[] = "KELVORA_GROUPED_TEST";

std::map<std::string, GroupedTests::Main> &groupedTestMains()
{
    static std::map<std::string, GroupedTests::Main> mains;
    return mains;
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
    return found->second(int(arguments.size()) - 1, arguments.data());
}
