#include "VideoItem.h"

#include "AnalysisVideo.h"
#include "FailureReason.h"
#include "FormBuilder.h"
#include "RetryRule.h"
#include "RetryingTransfer.h"
#include "MyLabel.h"
#include "SharedPicture.h"
#include "VideoFileName.h"
#include "httpfile.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <climits>

using FormBuilder::Label;
using FormBuilder::Named;
using FormBuilder::Panel;

namespace {

const QString DownloadIcon = QStringLiteral(":/images/xiazai.png");
const QString PauseIcon = QStringLiteral(":/images/zaiting.png");
const QString Hover = QStringLiteral("DEDBFA");

// The progress bar counts in int; files beyond 2 GiB are shown in coarser
// steps so value and maximum keep their ratio.
void SetScaledProgress(QProgressBar *bar, qint64 received, qint64 total)
{
    int shift = 0;
    while ((total >> shift) > INT_MAX)
        ++shift;
    bar->setMaximum(int(total >> shift));
    bar->setValue(int(qBound<qint64>(0, received, total) >> shift));
}

}

namespace {

quint64 NextSerial()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

}

VideoItem::VideoItem(QWidget *parent)
    : QWidget(parent)
    , m_serial(NextSerial())
    , m_transfer(new RetryingTransfer(this))
{
    BuildForm();
    connect(m_transfer, &RetryingTransfer::Send2Progress, this, &VideoItem::on_downloadProgress);
    connect(m_transfer, &RetryingTransfer::Send2Finished, this, &VideoItem::on_finished);
    connect(m_transfer, &RetryingTransfer::Send2Retrying, this, &VideoItem::ShowRetry);
    connect(m_videoDown, &MyLabel::clicked, this, &VideoItem::click_video);
    // The address the last analysis gave may have expired by the next try:
    // every retry asks the service again (a nested event loop, like the
    // first analysis; the transfer checks that it still runs afterwards).
    m_transfer->SetAddressSource([this] {
        const AnalysisVideo::Result analysis = AnalysisVideo().AnalyseLink(m_job.link());
        const QString fresh = analysis.value(QStringLiteral("newFileUrl"));
        if (!fresh.isEmpty())
            m_job.Analysed(fresh, QString());
        return QUrl(m_job.mediaUrl(), QUrl::TolerantMode);
    });
}

// A list may hold thousands of entries that never download in this run: the
// speed meter and its timer come with the first transfer.
httpfile *VideoItem::Meter()
{
    if (!m_meter) {
        m_meter = new httpfile(this);
        m_meter->StopMeter();
    }
    return m_meter;
}

