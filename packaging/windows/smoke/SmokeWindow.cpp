// SPDX-License-Identifier: MIT
// Stands in for kivmerge.exe: shows a window of the designed size and says
// which platform plugin and style Qt found beside it.
#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication Application(argc, argv);
    QMainWindow Window;
    Window.setWindowTitle(QStringLiteral("Kivmerge"));
    Window.setCentralWidget(new QPushButton(QStringLiteral("Merge")));
    Window.resize(417, 373);
    Window.show();
    QTimer::singleShot(100, &Application, [&Application] {
        std::printf("platform %s, style %s (styles: %s)\n",
                    qPrintable(QGuiApplication::platformName()),
                    qPrintable(Application.style()->name()),
                    qPrintable(QStyleFactory::keys().join(QLatin1Char(' '))));
        std::fflush(stdout);
        Application.quit();
    });
    return Application.exec();
}
