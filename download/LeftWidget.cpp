#include "LeftWidget.h"

#include "AddVideoUrl.h"
#include "DownloadListStore.h"
#include "LazyEntryList.h"
#include "FormBuilder.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "RunSummary.h"
#include "VideoEndItem.h"
#include "VideoItem.h"
#include "WorkThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QThread>
#include <QTimer>
#include <QToolBox>
#include <QVBoxLayout>

using FormBuilder::Named;
using FormBuilder::Panel;

namespace {

const QString StampFormat = QStringLiteral("yyyy-MM-dd hh:mm::ss");
const QSize RowSize(380, 100);

const char *const ToolBoxStyle =
    "QToolBox{background-color:#FFFFFF;border:none;}\n"
    "QToolBox::tab{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 rgba(211,224,255,255),"
    "stop:1 rgba(239,236,254,255));border-radius:5px;color:#1A1A1A;}\n"
    "QToolBox::tab:selected{color:#8BB1FF;}\n"
    "QScrollBar:vertical{width:8px;background:transparent;margin:9px 0 9px 0;}\n"
    "QScrollBar::handle:vertical{background:rgba(0,0,0,25%);border-radius:4px;}\n"
    "QScrollBar::handle:vertical:hover{background:rgba(0,0,0,50%);}\n"
    "QScrollBar::sub-line:vertical{height:9px;subcontrol-position:top;"
    "border-image:url(:/images/up_arrow.png);}\n"
    "QScrollBar::add-line:vertical{height:9px;subcontrol-position:bottom;"
    "border-image:url(:/images/down_arrow.png);}\n";

LazyEntryList *List(const char *name, const QString &entryStyle = QString())
{
    auto *list = Named(new LazyEntryList, name);
    list->setFrameShape(QFrame::NoFrame);
    // White behind the rows; the rows' own parts stay transparent, so an
    // entry's hover colour shows across the whole entry.
    list->setStyleSheet(QStringLiteral("QListWidget{background-color:#FFFFFF;}\n") + entryStyle);
    // Every row is an entry of the same height: the list need not ask each
    // row for its size when it lays them out.
    list->setUniformItemSizes(true);
    return list;
}

}

LeftWidget::LeftWidget(QWidget *parent)
    : QWidget(parent)
{
    qRegisterMetaType<VideoItem *>();
    qRegisterMetaType<QListWidgetItem *>();
    setWindowFlags(Qt::FramelessWindowHint);
    BuildForm();
    m_videoList->setSortingEnabled(true);
    m_toolBox->setCursor(Qt::PointingHandCursor);
}

LeftWidget::~LeftWidget()
{
    // The walk may be waiting for an answer from the list; release it before
    // the list goes.
    if (m_worker)
        m_worker->is_Del(true);
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
    delete m_worker;
    delete m_thread;
    // Written out while every entry still exists.
    m_store.reset();
}