void VideoItem::BuildForm()
{
    setObjectName(QStringLiteral("VideoItem"));
    resize(400, 100);
    setFixedHeight(100);
    // The look comes from ListStyle() on the list; Qt style sheets know no
    // "cursor" property, so the hand comes from setCursor.
    setCursor(Qt::PointingHandCursor);

    auto *outer = Named(new QGridLayout(this), "gridLayout");
    auto *inner = Panel(outer, "widget", "gridLayout_2");
    // The entry is 100 px high: nested default margins would squeeze the
    // title, progress and info rows down to nothing.
    outer->setContentsMargins(0, 0, 0, 0);
    inner->setContentsMargins(6, 4, 6, 4);
    auto *columns = Named(new QHBoxLayout, "horizontalLayout");
    inner->addLayout(columns, 0, 0);

    // Rows and columns are layouts, not widgets of their own: every widget of
    // an entry costs its share of style and palette caches thousands of times
    // over, and the parts still sit exactly where the form puts them.
    auto *pictureSide = Named(new QGridLayout, "gridLayout_3");
    pictureSide->setContentsMargins(0, 0, 0, 0);
    m_videoImg = Label("videoImg", QString());
    m_videoImg->setFixedSize(65, 60);
    m_videoImg->setAlignment(Qt::AlignCenter);
    pictureSide->addWidget(m_videoImg);

    auto *rows = Named(new QVBoxLayout, "verticalLayout");
    columns->addLayout(pictureSide, 2);
    columns->addLayout(rows, 10);

    auto *titleLine = Named(new QHBoxLayout, "horizontalLayout_2");
    m_videoTitle = Label("videoTitle", QString());
    m_videoTitle->setFont(QFont(QStringLiteral("黑体")));
    m_videoTitle->setWordWrap(true);
    m_videoDown = Named(new MyLabel(this), "videoDown");
    m_videoDown->setFixedSize(35, 35);
    m_videoDown->setCursor(Qt::PointingHandCursor);
    m_videoDown->setAlignment(Qt::AlignCenter);
    titleLine->addWidget(m_videoTitle);
    titleLine->addWidget(m_videoDown);

    m_progress = Named(new QProgressBar, "VideoProgress");
    m_progress->setMaximumHeight(5);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    auto *infoLine = Named(new QHBoxLayout, "horizontalLayout_3");
    m_received = Label("VideoDownProg", QStringLiteral("0B"), 7);
    m_slash = Label("label_2", QStringLiteral("/"));
    m_countSize = Label("VideoCountSize", QStringLiteral("0B"), 7);
    m_percent = Label("VideoSpeed", QString());
    m_state = Label("VideoState", QStringLiteral("未开始"));
    infoLine->addWidget(m_received);
    infoLine->addWidget(m_slash);
    infoLine->addWidget(m_countSize);
    infoLine->addStretch();
    infoLine->addWidget(m_percent);
    infoLine->addStretch();
    infoLine->addWidget(m_state);

    rows->addLayout(titleLine, 8);
    rows->addWidget(m_progress, 1);
    rows->addLayout(infoLine, 3);

    ShowButton(DownloadIcon);
    m_comm.SetRoundImage(m_videoImg, QStringLiteral(":/images/logo.png"), 65, 60, 25);
}

QString VideoItem::ListStyle()
{
    return QStringLiteral("#VideoItem #widget:hover{background-color:#EDF8FF;}\n"
                          "#VideoItem QLabel#videoTitle{margin-left:3px;}\n"
                          "#VideoItem QLabel#videoDown:hover{background-color:#%1;}\n"
                          "#VideoItem QProgressBar#VideoProgress{border:none;background-color:#CAD9E5;}\n"
                          "#VideoItem QProgressBar#VideoProgress::chunk{background-color:#6699FF;}\n")
        .arg(Hover);
}

// The button's picture, shared by all entries; its hover colour comes from
// ListStyle() and its cursor from BuildForm, not from a style sheet of its own.
void VideoItem::ShowButton(const QString &picture)
{
    m_videoDown->setPixmap(SharedPicture::Icon(picture));
}

// The menu comes with the first right click: most entries are never asked
// for one.
void VideoItem::BuildMenu()
{
    m_menu = Named(new QMenu(this), "VideoItemMenu");
    m_startAction = m_menu->addAction(QStringLiteral("开始下载"));
    m_startAction->setData(1);
    m_pauseAction = m_menu->addAction(QStringLiteral("暂停下载"));
    m_pauseAction->setData(2);
    m_deleteAction = m_menu->addAction(QStringLiteral("删除下载"));
    m_deleteAction->setData(3);
    connect(m_startAction, &QAction::triggered, this, &VideoItem::onTaskBoxContextMenuEvent);
    connect(m_pauseAction, &QAction::triggered, this, &VideoItem::onStopTaskBoxContextMenuEvent);
    connect(m_deleteAction, &QAction::triggered, this, &VideoItem::onDelTaskBoxContextMenuEvent);
}

void VideoItem::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_menu)
        BuildMenu();
    m_startAction->setEnabled(!m_job.isDownloading());
    m_pauseAction->setEnabled(m_job.isDownloading());
    m_menu->popup(event->globalPos());
}

void VideoItem::SetVideoImage(const QString &picture)
{
    m_job.setPicture(picture);
    m_comm.SetRoundImage(m_videoImg, picture, 65, 60, 25);
}

void VideoItem::SetTitleText(const QString &text)
{
    m_videoTitle->setText(text);
}

