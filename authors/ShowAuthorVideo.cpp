/*
 * Adapts the inherited dialog by looking up its widgets by object name; a name that is not found
 * is skipped.
 */
#include "ShowAuthorVideo.h"

#include <QLabel>
#include <QProgressBar>

ShowAuthorVideo::ShowAuthorVideo(QWidget *parent)
    : ShowVideoNum(parent)
{
    setObjectName(QStringLiteral("ShowAuthorVideo"));
    setWindowTitle(QStringLiteral("ShowAuthorVideo"));
    if (auto *title = findChild<QLabel *>(QStringLiteral("label")))
        title->setText(QStringLiteral("作者抓取进度"));
    if (auto *bar = findChild<QProgressBar *>(QStringLiteral("progressBar")))
        bar->hide();
    // Send2StatrCrawle here hides the base signal of the same name, so the base one is named in
    // full and passed on with mode 0.
    connect(this, &ShowVideoNum::Send2StatrCrawle, this, [this] { emit Send2StatrCrawle(0); });
}

void ShowAuthorVideo::SetCrawlCount(const QString &text)
{
    if (auto *count = findChild<QLabel *>(QStringLiteral("videoNum")))
        count->setText(text);
}