void LeftWidget::BuildForm()
{
    setObjectName(QStringLiteral("LeftWidget"));
    resize(400, 500);
    setStyleSheet(QStringLiteral("#widget{color: #FFFFFF;}\n"));

    auto *outer = Named(new QGridLayout(this), "gridLayout");
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = Named(new QVBoxLayout, "verticalLayout");
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 3, 0);
    outer->addLayout(column, 0, 0);
    auto *panel = Named(new QWidget, "widget");
    panel->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
    column->addWidget(panel);
    column->addWidget(Named(new QWidget, "widget_2"));

    auto *panelGrid = Named(new QGridLayout(panel), "gridLayout_2");
    // Rows are 380 px wide; side margins here would push their right end
    // (the finish time) under a horizontal scroll bar.
    panelGrid->setContentsMargins(0, 9, 0, 9);
    auto *sections = Named(new QVBoxLayout, "verticalLayout_2");
    panelGrid->addLayout(sections, 0, 0);

    auto *buttonArea = Named(new QWidget, "widget_3");
    auto *buttonGrid = Named(new QGridLayout(buttonArea), "gridLayout_3");
    auto *buttonColumn = Named(new QVBoxLayout, "verticalLayout_3");
    buttonGrid->addLayout(buttonColumn, 0, 0);
    auto *buttonPanel = Named(new QWidget, "widget_5");
    buttonColumn->addWidget(buttonPanel);
    auto *buttonPanelGrid = Named(new QGridLayout(buttonPanel), "gridLayout_8");
    buttonPanelGrid->setContentsMargins(0, 0, 0, 0);
    auto *buttonsGrid = Panel(buttonPanelGrid, "widget_6", "gridLayout_4");
    buttonsGrid->setContentsMargins(0, 0, 0, 0);
    auto *buttons = Named(new QHBoxLayout, "horizontalLayout");
    buttons->setSpacing(0);
    buttonsGrid->addLayout(buttons, 0, 0);
    const auto addButton = [this, buttons](const char *name, const char *picture, const char *toolTip) {
        buttons->addStretch(1);
        auto *button = Button(name, QLatin1String(picture), QString::fromUtf8(toolTip));
        button->setFixedSize(35, 35);
        buttons->addWidget(button, 2);
        return button;
    };
    connect(addButton("addLink", ":/images/xinjian.png", "创建链接"), &MyLabel::clicked, this,
            &LeftWidget::AddVideoUrlSlots);
    connect(addButton("downLink", ":/images/xiazai.png", "全部下载"), &MyLabel::clicked, this,
            &LeftWidget::AllVideoDwon);
    connect(addButton("zaiLink", ":/images/zaiting.png", "全部暂停"), &MyLabel::clicked, this,
            &LeftWidget::AllVideoStop);
    connect(addButton("delLink", ":/images/shanchu.png", "全部删除"), &MyLabel::clicked, this,
            &LeftWidget::AllVideoDel);
    buttons->addStretch(1);

    auto *listArea = Named(new QWidget, "widget_4");
    auto *listAreaGrid = Named(new QGridLayout(listArea), "gridLayout_5");
    listAreaGrid->setContentsMargins(0, 0, 0, 0);
    auto *listColumn = Named(new QVBoxLayout, "verticalLayout_4");
    listAreaGrid->addLayout(listColumn, 0, 0);
    auto *toolBoxHolder = Named(new QWidget, "widget_7");
    auto *toolBoxGrid = Named(new QGridLayout(toolBoxHolder), "gridLayout_6");
    toolBoxGrid->setContentsMargins(0, 0, 0, 0);
    m_toolBox = Named(new QToolBox, "toolBox");
    m_toolBox->setStyleSheet(QLatin1String(ToolBoxStyle));
    toolBoxGrid->addWidget(m_toolBox);
    m_videoList = List("VideoList", VideoItem::ListStyle());
    m_videoWanList = List("VideoWanList");
    m_videoList->SetBuilder([this](QListWidgetItem *row, const DownloadJob &job) { return BuildEntry(row, job); });
    m_videoWanList->SetBuilder(
        [this](QListWidgetItem *row, const DownloadJob &job) { return BuildFinishedEntry(row, job); });
    auto *page = Named(new QWidget, "page");
    (new QGridLayout(page))->addWidget(m_videoList);
    auto *page2 = Named(new QWidget, "page_2");
    (new QGridLayout(page2))->addWidget(m_videoWanList);
    m_toolBox->addItem(page, QStringLiteral("正在下载"));
    m_toolBox->addItem(page2, QStringLiteral("已完成"));

    auto *importRow = Named(new QWidget, "widget_8");
    importRow->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
    auto *importGrid = Named(new QGridLayout(importRow), "gridLayout_10");
    auto *importLine = Named(new QHBoxLayout, "horizontalLayout_2");
    importLine->setSpacing(5);
    importLine->setContentsMargins(5, 0, 0, 0);
    importGrid->addLayout(importLine, 0, 0);
    auto *import = Button("button1", QStringLiteral(":/images/execl.png"), QStringLiteral("批量导入"));
    import->setMaximumSize(30, 30);
    connect(import, &MyLabel::clicked, this, &LeftWidget::ExecImport);
    importLine->addWidget(import);
    for (const char *name : {"button2", "button3", "button4", "button5"})
        importLine->addWidget(Named(new QLabel, name));

    listColumn->addWidget(toolBoxHolder, 9);
    listColumn->addWidget(importRow, 1);
    sections->addWidget(buttonArea, 1);
    sections->addWidget(listArea, 9);
}

