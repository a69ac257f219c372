#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Starts programs that outlive us and that we never wait for (the updater).
namespace DetachedProcess {

using Starter = std::function<bool(const QString &program, const QStringList &arguments)>;

// The updater beside the program, relative to the working directory.
QString UpdaterProgram();

// Starts `program` detached; the result tells whether it could be started.
bool Start(const QString &program, const QStringList &arguments = {});

// Tests: observe start requests instead of starting anything (null restores
// the real start).
void SetStarter(Starter starter);

}
