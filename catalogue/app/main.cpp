#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tomekeep"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral(" Tomekeep 2.0"));
    window.showMaximized();
    return QApplication::exec();
}