MyLabel *LeftWidget::Button(const char *name, const QString &picture, const QString &toolTip)
{
    auto *button = Named(new MyLabel(this), name);
    m_comm.SetLabelIcon(button, picture, QStringLiteral("DEDBFA"), toolTip);
    return button;
}

AddVideoUrl *LeftWidget::LinkDialog() const
{
    return m_linkDialog;
}

void LeftWidget::AddVideoUrlSlots()
{
    m_linkDialog = new AddVideoUrl(nullptr);
    // Every request opens a fresh dialog, so a closed one is never shown again.
    m_linkDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_linkDialog, &AddVideoUrl::Send2VideoUrl, this, &LeftWidget::InsertVideoItem);
    m_linkDialog->show();
}

void LeftWidget::InsertVideoItem(QString fileUrl, QString fileCode, QString VideoImage)
{
    DownloadJob job;
    job.setKey(m_store ? m_store->NewKey() : 0);
    job.setLink(fileUrl);
    job.setFolder(fileCode);
    job.setPicture(VideoImage);
    job.setAddedAt(QDateTime::currentDateTime());
    AddEntry(job);
    Keep(job);
}

void LeftWidget::AddEntry(const DownloadJob &job)
{
    const bool buildNow = BeginBurst();
    QListWidgetItem *const row = m_videoList->AddRow(job, RowSize, buildNow);
    // Comes on top: the run gives it a turn too.
    if (RunActive())
        m_worker->ReportAdded(RunRow(row));
}

WorkThread::Row LeftWidget::RunRow(QListWidgetItem *row) const
{
    WorkThread::Row look;
    look.id = LazyEntryList::RowId(row);
    look.row = row;
    if (const DownloadJob *job = m_videoList->WaitingJob(row)) {
        look.status = DownloadQueue::StatusOf(*job);
    } else if (auto *entry = qobject_cast<VideoItem *>(m_videoList->itemWidget(row))) {
        look.entry = entry;
        look.status = DownloadQueue::StatusOf(entry->Job());
    }
    return look;
}

QListWidgetItem *LeftWidget::RowOf(const VideoItem *entry) const
{
    for (int i = 0; i < m_videoList->count(); ++i) {
        if (m_videoList->itemWidget(m_videoList->item(i)) == entry)
            return m_videoList->item(i);
    }
    return nullptr;
}

QWidget *LeftWidget::BuildEntry(QListWidgetItem *row, const DownloadJob &job)
{
    auto *entry = new VideoItem;
    entry->ShowJob(job);
    if (job.title().isEmpty())
        entry->SetTitleText(job.addedAt().toString(StampFormat) + QStringLiteral("未开始"));
    entry->SetListItem(row);
    connect(entry, &VideoItem::Update2List, this, &LeftWidget::UpdateListVideo);
    connect(entry, &VideoItem::Send2JobChanged, this, [this, entry] {
        Keep(entry->Job());
        if (!RunActive())
            return;
        if (QListWidgetItem *at = RowOf(entry))
            m_worker->ReportChanged(RunRow(at));
    });
    return entry;
}

