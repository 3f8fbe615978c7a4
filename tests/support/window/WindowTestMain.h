#pragma once

#include "TestMain.h"

#include <QApplication>

// The main of a test program with a window: TestMain's run under a QApplication at 96 dpi. In
// place of QTEST_MAIN.
#define VELORIN_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char** argv) {                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return TestMain::exec(test, argc, argv);                                                   \
    }
