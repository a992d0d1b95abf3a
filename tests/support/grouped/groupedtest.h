#pragma once

// Put in front of every test source of a grouped test executable (see kelvora_test): each
// test's QTEST_MAIN then registers the test under its source file's name instead of defining
// main(), and groupedtestmain.cpp runs the one named on the command line.

#include <QtTest/QtTest>

namespace GroupedTests {
using Main = int (*)(int argc, char *argv[]);
/// Registers the main function of the test whose source is \a sourceFile; returns true.
bool add(const char *sourceFile, Main main);
}

#undef QTEST_MAIN
#undef QTEST_GUILESS_MAIN
#undef QTEST_APPLESS_MAIN

#define KELVORA_GROUPED_TEST(TestObject, body) \
    static int groupedTestMain_##TestObject(int argc, char *argv[]) { body } \
    static const bool groupedTestAdded_##TestObject = GroupedTests::add(__FILE__, groupedTestMain_##TestObject);

#define QTEST_MAIN(TestObject) KELVORA_GROUPED_TEST(TestObject, QTEST_MAIN_IMPL(TestObject))

#define QTEST_GUILESS_MAIN(TestObject) \
    KELVORA_GROUPED_TEST(TestObject, \
        TESTLIB_SELFCOVERAGE_START(#TestObject) \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        QCoreApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv);)

#define QTEST_APPLESS_MAIN(TestObject) \
    KELVORA_GROUPED_TEST(TestObject, \
        TESTLIB_SELFCOVERAGE_START(TestObject) \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv);)