// A visible list lays out every row and moves every entry widget again after
// each insert, so a paste of N links cost N * N. Links of one paste arrive
// without a return to the event loop in between: the list stays hidden while
// they come and is shown, laid out once, on the next turn of the loop, before
// anything is painted. Says whether this link's entry is built at once.
bool LeftWidget::BeginBurst()
{
    if (m_burstSize++ > 0)
        return m_burstSize <= BuiltAtOnce;
    const bool hide = m_videoList->isVisible();
    const bool hadFocus = hide && m_videoList->hasFocus();
    if (hide)
        m_videoList->hide();
    QTimer::singleShot(0, this, [this, hide, hadFocus] {
        m_burstSize = 0;
        if (!hide)
            return;
        // Each new widget left a request behind (polish, layout); Qt searches
        // the whole queue for a match on every further one, so showing
        // thousands of entries on top of that queue would again cost N * N.
        // The loop would hand these out next anyway.
        QCoreApplication::sendPostedEvents();
        m_videoList->show();
        if (hadFocus)
            m_videoList->setFocus();
    });
    return true;
}

void LeftWidget::AddFinishedEntry(const DownloadJob &job, bool buildNow)
{
    if (m_clearFinished) {
        Forget(job.key());
        return;
    }
    m_videoWanList->AddRow(job, RowSize, buildNow);
}

QWidget *LeftWidget::BuildFinishedEntry(QListWidgetItem *row, const DownloadJob &job)
{
    Q_UNUSED(row)
    auto *entry = new VideoEndItem;
    entry->SetSizeText(job.sizeText());
    entry->SetTitle(job.title());
    entry->SetImage(job.picture());
    entry->SetVideoUrl(job.link());
    entry->SetSaveDir(job.folder() + QLatin1Char('/'));
    entry->SetTime(job.doneAt().toString(StampFormat));
    entry->SetIcon(QStringLiteral(":/images/wenjianjia.png"));
    entry->SetKey(job.key());
    entry->SetFilePath(job.filePath());
    return entry;
}

// Finished, or deleted from its menu: either way it goes to "已完成".
void LeftWidget::MoveToFinished(QListWidgetItem *row, VideoItem *entry)
{
    DownloadJob job = entry->Job();
    job.MoveToDone(QDateTime::currentDateTime());
    RemoveRow(row);
    AddFinishedEntry(job);
    if (!m_clearFinished)
        Keep(job);
}

void LeftWidget::Keep(const DownloadJob &job)
{
    if (m_store)
        m_store->Save(job);
}

void LeftWidget::Forget(qint64 key)
{
    if (m_store)
        m_store->Remove(key);
}

void LeftWidget::RestoreList()
{
    if (m_store)
        return;
    m_store = std::make_unique<DownloadListStore>(DownloadListStore::DefaultPath());
    if (!m_store->Open()) {
        m_store.reset();
        return;
    }
    const QList<DownloadJob> saved = m_store->Load();
    if (!m_store->SetAsidePath().isEmpty()) {
        Prompt::Information(this, QStringLiteral("提醒"),
                            QStringLiteral("下载列表文件已损坏，已另存为“%1”，下载列表从空开始。")
                                .arg(QDir::toNativeSeparators(QFileInfo(m_store->SetAsidePath()).absoluteFilePath())));
    }
    // Links that arrived before sign-in are kept from now on as well.
    for (int i = 0; i < m_videoList->count(); ++i) {
        QListWidgetItem *row = m_videoList->item(i);
        if (DownloadJob *job = m_videoList->WaitingJob(row)) {
            job->setKey(m_store->NewKey());
            Keep(*job);
        } else if (auto *entry = qobject_cast<VideoItem *>(m_videoList->itemWidget(row))) {
            entry->SetJobKey(m_store->NewKey());
            Keep(entry->Job());
        }
    }
    int finished = 0;
    for (DownloadJob job : saved) {
        const QFileInfo file(job.filePath());
        job.Restored(!job.filePath().isEmpty() && file.exists() ? file.size() : -1);
        if (job.section() == DownloadJob::Section::Done)
            AddFinishedEntry(job, ++finished <= BuiltAtOnce);
        else
            AddEntry(job);
    }
}

VideoItem *LeftWidget::EntryOf(QListWidgetItem *row) const
{
    for (int i = 0; i < m_videoList->count(); ++i) {
        if (m_videoList->item(i) == row)
            return qobject_cast<VideoItem *>(m_videoList->Entry(row));
    }
    return nullptr;
}

