#include "DetachedProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace {

DetachedProcess::Starter &starter()
{
    static DetachedProcess::Starter current;
    return current;
}

}

namespace DetachedProcess {

QString UpdaterProgram()
{
#ifdef Q_OS_WIN
    return QStringLiteral("./UpdateBrindlexVideo.exe");
#else
    // A copy run from its own folder finds the updater there; an installed
    // program is started from the menu in the user's home, so it looks beside itself.
    const QString local = QStringLiteral("./UpdateBrindlexVideo");
    if (QFileInfo(local).isExecutable())
        return local;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/UpdateBrindlexVideo");
#endif
}

bool Start(const QString &program, const QStringList &arguments)
{
    if (starter())
        return starter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

void SetStarter(Starter replacement)
{
    starter() = std::move(replacement);
}

}
