#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vellixrdata"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("vellixrdata"));
    window.show();
    return QApplication::exec();
}
