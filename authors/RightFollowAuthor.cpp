#include "RightFollowAuthor.h"

#include "AppFolders.h"
#include "AddUserAuthorTableThread.h"
#include "AddUserVideoTableThread.h"
#include "AuthorPaging.h"
#include "AuthorRequests.h"
#include "BatchDownload.h"
#include "BatchFolder.h"
#include "BatchPagePiece.h"
#include "DeleteAuthorUserinfoThread.h"
#include "FollowRowFiles.h"
#include "FinishSound.h"
#include "FormBuilder.h"
#include "Loading.h"
#include "MyLabel.h"
#include "PlatformLogin.h"
#include "Prompt.h"
#include "SearchVideoColumns.h"
#include "SearchWords.h"
#include "ShowAddAuthorLink.h"
#include "ShowVideoNum.h"
#include "UserSession.h"
#include "VideoLineEditWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

using FormBuilder::Label;
using FormBuilder::Named;
using FormBuilder::PushButton;

namespace {

const QString StartButtonStyle = QStringLiteral("background-color: rgb(85, 185, 82);");

using SearchVideoColumns::Title;
using SearchVideoColumns::Plays;
using SearchVideoColumns::Comments;
using SearchVideoColumns::Likes;
using SearchVideoColumns::Author;
using SearchVideoColumns::Duration;
using SearchVideoColumns::Time;
using SearchVideoColumns::Link;
using SearchVideoColumns::Status;
using SearchVideoColumns::Size;
using SearchVideoColumns::Speed;
using SearchVideoColumns::Url;
constexpr int Platform = SearchVideoColumns::FieldOrPlatform;
constexpr int VideoColumns = SearchVideoColumns::Count;

const QStringList AuthorHeaders{QStringLiteral("作者名字"), QStringLiteral("简介"), QStringLiteral("平台"), QStringLiteral("标签"),
                                QStringLiteral("录入时间"), QStringLiteral("操作"), QStringLiteral("id")};

const QString PageStyle = QStringLiteral(
    "#widget_8{background-color: white;}"
    "QLineEdit{border: 1px solid rgb(200, 200, 200); border-radius: 3px;}"
    "QLineEdit:hover{border: 1px solid rgb(70, 200, 50);}"
    "QPushButton{background-color: #4598EB; color: white; border-radius: 3px; padding: 5px 12px;}"
    "QScrollBar:vertical{width: 10px; background: transparent;}"
    "QScrollBar::handle:vertical{background: rgb(220, 220, 220); border-radius: 6px; min-height: 80px;}");

QTableWidget *Table(const char *name, const QStringList &headers)
{
    auto *table = Named(new QTableWidget(0, headers.size()), name);
    table->setHorizontalHeaderLabels(headers);
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setDefaultSectionSize(50);
    table->setColumnWidth(0, 251);
    return table;
}

QTableWidgetItem *Item(const QString &text, bool centred)
{
    auto *item = new QTableWidgetItem(text);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QString Text(const QJsonObject &row, const char *key)
{
    return QStringLiteral("%1").arg(row.value(QLatin1String(key)).toString());
}

}

RightFollowAuthor::RightFollowAuthor(QWidget *parent)
    : QWidget(parent)
    , loading(new Loading)
    , progressDialog(new ShowVideoNum)
    , crawl(progressDialog, QStringLiteral("正在更新视频"), CrawlControl::StoppedReports::Heard)
    , followDialog(new ShowAddAuthorLink)
{
    setObjectName(QStringLiteral("widget_8"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(PageStyle);
    BuildForm();
    FillChoices();
    BatchPagePiece::Form form;
    form.page = this;
    form.table = VideoListTableWidget;
    form.folder = fileCode;
    form.filterRepeat = checkBox_2;
    form.filterOriginal = checkBox_3;
    form.cover = checkBox_4;
    form.threads = comboBox_3;
    form.start = StatrVideoDown;
    form.pause = StopVideoDown;
    form.startStyle = StartButtonStyle;
    BatchPagePiece::Columns columns;
    columns.cells = {Title, Status, Size, Speed};
    columns.view = Link;
    columns.link = Url;
    columns.stretch = Title;
    columns.samples = {{Time, QStringLiteral("2021-03-05")}, {Duration, QStringLiteral("00:00")}};
    piece = new BatchPagePiece(form, columns, [this](int row) {
        const auto cell = [this, row](int column) { return VideoListTableWidget->item(row, column)->text(); };
        const FollowRowFiles::Cells cells{cell(Title), cell(Plays), cell(Comments), cell(Likes), cell(Platform), cell(Author), cell(Time)};
        const FollowRowFiles::Choices choices = FileChoices();
        // Each row has its own name prefixes and folder, so they travel with the row.
        return BatchDownload::Row{cells.title, cell(Url), FollowRowFiles::Folder(fileCode->text(), choices, cells),
                                  FollowRowFiles::PrefixParts(choices, cells)};
    }, this);
    piece->SetEmptyClearText(QStringLiteral("视频列表没视频"));
    piece->SetStartCheck([this] {
        return fileCreateAuthor->isChecked() && fileCreateTag->isChecked() ? QStringLiteral("创建作者目录和领域不能同时使用")
                                                                           : QString();
    });
    ConnectForm();
}

RightFollowAuthor::~RightFollowAuthor()
{
    for (QThread *thread : std::initializer_list<QThread *>{authorThread, deleteThread})
        if (thread)
            thread->wait();
    delete loading;
    delete progressDialog;
    delete followDialog;
}

void RightFollowAuthor::BuildForm()
{
    auto *grid = new QGridLayout(this);
    tabWidget = Named(new QTabWidget, "tabWidget");
    grid->addWidget(tabWidget);
    tabWidget->addTab(BuildAuthorTab(), QStringLiteral("作者列表"));
    tabWidget->addTab(BuildVideoTab(), QStringLiteral("视频列表"));
}

QWidget *RightFollowAuthor::BuildAuthorTab()
{
    auto *tab = Named(new QWidget, "tab");
    auto *rows = new QVBoxLayout(tab);
    auto *tools = new QHBoxLayout;
    pushButton = PushButton("pushButton", QStringLiteral("录入作者信息"));
    Renovate = Named(new MyLabel, "Renovate");
    comm.SetLabelIcon(Renovate, QStringLiteral(":/images/renovate.png"), QStringLiteral("DEDBFA"), QStringLiteral("刷新"));
    QPushButton *bulk = PushButton("pushButton_2", QStringLiteral("批量录入作者"));
    bulk->hide();
    authorListState = Named(new QLabel, "authorListState");
    tools->addWidget(pushButton);
    tools->addWidget(Renovate);
    tools->addWidget(bulk);
    tools->addWidget(authorListState);
    tools->addStretch();
    rows->addLayout(tools);

    AuthorListTableWidget = Table("AuthorListTableWidget", AuthorHeaders);
    AuthorListTableWidget->setColumnHidden(6, true);
    rows->addWidget(AuthorListTableWidget, 1);

    auto *paging = new QHBoxLayout;
    const auto pageIcon = [this](const char *name, const char *picture, const char *tip) {
        auto *icon = Named(new MyLabel, name);
        comm.SetLabelIcon(icon, QString::fromLatin1(picture), QStringLiteral("C6C4F7"), QString::fromUtf8(tip));
        return icon;
    };
    firstPage = pageIcon("firstPage", ":/images/firstPage.png", "第一页");
    pregPage = pageIcon("pregPage", ":/images/pregPage.png", "上一页");
    currentPage = Named(new QLineEdit(QStringLiteral("1")), "currentPage");
    currentPage->setFixedWidth(50);
    zountCount = Label("zountCount", QStringLiteral("1"));
    nextPage = pageIcon("nextPage", ":/images/nextPage.png", "下一页");
    lastPage = pageIcon("lastPage", ":/images/lastPage.png", "最后一页");
    paging->addStretch();
    paging->addWidget(firstPage);
    paging->addWidget(pregPage);
    paging->addWidget(currentPage);
    paging->addWidget(Label("label_2", QStringLiteral("/")));
    paging->addWidget(zountCount);
    paging->addWidget(nextPage);
    paging->addWidget(lastPage);
    rows->addLayout(paging);
    return tab;
}

QWidget *RightFollowAuthor::BuildVideoTab()
{
    auto *tab = Named(new QWidget, "tab_2");
    auto *rows = new QVBoxLayout(tab);

    auto *filters = new QHBoxLayout;
    lineEdit_2 = Named(new QLineEdit, "lineEdit_2");
    lineEdit_2->setPlaceholderText(QStringLiteral("评论量大于"));
    lineEdit_3 = Named(new QLineEdit, "lineEdit_3");
    lineEdit_3->setPlaceholderText(QStringLiteral("播放量大于"));
    lineEdit_5 = Named(new QLineEdit, "lineEdit_5");
    lineEdit_5->setPlaceholderText(QStringLiteral("点赞量大于"));
    strTime = Named(new QDateEdit, "strTime");
    endTime = Named(new QDateEdit, "endTime");
    for (QDateEdit *date : {strTime, endTime}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    comboBox = Named(new QComboBox, "comboBox");
    filters->addWidget(lineEdit_2);
    filters->addWidget(lineEdit_3);
    filters->addWidget(lineEdit_5);
    filters->addWidget(Label("label_3", QStringLiteral("开始时间：")));
    filters->addWidget(strTime);
    filters->addWidget(Label("label", QStringLiteral("—")));
    filters->addWidget(Label("label_4", QStringLiteral("结束时间：")));
    filters->addWidget(endTime);
    filters->addWidget(comboBox);
    rows->addLayout(filters);

    auto *second = new QHBoxLayout;
    lineEdit_4 = Named(new VideoLineEditWidget, "lineEdit_4");
    lineEdit_4->setPlaceholderText(QStringLiteral("标题关键词搜索"));
    comboBox_5 = Named(new QComboBox, "comboBox_5");
    comboBox_4 = Named(new QComboBox, "comboBox_4");
    comboBox_2 = Named(new QComboBox, "comboBox_2");
    pushButton_7 = PushButton("pushButton_7", QStringLiteral("清空选项"));
    pushButton_8 = PushButton("pushButton_8", QStringLiteral("开始抓取"));
    second->addWidget(lineEdit_4, 1);
    second->addWidget(comboBox_5);
    second->addWidget(comboBox_4);
    second->addWidget(comboBox_2);
    second->addWidget(pushButton_7);
    second->addWidget(pushButton_8);
    rows->addLayout(second);

    auto *settings = Named(new QGroupBox(QStringLiteral("下载设置")), "groupBox_2");
    auto *settingsRows = new QVBoxLayout(settings);
    fileCode = Named(new QLineEdit, "fileCode");
    fileCode->setPlaceholderText(QStringLiteral("请先选择要下载到那个目录"));
    openPath = Named(new MyLabel, "openPath");
    openPath->setText(QStringLiteral("选择路径"));
    openPath->setCursor(Qt::PointingHandCursor);
    openDir = Named(new MyLabel, "openDir");
    openDir->setText(QStringLiteral("打开目录"));
    openDir->setCursor(Qt::PointingHandCursor);
    checkBox_2 = Named(new QCheckBox(QStringLiteral("过滤重复")), "checkBox_2");
    checkBox_3 = Named(new QCheckBox(QStringLiteral("过滤原创")), "checkBox_3");
    checkBox_4 = Named(new QCheckBox(QStringLiteral("下载封面图")), "checkBox_4");
    comboBox_3 = Named(new QComboBox, "comboBox_3");
    pushButton_3 = PushButton("pushButton_3", QStringLiteral("清空列表"));
    StopVideoDown = PushButton("StopVideoDown", QStringLiteral("暂停下载"));
    StatrVideoDown = PushButton("StatrVideoDown", QStringLiteral("开始下载"));
    StatrVideoDown->setStyleSheet(StartButtonStyle);
    fileCreateAuthor = Named(new QCheckBox(QStringLiteral("根据作者创建文件夹")), "fileCreateAuthor");
    fileCreateTag = Named(new QCheckBox(QStringLiteral("根据平台创建文件夹")), "fileCreateTag");
    fileAddTime = Named(new QCheckBox(QStringLiteral("标题前加时间")), "fileAddTime");
    fileAddLike = Named(new QCheckBox(QStringLiteral("标题前加点赞")), "fileAddLike");
    fileAddbofang = Named(new QCheckBox(QStringLiteral("标题前加播放量")), "fileAddbofang");
    fileAddComm = Named(new QCheckBox(QStringLiteral("标题前加评论量")), "fileAddComm");
    // Three lines: the folder and the buttons, the filters and folder
    // choices, the name prefixes; in fewer the box would be wider than the
    // page at 1280 pixels.
    const auto line = [settingsRows](std::initializer_list<QWidget *> widgets, int stretchAt) {
        auto *row = new QHBoxLayout;
        int at = 0;
        for (QWidget *widget : widgets) {
            if (at++ == stretchAt)
                row->addStretch();
            row->addWidget(widget);
        }
        if (stretchAt < 0)
            row->addStretch();
        settingsRows->addLayout(row);
    };
    line({fileCode, openPath, openDir, comboBox_3, pushButton_3, StopVideoDown, StatrVideoDown}, 4);
    line({checkBox_2, checkBox_3, checkBox_4, fileCreateAuthor, fileCreateTag}, -1);
    line({fileAddTime, fileAddLike, fileAddbofang, fileAddComm}, -1);
    rows->addWidget(settings);

    VideoListTableWidget = Table("VideoListTableWidget", SearchVideoColumns::Headers(SearchVideoColumns::Table::Followed));
    VideoListTableWidget->setColumnWidth(Time, 170);
    VideoListTableWidget->setColumnHidden(Url, true);
    rows->addWidget(VideoListTableWidget, 1);
    return tab;
}

void RightFollowAuthor::FillOrderChoice()
{
    comboBox->clear();
    comboBox->addItem(QStringLiteral("请选择排序方式"), 0);
    comboBox->addItem(QStringLiteral("播放量从低到高"), 1);
    comboBox->addItem(QStringLiteral("播放量从高到低"), 2);
    comboBox->addItem(QStringLiteral("评论量从低到高"), 3);
    comboBox->addItem(QStringLiteral("评论量从高到低"), 4);
}

void RightFollowAuthor::FillChoices()
{
    FillOrderChoice();
    comboBox_2->addItem(QStringLiteral("抓取数量"), 100);
    comboBox_2->addItem(QStringLiteral("%1条视频").arg(100), 100);
    for (int count = 5000; count <= 100000; count += 5000)
        comboBox_2->addItem(QStringLiteral("%1条视频").arg(count), count);
    comboBox_3->addItem(QStringLiteral("选择线程"), BatchDownload::DefaultThreads);
    for (int threads = 1; threads <= BatchDownload::MaxThreads; ++threads)
        comboBox_3->addItem(QStringLiteral("%1线程").arg(threads), threads);
    comboBox_4->addItem(QStringLiteral("根据作者搜索"));
    strTime->setDate(QDate(2018, 12, 27));
    endTime->setDate(QDate::currentDate().addDays(1));
    LoadPlatformList();
}

void RightFollowAuthor::LoadPlatformList()
{
    QFile file(AppFolders::ShippedFile(QStringLiteral("platform_author.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("请检查配置文件是否完好"));
        return;
    }
    const QJsonObject list = comm.ParseReplyObject(file.readAll());
    comboBox_5->clear();
    comboBox_5->addItem(QStringLiteral("请选择平台"), 0);
    for (const QJsonValue &platform : list.value(QStringLiteral("article")).toArray())
        comboBox_5->addItem(platform[QStringLiteral("platform_name")].toString(), platform[QStringLiteral("platform_id")].toString());
}

void RightFollowAuthor::ConnectForm()
{
    connect(pregPage, &MyLabel::clicked, this, &RightFollowAuthor::send_page_pregPage);
    connect(nextPage, &MyLabel::clicked, this, &RightFollowAuthor::send_page_nextPage);
    connect(lastPage, &MyLabel::clicked, this, &RightFollowAuthor::send_page_lastPage);
    connect(firstPage, &MyLabel::clicked, this, &RightFollowAuthor::send_page_firstPage);
    connect(Renovate, &MyLabel::clicked, this, &RightFollowAuthor::RefreshAuthorUser2);
    connect(pushButton, &QPushButton::clicked, this, &RightFollowAuthor::ShowAddAuthor);
    connect(pushButton_7, &QPushButton::clicked, this, &RightFollowAuthor::on_ClearChoice);
    connect(pushButton_8, &QPushButton::clicked, this, &RightFollowAuthor::send_crawle);
    connect(openPath, &MyLabel::clicked, this, &RightFollowAuthor::OpenFileDir);
    connect(openDir, &MyLabel::clicked, this, &RightFollowAuthor::OpenFileCatalog);
    connect(pushButton_3, &QPushButton::clicked, this, &RightFollowAuthor::ClearVideoAll);
    connect(StopVideoDown, &QPushButton::clicked, this, &RightFollowAuthor::StopDownVideo);
    connect(StatrVideoDown, &QPushButton::clicked, this, &RightFollowAuthor::StatrDownVideo);
    connect(VideoListTableWidget, &QTableWidget::cellClicked, this, &RightFollowAuthor::ClickWebUrl);
    connect(AuthorListTableWidget, &QTableWidget::cellClicked, this, &RightFollowAuthor::ClickDelete);
    connect(progressDialog, &ShowVideoNum::Send2StatrCrawle, this, &RightFollowAuthor::StatrCrawleVideo);
    connect(progressDialog, &ShowVideoNum::Send2StopCrawle, this, &RightFollowAuthor::StopCrawleVideo);
    connect(progressDialog, &ShowVideoNum::Send2CloseCrawle, this, &RightFollowAuthor::ResetVideoCrawle);
    connect(progressDialog, &ShowVideoNum::Send2AutoDown, this, &RightFollowAuthor::StatrDownVideo);
    connect(this, &RightFollowAuthor::Send2AuthDown, progressDialog, &ShowVideoNum::AutoDownVideoShow);
    connect(followDialog, &ShowAddAuthorLink::Send2Refresh, this, &RightFollowAuthor::RefreshAuthorUser);
    connect(piece, &BatchPagePiece::Paused, this, &RightFollowAuthor::Send2StopVideoDown);
    connect(piece, &BatchPagePiece::Stopped, this, &RightFollowAuthor::Send2CloseVideoDown);
}

void RightFollowAuthor::Notice(const QString &text, int milliseconds)
{
    loading->ShowMessage(text, milliseconds);
    loading->show();
}

void RightFollowAuthor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (authorListShown)
        return;
    authorListShown = true;
    // After the page is on screen: the page count is a blocking request.
    QTimer::singleShot(0, this, [this] { LoadAuthorPage(currentPage->text().toInt()); });
}

void RightFollowAuthor::ShowAuthorListFailure(const QString &text)
{
    authorListState->setStyleSheet(QStringLiteral("color:red;"));
    authorListState->setText(text);
}

void RightFollowAuthor::ReplaceAuthorRows()
{
    if (!authorRowsPending)
        return;
    authorRowsPending = false;
    AuthorListTableWidget->setRowCount(0);
    comboBox_4->clear();
    comboBox_4->addItem(QStringLiteral("请选择作者搜索"), 0);
}

void RightFollowAuthor::LoadAuthorPage(int page)
{
    const QJsonObject count = comm.ParseReplyObject(comm.HttpGet(AuthorRequests::AuthorPageCountUrl()));
    if (count.value(QStringLiteral("state")).toInt() != 1) {
        // The list on screen stays: an unreachable service is no empty list.
        const QString mess = count.value(QStringLiteral("mess")).toString();
        ShowAuthorListFailure(mess.isEmpty() ? QStringLiteral("网络错误") : mess);
        return;
    }
    const int pages = AuthorRequests::AuthorPageCount(count);
    // The pager names the page the list shows.
    page = qBound(1, page, pages);
    zountCount->setText(QString::number(pages));
    currentPage->setText(QString::number(page));
    authorListState->clear();
    if (page != 1)
        Notice(QStringLiteral("请求数据中。。。。。"), 2000);
    auto *thread = new AddUserAuthorTableThread(page);
    authorThread = thread;
    authorRowsPending = true;
    // Reports of an earlier load that arrive late belong to no list.
    connect(thread, &AddUserAuthorTableThread::Send2TableAuthorVideo, this, [this, thread](const QJsonObject &row) {
        if (thread == authorThread)
            AddAuthorTableVideo(row);
    });
    connect(thread, &AddUserAuthorTableThread::Send2Error, this, [this, thread](const QString &text) {
        if (thread != authorThread)
            return;
        ReplaceAuthorRows();
        authorListState->setStyleSheet(QString());
        authorListState->setText(text);
    });
    connect(thread, &AddUserAuthorTableThread::Send2Failed, this, [this, thread](const QString &text) {
        if (thread != authorThread)
            return;
        authorRowsPending = false;
        ShowAuthorListFailure(text);
    });
    // Queued behind the thread's last report: a page that brought no row
    // and no word is an empty list.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (thread == authorThread)
            ReplaceAuthorRows();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void RightFollowAuthor::AddAuthorTableVideo(const QJsonObject &rowItem)
{
    ReplaceAuthorRows();
    comboBox_4->addItem(Text(rowItem, "authorName"), Text(rowItem, "id"));
    const int row = AuthorListTableWidget->rowCount();
    AuthorListTableWidget->insertRow(row);
    const char *const keys[] = {"authorName", "authorIntroduction", "authorPlatform", "authorTag", "authorTime"};
    for (int column = 0; column < 5; ++column)
        AuthorListTableWidget->setItem(row, column, Item(Text(rowItem, keys[column]), true));
    auto *remove = Item(QStringLiteral(" "), true);
    remove->setIcon(QIcon(QStringLiteral(":/images/delete.png")));
    AuthorListTableWidget->setItem(row, 5, remove);
    AuthorListTableWidget->setItem(row, 6, Item(Text(rowItem, "id"), true));
}

void RightFollowAuthor::RefreshAuthorUser()
{
    LoadAuthorPage(1);
}

void RightFollowAuthor::RefreshAuthorUser2()
{
    LoadAuthorPage(currentPage->text().toInt());
}

void RightFollowAuthor::SaveCrawleMess(const QString &text)
{
    // An unfollow that got no answer says so instead of an empty notice.
    Notice(text.isEmpty() ? QStringLiteral("网络错误") : text, 2000);
    LoadAuthorPage(1);
}

void RightFollowAuthor::send_page_firstPage()
{
    LoadAuthorPage(1);
}

void RightFollowAuthor::send_page_lastPage()
{
    const int pages = zountCount->text().toInt();
    LoadAuthorPage(pages);
}

void RightFollowAuthor::send_page_nextPage()
{
    const int page = AuthorPaging::Next(currentPage->text().toInt(), zountCount->text().toInt());
    LoadAuthorPage(page);
}

void RightFollowAuthor::send_page_pregPage()
{
    const int page = AuthorPaging::Previous(currentPage->text().toInt());
    LoadAuthorPage(page);
}

void RightFollowAuthor::ClickDelete(int row, int cellRow)
{
    if (cellRow != 5)
        return;
    if (!Prompt::Question(nullptr, QStringLiteral("再次确定"), QStringLiteral("是否要删除当前作者")))
        return;
    auto *thread = new DeleteAuthorUserinfoThread(AuthorListTableWidget->item(row, 6)->text());
    deleteThread = thread;
    connect(thread, &DeleteAuthorUserinfoThread::Send2Mess, this, &RightFollowAuthor::SaveCrawleMess);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void RightFollowAuthor::ShowAddAuthor()
{
    followDialog->show();
}

void RightFollowAuthor::send_crawle()
{
    progressDialog->show();
}

void RightFollowAuthor::StatrCrawleVideo()
{
    if (crawl.Running() || !piece->ReadyForNewCrawl())
        return;
    Notice(QStringLiteral("请求数据中...."), 2000);

    FollowVideoQuery query;
    query.count = lineEdit_3->text();
    query.commentsCount = lineEdit_2->text();
    query.search = SearchWords::SearchValue(lineEdit_4->TagTexts());
    const QPair<qint64, qint64> range = SearchWords::DateRange(strTime->date(), endTime->date());
    query.strTime = range.first;
    query.endTime = range.second;
    query.crawleNum = comboBox_2->currentData().toInt();
    query.orderY = comboBox->currentData().toString();
    query.linkNum = lineEdit_5->text();
    query.authorStr = comboBox_4->currentData().toString();
    query.platform = comboBox_5->currentData().toString();
    query.phone = UserSession::instance().phone;

    auto *thread = new AddUserVideoTableThread(1, this);
    thread->SetQuery(query);
    crawl.Forward(thread, &AddUserVideoTableThread::Send2TableUserVideo, this, &RightFollowAuthor::AddTableUserVideo);
    crawl.Forward(thread, &AddUserVideoTableThread::Send2Error, this, &RightFollowAuthor::SaveCrawleError);
    crawl.Forward(thread, &AddUserVideoTableThread::Send2Wan, this, &RightFollowAuthor::CrawleWan);
    crawl.Start(thread);
}

void RightFollowAuthor::AddTableUserVideo(const QJsonObject &rowItem)
{
    // The last crawl's rows stay until this one has a row to show.
    if (crawl.TakeFirstRow())
        VideoListTableWidget->setRowCount(0);
    const int n = VideoListTableWidget->rowCount();
    const int wanted = comboBox_2->currentData().toInt();
    progressDialog->SetCrawlProgress(QStringLiteral("%1/%2").arg(n + 1).arg(wanted), n + 1, wanted);
    VideoListTableWidget->insertRow(n);
    const QStringList cells = SearchVideoColumns::Cells(SearchVideoColumns::Table::Followed, rowItem);
    for (int column = 0; column < VideoColumns; ++column)
        VideoListTableWidget->setItem(n, column, Item(cells[column], column >= Plays && column <= Speed));
}

void RightFollowAuthor::CrawleWan()
{
    if (crawl.TakeFirstRow())
        VideoListTableWidget->setRowCount(0);
    if (crawl.Finish(VideoListTableWidget->rowCount()) && VideoListTableWidget->rowCount() > 0)
        emit Send2AuthDown(BatchFolder::Exists(fileCode->text()));
}

void RightFollowAuthor::ResetVideoCrawle()
{
    crawl.Reset();
}

void RightFollowAuthor::SaveCrawleError(const QString &text)
{
    crawl.Fail(text);
}

void RightFollowAuthor::StopCrawleVideo()
{
    crawl.TogglePause();
}

FollowRowFiles::Choices RightFollowAuthor::FileChoices() const
{
    FollowRowFiles::Choices choices;
    choices.byAuthor = fileCreateAuthor->isChecked();
    choices.byPlatform = fileCreateTag->isChecked();
    choices.addTime = fileAddTime->isChecked();
    choices.addLike = fileAddLike->isChecked();
    choices.addPlays = fileAddbofang->isChecked();
    choices.addComments = fileAddComm->isChecked();
    return choices;
}

void RightFollowAuthor::StatrDownVideo()
{
    piece->Start();
}

void RightFollowAuthor::AutoDownVideo()
{
    StatrDownVideo();
}

void RightFollowAuthor::DownWan()
{
    // The piece sets the buttons when the batch ends; this slot stays for callers.
}

void RightFollowAuthor::StopDownVideo()
{
    piece->TogglePause();
}

void RightFollowAuthor::ClearVideoAll()
{
    piece->Clear();
}

void RightFollowAuthor::ClickWebUrl(int row, int cellRow)
{
    piece->ClickLink(row, cellRow);
}

void RightFollowAuthor::OpenFileDir()
{
    piece->ChooseFolder();
}

void RightFollowAuthor::OpenFileCatalog()
{
    piece->OpenFolder();
}

void RightFollowAuthor::on_ClearChoice()
{
    lineEdit_3->clear();
    lineEdit_2->clear();
    FillOrderChoice();
    strTime->setDate(QDate::currentDate().addDays(-1095));
    endTime->setDate(QDate::currentDate().addDays(1));
    LoadPlatformList();
}
