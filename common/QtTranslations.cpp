/*
 * Installs Qt's Chinese catalogue from the first folder where both loading and installing succeed.
 * The translator belongs to the application, which keeps it alive while it is in use.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace QtTranslations {

QStringList DefaultFolders()
{
    return {QLibraryInfo::location(QLibraryInfo::TranslationsPath),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
}

bool InstallChinese(QCoreApplication &app, const QStringList &folders)
{
    auto *translator = new QTranslator(&app);
    for (const QString &folder : folders) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder) && app.installTranslator(translator))
            return true;
    }
    qDebug() << "Qt's Chinese translations not found; standard buttons stay in English";
    // It was never installed, so it need not stay until the application ends.
    delete translator;
    return false;
}

}