void VideoItem::SetProgress(int value)
{
    m_progress->setValue(value);
}

void VideoItem::ShowJob(const DownloadJob &job)
{
    m_job = job;
    m_comm.SetRoundImage(m_videoImg, job.picture(), 65, 60, 25);
    if (!job.title().isEmpty())
        m_videoTitle->setText(job.title());
    // The size the transfer learnt beats a probe's text saved before it.
    if (job.total() > 0)
        m_countSize->setText(httpfile::SizeText(job.total()));
    else if (!job.sizeText().isEmpty())
        m_countSize->setText(job.sizeText());
    if (job.bytes() > 0)
        m_received->setText(httpfile::SizeText(job.bytes()));
    if (job.total() > 0) {
        SetScaledProgress(m_progress, job.bytes(), job.total());
        m_percent->setText(QString::number(job.bytes() * 100 / job.total()) + QLatin1Char('%'));
    }
    if (job.isFailed()) {
        m_state->setStyleSheet(QStringLiteral("color:red;"));
        m_state->setText(job.error());
    } else if (job.isPaused()) {
        m_state->setText(QStringLiteral("0 KB/S"));
    }
}

void VideoItem::SetError(const QString &text)
{
    m_state->setStyleSheet(QStringLiteral("color:red;"));
    m_state->setText(text);
    m_job.Fail(text);
    emit Send2JobChanged();
}

void VideoItem::click_video()
{
    m_scheduled = false;
    StartDownload();
}

void VideoItem::ScheduledStart()
{
    if (!IsFinished() || IsFailed())
        m_scheduled = true;
    if (!m_job.isDownloading())
        StartDownload();
}

void VideoItem::StartDownload()
{
    if (m_job.isFinished() || m_preparing)
        return;
    // A click while downloading pauses at once; asking the service first
    // would let a failed analysis mark a running download as failed.
    if (m_job.isDownloading()) {
        StopDownload();
        return;
    }
    m_job.Begin();
    m_state->setStyleSheet(QStringLiteral("color:#ccc;"));
    if (m_job.link().isEmpty()) {
        SetError(QStringLiteral("视频地址为空"));
        return;
    }

    // Both waits below run nested event loops in which the list may delete
    // this entry (nothing of it may be touched then) or the user may pause it.
    const QPointer<VideoItem> alive(this);
    m_preparing = true;
    const AnalysisVideo::Result analysis = AnalysisVideo().AnalyseLink(m_job.link());
    if (!alive)
        return;
    TakeAnalysis(analysis);
    if (m_job.mediaUrl().isEmpty()) {
        m_preparing = false;
        SetError(QStringLiteral("解析失败"));
        return;
    }
    emit Send2JobChanged();
    m_slash->setText(QStringLiteral("/"));
    const QString sizeText = httpfile::RemoteSizeText(m_job.mediaUrl());
    if (!alive)
        return;
    m_job.setSizeText(sizeText);
    m_preparing = false;
    if (m_job.isPreparing())
        BeginTransfer();
}

void VideoItem::TakeAnalysis(const AnalysisVideo::Result &analysis)
{
    const QString title = analysis.value(QStringLiteral("newFileTitle"));
    m_job.Analysed(analysis.value(QStringLiteral("newFileUrl")), title);
    if (!title.isEmpty())
        m_videoTitle->setText(title);
}

void VideoItem::BeginTransfer()
{
    ShowButton(PauseIcon);
    m_countSize->setText(m_job.sizeText());
    if (m_job.folder().isEmpty()) {
        SetError(QStringLiteral("请设置下载目录"));
        ShowStoppedLook();
        return;
    }
    // Once the entry has a file it keeps continuing that one; a first start
    // gets a name of its own and never touches a file already there.
    const bool resume = !m_job.filePath().isEmpty();
    const QString path =
        resume ? m_job.filePath() : VideoFileName::TargetPath(m_job.folder(), m_job.title(), m_job.mediaUrl());
    if (resume)
        m_transfer->SetValidator(m_job.validator());
    m_transfer->SetSource(m_job.link());
    if (!m_transfer->Start(QUrl(m_job.mediaUrl(), QUrl::TolerantMode), path, resume)) {
        const FailureReason reason = m_transfer->LastFailure().reason;
        const bool named = reason == FailureReason::DiskFull || reason == FailureReason::NoPermission;
        SetError(named ? Failure::Text(reason) : QStringLiteral("创建文件打开错误"));
        ShowStoppedLook();
        return;
    }
    m_job.Transferring(m_transfer->FilePath());
    Meter()->StartMeter();
    emit Send2JobChanged();
}

