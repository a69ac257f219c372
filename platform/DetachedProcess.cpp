#include "DetachedProcess.h"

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
    return QStringLiteral("./UpdateBrindlexVideo");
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
