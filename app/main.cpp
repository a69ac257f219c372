#include "QtTranslations.h"
#include "StartUp.h"
#include "VersionOption.h"

#include <QApplication>
#include <QTextCodec>

int main(int argc, char *argv[])
{
    if (VersionOption::Handle(argc, argv, "BrindlexVideo"))
        return 0;
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // The embedded web pages share GL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The desktop matches the window to its menu entry (and icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brindlex.BrindlexVideo"));
    QtTranslations::InstallChinese(app);

    StartUp startUp;
    return app.exec();
}
