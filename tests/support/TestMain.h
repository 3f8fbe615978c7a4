#pragma once

#include <QCoreApplication>
#include <QMetaMethod>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <exception>

// The main of a test program: QtTest's own, except that a failure which leaves a test function as
// an exception (a port that cannot be opened, say) fails that function with its message instead
// of ending the program. The other functions still run, and the exit code counts the failures.
namespace TestMain {

// The test functions of the object, in the order QtTest runs them.
inline QStringList testFunctions(const QObject& test) {
    QStringList names;
    const QMetaObject* meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        const QString name = QString::fromLatin1(m.name());
        if (m.methodType() != QMetaMethod::Slot || m.access() != QMetaMethod::Private ||
            m.parameterCount() != 0 || name.endsWith(QLatin1String("_data")) ||
            QStringList{"initTestCase", "cleanupTestCase", "init", "cleanup"}.contains(name))
            continue;
        names << name;
    }
    return names;
}

// Runs qExec; an exception that escapes it is one failure, told with its message.
inline int guardedExec(QObject& test, const QStringList& arguments, const QString& where,
                       bool* escaped = nullptr) {
    try {
        return QTest::qExec(&test, arguments);
    } catch (const std::exception& e) {
        std::printf("FAIL!  : %s left through an exception: %s\n", qPrintable(where), e.what());
    } catch (...) {
        std::printf("FAIL!  : %s left through an exception\n", qPrintable(where));
    }
    std::fflush(stdout);
    if (escaped)
        *escaped = true;
    return 1;
}

// QtTest stops the whole run at an exception; then each function runs again on its own, so that
// only the one that threw fails. A run that names functions or options is not repeated.
inline int exec(QObject& test, int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    bool escaped = false;
    const int failures = guardedExec(test, arguments, QStringLiteral("a test function"), &escaped);
    if (!escaped || arguments.size() > 1)
        return failures;
    std::printf("Each test function runs again on its own.\n");
    int again = 1;
    for (const QString& function : testFunctions(test))
        again += guardedExec(test, {arguments.first(), function},
                             QString::fromLatin1(test.metaObject()->className()) + "::" + function +
                                 "()");
    return again;
}

} // namespace TestMain

// In place of QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN. A test with a window takes
// VELORIN_TEST_MAIN from WindowTestMain.h.
#define VELORIN_TEST_GUILESS_MAIN(TestObject)                                                      \
    int main(int argc, char** argv) {                                                              \
        QCoreApplication app(argc, argv);                                                          \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return TestMain::exec(test, argc, argv);                                                   \
    }
#define VELORIN_TEST_APPLESS_MAIN(TestObject)                                                      \
    int main(int argc, char** argv) {                                                              \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return TestMain::exec(test, argc, argv);                                                   \
    }
