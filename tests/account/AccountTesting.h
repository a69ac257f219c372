#pragma once

#include "Loading.h"

#include <QApplication>
#include <QMutex>
#include <QStringList>

// The messages of the notice overlays on screen (windows create theirs parentless).
inline QStringList VisibleOverlayTexts()
{
    QStringList texts;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *overlay = qobject_cast<Loading *>(widget); overlay && overlay->isVisible())
            texts << overlay->Message();
    }
    return texts;
}

// The message of the one overlay a single window under test shows.
inline QString OverlayText()
{
    const QStringList texts = VisibleOverlayTexts();
    return texts.size() == 1 ? texts.first() : texts.join(QLatin1Char('|'));
}

// Collects every debug line of the process while it lives, so a test can
// show that a secret never reached the debug output.
class DebugCapture
{
public:
    DebugCapture() { previous = qInstallMessageHandler(&DebugCapture::record); }
    ~DebugCapture() { qInstallMessageHandler(previous); }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    static QString All()
    {
        const QMutexLocker lock(&mutex());
        return lines().join(QLatin1Char('\n'));
    }

private:
    static void record(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        const QMutexLocker lock(&mutex());
        lines().append(message);
    }
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }

    QtMessageHandler previous = nullptr;
};
