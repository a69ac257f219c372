#include "VideoItem.h"

#include "FormBuilder.h"
#include "RetryRule.h"
#include "MyLabel.h"
#include "SharedPicture.h"
#include "httpfile.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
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
const QString PausedText = QStringLiteral("已暂停");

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
    , m_runner(new DownloadRunner(this))
{
    BuildForm();
    connect(m_runner, &DownloadRunner::Send2Began, this,
            [this] { m_state->setStyleSheet(QStringLiteral("color:#ccc;")); });
    connect(m_runner, &DownloadRunner::Send2Analysed, this, &VideoItem::ShowTitle);
    connect(m_runner, &DownloadRunner::Send2Transferring, this, &VideoItem::ShowTransferring);
    connect(m_runner, &DownloadRunner::Send2Progress, this, &VideoItem::on_downloadProgress);
    connect(m_runner, &DownloadRunner::Send2Retrying, this, &VideoItem::ShowRetry);
    connect(m_runner, &DownloadRunner::Send2Paused, this, &VideoItem::ShowPaused);
    connect(m_runner, &DownloadRunner::Send2Finished, this, &VideoItem::on_finished);
    connect(m_runner, &DownloadRunner::Send2Failed, this, &VideoItem::ShowFailure);
    connect(m_runner, &DownloadRunner::Send2JobChanged, this, &VideoItem::Send2JobChanged);
    connect(m_videoDown, &MyLabel::clicked, this, &VideoItem::click_video);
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
    // Analysing and probing count as on its way: a pause stops them too.
    m_startAction->setEnabled(!m_runner->IsOnItsWay());
    m_pauseAction->setEnabled(m_runner->IsOnItsWay());
    m_menu->popup(event->globalPos());
}

void VideoItem::SetVideoImage(const QString &picture)
{
    m_runner->Job().setPicture(picture);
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
    m_runner->SetJob(job);
    m_comm.SetRoundImage(m_videoImg, job.picture(), 65, 60, 25);
    if (!job.title().isEmpty())
        m_videoTitle->setText(job.title());
    // The size the transfer learnt beats a probe's text saved before it.
    if (job.total() > 0)
        ShowSizes(job.bytes(), job.total());
    else if (!job.sizeText().isEmpty())
        m_countSize->setText(job.sizeText());
    if (job.bytes() > 0 && job.total() <= 0)
        m_received->setText(httpfile::SizeText(job.bytes()));
    if (job.isFailed()) {
        m_state->setStyleSheet(QStringLiteral("color:red;"));
        m_state->setText(job.error());
    } else if (job.isPaused()) {
        m_state->setText(PausedText);
    }
}

void VideoItem::SetError(const QString &text)
{
    m_runner->Job().Fail(text);
    ShowFailure(text);
    emit Send2JobChanged();
}

void VideoItem::ShowFailure(const QString &text)
{
    ShowStoppedLook();
    m_state->setStyleSheet(QStringLiteral("color:red;"));
    m_state->setText(text);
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
    if (!m_runner->IsOnItsWay())
        StartDownload();
}

void VideoItem::StartDownload()
{
    if (Job().isFinished())
        return;
    // A click while on its way pauses at once; asking the service first
    // would let a failed analysis mark a running download as failed.
    if (m_runner->IsOnItsWay()) {
        StopDownload();
        return;
    }
    ShowButton(PauseIcon);
    m_runner->Start();
}

void VideoItem::ShowTitle(const QString &title)
{
    if (!title.isEmpty())
        m_videoTitle->setText(title);
    m_slash->setText(QStringLiteral("/"));
}

void VideoItem::ShowTransferring()
{
    ShowButton(PauseIcon);
    m_countSize->setText(Job().sizeText());
    Meter()->StartMeter();
}

void VideoItem::ShowStoppedLook()
{
    ShowButton(DownloadIcon);
    if (m_meter)
        m_meter->StopMeter();
}

void VideoItem::StopDownload()
{
    m_runner->Stop();
}

// A paused entry moves no bytes: it says so instead of showing a speed.
void VideoItem::ShowPaused()
{
    ShowStoppedLook();
    m_state->setStyleSheet(QString());
    m_state->setText(PausedText);
}

// Whole units alone would show "1 M / 1 M" for a file half there; the two
// texts get a decimal when that is what tells them apart.
void VideoItem::ShowSizes(qint64 received, qint64 total)
{
    QString receivedText = httpfile::SizeText(received);
    QString totalText = httpfile::SizeText(total);
    if (receivedText == totalText && received < total) {
        receivedText = httpfile::FineSizeText(received);
        totalText = httpfile::FineSizeText(total);
    }
    m_received->setText(receivedText);
    m_countSize->setText(totalText);
    SetScaledProgress(m_progress, received, total);
    m_percent->setText(QString::number(received * 100 / total) + QLatin1Char('%'));
}

void VideoItem::on_downloadProgress(qlonglong received, qlonglong total)
{
    Meter()->UpdateProgress(received, total);
    m_state->setText(m_runner->RetryTry() > 0 ? RetryRule::TryText(m_runner->RetryTry()) : m_meter->SpeedText());
    if (total <= 0) {
        m_received->setText(httpfile::SizeText(received));
        return;
    }
    ShowSizes(received, total);
    if (received * 100 / total == 100)
        m_state->setText(QStringLiteral("已完成"));
}

void VideoItem::on_finished()
{
    ShowStoppedLook();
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
    emit Update2List(Job().title(), Job().sizeText(), Job().picture(), Job().link(), GetSaveDir(), m_row);
}

void VideoItem::onTaskBoxContextMenuEvent()
{
    if (Job().isFinished())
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