int LeftWidget::ActiveCount() const
{
    int active = 0;
    for (int i = 0; i < m_videoList->count(); ++i) {
        QListWidgetItem *row = m_videoList->item(i);
        // A row still waiting for its widget has never been started.
        if (m_videoList->WaitingJob(row))
            continue;
        const auto *entry = qobject_cast<VideoItem *>(m_videoList->itemWidget(row));
        if (entry && (entry->Job().isPreparing() || entry->Job().isDownloading()))
            ++active;
    }
    return active;
}

// Entries reach this panel as addresses in queued signals; one that was
// deleted meanwhile must be recognised without touching it.
bool LeftWidget::HoldsEntry(VideoItem *entry) const
{
    for (int i = 0; i < m_videoList->count(); ++i) {
        if (m_videoList->itemWidget(m_videoList->item(i)) == entry)
            return true;
    }
    return false;
}

void LeftWidget::RemoveRow(QListWidgetItem *row)
{
    if (RunActive())
        m_worker->ReportRemoved(LazyEntryList::RowId(row));
    // The entry may be inside one of its own slots (it asked to leave), so it
    // goes once control is back in the event loop; what it reports until
    // then concerns nobody any more (a late report would save it again).
    if (QWidget *entry = m_videoList->itemWidget(row)) {
        entry->disconnect(this);
        entry->deleteLater();
    }
    delete m_videoList->takeItem(m_videoList->row(row));
}

void LeftWidget::UpdateListVideo(QString title, QString size, QString picture, QString link, QString folder,
                                 QListWidgetItem *row)
{
    Q_UNUSED(title)
    Q_UNUSED(size)
    Q_UNUSED(picture)
    Q_UNUSED(link)
    Q_UNUSED(folder)
    // The entry's own job carries the same values and everything else that
    // the finished list keeps (its file, its validator).
    if (VideoItem *entry = EntryOf(row))
        MoveToFinished(row, entry);
}

void LeftWidget::VideoListToWanList(QListWidgetItem *pListWidgetItem1, VideoItem *pDeviceItem1, int row,
                                    QListWidgetItem *pOldListWidgetItem1)
{
    Q_UNUSED(pListWidgetItem1)
    Q_UNUSED(row)
    // Any run may move an entry that finished well, a stopped one too: it
    // would otherwise stay among the downloads with nothing left to do.
    VideoItem *const entry = EntryOf(pOldListWidgetItem1);
    if (!entry || entry != pDeviceItem1 || !entry->IsFinished() || entry->IsFailed())
        return;
    MoveToFinished(pOldListWidgetItem1, entry);
}

bool LeftWidget::ShowEmptyListError()
{
    if (m_videoList->count() > 0)
        return false;
    Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("你还没有添加视频哦！！！"));
    return true;
}

bool LeftWidget::RunActive() const
{
    return m_thread && !m_schedulerGone && m_thread->isRunning();
}

void LeftWidget::AllVideoDwon()
{
    if (ShowEmptyListError())
        return;
    if (m_running) {
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("视频正在下载哦，请暂停后在重新下载"));
        return;
    }
    m_schedulerGone = false;
    m_running = true;
    m_stopArmed = true;
    m_runEntry = nullptr;

    auto *const thread = new QThread;
    auto *const worker = new WorkThread(m_videoList->count(), m_videoList, false);
    QVector<WorkThread::Row> rows;
    rows.reserve(m_videoList->count());
    for (int i = 0; i < m_videoList->count(); ++i)
        rows.append(RunRow(m_videoList->item(i)));
    worker->SetRows(rows);
    m_thread = thread;
    m_worker = worker;
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &WorkThread::start1);
    connect(worker, &WorkThread::workFinished, thread, &QThread::quit);
    // Both go here on the GUI thread, after the run's own queued reports: were
    // the worker deleted on its thread, the panel's pointer to it could vanish
    // between the end of the run and ThreadNull(), and that report would be
    // taken for one of an earlier run.
    connect(thread, &QThread::finished, this, [thread, worker] {
        thread->wait();
        delete worker;
        thread->deleteLater();
    });
    connect(worker, &WorkThread::Send2DownAll, this, &LeftWidget::SaveAllDown);
    connect(worker, &WorkThread::Video2Wan, this, &LeftWidget::VideoListToWanList);
    connect(worker, &WorkThread::ThreadNull, this, &LeftWidget::ThreadDel);
    connect(worker, &WorkThread::Video2Stop, this, &LeftWidget::SaveAllVideoStop);
    connect(worker, &WorkThread::Send2Build, this, [this, worker](quint64 id) { BuildForRun(worker, id); });
    connect(worker, &WorkThread::Send2RunEnded, this, [this, worker](int downloaded, int failed) {
        if (worker == m_worker)
            RunSummary::Report(downloaded, failed);
    });
    thread->start(QThread::InheritPriority);
}