void VideoItem::ShowStoppedLook()
{
    ShowButton(DownloadIcon);
}

void VideoItem::StopDownload()
{
    const bool wasOnItsWay = m_job.isDownloading() || m_job.isPreparing();
    ShowStoppedLook();
    m_transfer->Stop();
    if (m_meter)
        m_meter->StopMeter();
    KeepValidator();
    // The job's own file, also when this run has not opened it yet (a
    // restored entry paused while it was being analysed).
    m_job.Pause(m_job.filePath().isEmpty() ? -1 : QFileInfo(m_job.filePath()).size());
    m_state->setText(QStringLiteral("0 KB/S"));
    if (wasOnItsWay)
        emit Send2JobChanged();
}

// The transfer learns the remote file's identity from its first reply; the
// job keeps it so a resume, even after a restart, asks for the same file.
bool VideoItem::KeepValidator()
{
    const MediaValidator known = m_transfer->Validator();
    if (known.isEmpty() || known == m_job.validator())
        return false;
    m_job.setValidator(known);
    return true;
}

void VideoItem::on_downloadProgress(qlonglong received, qlonglong total)
{
    // Late reports of a stopped transfer must not move the entry on.
    if (m_job.isPaused())
        return;
    m_job.Progress(received, total);
    if (KeepValidator())
        emit Send2JobChanged();
    Meter()->UpdateProgress(received, total);
    m_received->setText(httpfile::SizeText(received));
    m_state->setText(m_transfer->RetryTry() > 0 ? RetryRule::TryText(m_transfer->RetryTry()) : m_meter->SpeedText());
    if (total <= 0)
        return;
    // The transfer knows the size better than the probe: it followed every
    // redirect and asked the server that actually sends the file.
    m_job.setSizeText(httpfile::SizeText(total));
    m_countSize->setText(m_job.sizeText());
    SetScaledProgress(m_progress, received, total);
    const qint64 percent = received * 100 / total;
    m_percent->setText(QString::number(percent) + QLatin1Char('%'));
    if (percent == 100)
        m_state->setText(QStringLiteral("已完成"));
}

void VideoItem::on_finished(bool ok)
{
    StopDownload();
    // The partial file kept for a resume, or the final name it got.
    m_job.setFilePath(m_transfer->FilePath());
    if (!ok) {
        const RetryRule::Failure failure = m_transfer->LastFailure();
        SetError(Failure::Text(failure.reason, failure.status));
        return;
    }
    m_job.Finish(m_transfer->FileSize());
    emit Send2JobChanged();
    if (!m_scheduled)
        EmitUpdate2List();
}

// The try shows until the retry brings new bytes; the red failure text
// comes only once the last try has failed.
void VideoItem::ShowRetry(int tryNumber)
{
    if (tryNumber > 0)
        m_state->setText(RetryRule::TryText(tryNumber));
}

void VideoItem::EmitUpdate2List()
{
    emit Update2List(m_job.title(), m_job.sizeText(), m_job.picture(), m_job.link(), GetSaveDir(), m_row);
}

void VideoItem::onTaskBoxContextMenuEvent()
{
    if (m_job.isFinished())
        return;
    m_scheduled = true;
    StartDownload();
}

void VideoItem::onStopTaskBoxContextMenuEvent()
{
    StopDownload();
}

void VideoItem::onDelTaskBoxContextMenuEvent()
{
    EmitUpdate2List();
    close();
}
