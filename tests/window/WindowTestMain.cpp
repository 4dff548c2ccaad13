// Runs the window's tests inside one QApplication on Qt's offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window records every survey in the history under XDG_DATA_HOME: the tests' own.
    char data[] = "/tmp/volumetra-window-data-XXXXXX";
    if (mkdtemp(data) != nullptr) setenv("XDG_DATA_HOME", data, 1);
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (std::system(("rm -rf '" + std::string(data) + "'").c_str()) != 0) return status;
    return status;
}