void LeftWidget::EndRun()
{
    // The walk returns at once on a stop or delete request; letting its
    // thread finish keeps nothing idle behind.
    m_thread->quit();
}

// A run's requests travel as queued signals and may arrive after the run was
// stopped, even after the next one began; only the current, running walk may
// start or stop entries.
bool LeftWidget::FromCurrentRun() const
{
    return m_running && sender() && sender() == m_worker;
}

void LeftWidget::AllVideoStop()
{
    m_running = false;
    if (ShowEmptyListError())
        return;
    if (!RunActive() || !m_stopArmed)
        return;
    m_worker->Is_Stop(true);
    m_stopArmed = false;
    // Stopped here and now rather than when the walk's answer arrives: by then
    // the user may have started the entry again by hand.
    if (m_runEntry && HoldsEntry(m_runEntry) && !m_runEntry->IsFinished())
        m_runEntry->StopDownload();
    EndRun();
}

void LeftWidget::AllVideoDel()
{
    m_running = false;
    if (ShowEmptyListError())
        return;
    if (RunActive()) {
        m_worker->is_Del(true);
        EndRun();
    }
    while (m_videoList->count() > 0) {
        QListWidgetItem *row = m_videoList->item(0);
        if (const DownloadJob *job = m_videoList->WaitingJob(row))
            Forget(job->key());
        else if (auto *entry = qobject_cast<VideoItem *>(m_videoList->itemWidget(row)))
            Forget(entry->Job().key());
        RemoveRow(row);
    }
}

void LeftWidget::SaveAllDown(VideoItem *entry)
{
    if (!FromCurrentRun())
        return;
    // Gone meanwhile: its removal is on its way to the run already.
    QListWidgetItem *const row = RowOf(entry);
    if (!row)
        return;
    m_runEntry = entry;
    if (!entry->IsFinished() || entry->IsFailed())
        entry->ScheduledStart();
    m_worker->ReportStarted(RunRow(row));
}

// The run's next row has not been on screen yet: its entry is made now.
void LeftWidget::BuildForRun(WorkThread *worker, quint64 id)
{
    if (!m_running || worker != m_worker)
        return;
    QListWidgetItem *const row = m_videoList->RowWithId(id);
    if (!row)
        return;
    m_videoList->Entry(row);
    worker->ReportBuilt(RunRow(row));
}

void LeftWidget::SaveAllVideoStop(VideoItem *entry)
{
    if (FromCurrentRun() && HoldsEntry(entry) && !entry->IsFinished())
        entry->StopDownload();
}

void LeftWidget::ThreadDel()
{
    if (sender() != m_worker)
        return; // a report of an earlier run
    m_schedulerGone = true;
    m_running = false;
}

void LeftWidget::ExecImport()
{
    if (m_importDialog)
        m_importDialog->show();
}

void LeftWidget::ExecClearWan(bool clear)
{
    m_clearFinished = clear;
}

void LeftWidget::ExecAutoDownAllWan(bool start)
{
    if (start)
        AllVideoDwon();
}
