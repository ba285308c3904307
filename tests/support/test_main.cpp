// The one main() of every test program: a headless QApplication, then GoogleTest.
#include "support/ScriptedSeams.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Before QApplication exists, and also when ctest only lists the tests.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication app(argc, argv);
    // Saved passwords never reach the desktop's keyring from a test.
    fvtest::MemoryCredentials keyring;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
