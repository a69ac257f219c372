/*
 * Builds a page that lists an author's videos from one video link, filters and exports the list,
 * and downloads it as a batch. The start button opens the progress dialog, whose signal starts a
 * crawl thread; the thread's signals come back through the crawl control and fill the table. The
 * table is the page's data store: download, filter and export read their values back from its
 * cells, hidden columns included. Downloading is left to the batch piece, which is handed the
 * form's widgets and column numbers. A platform login request opens a login window, and its
 * success starts a new crawl in login mode.
 */
#include "AuthorBatchWidget.h"

#include "AddAuthorVideoTableThread.h"
#include "AuthorVideoColumns.h"
#include "BatchDownload.h"
#include "BatchFolder.h"
#include "BatchPagePiece.h"
#include "ExportChooser.h"
#include "FinishSound.h"
#include "FormBuilder.h"
#include "GetWebLogin.h"
#include "Loading.h"
#include "MyLabel.h"
#include "PlatformLogin.h"
#include "Prompt.h"
#include "RowFilterRule.h"
#include "ShowAuthorVideo.h"
#include "TableProgressTitle.h"
#include "VideoListOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

using FormBuilder::Named;
using FormBuilder::PushButton;

namespace {

const QString StartButtonStyle = QStringLiteral("background-color: rgb(85, 185, 82);");

// The page's names for the columns the table and its export share.
enum Column {
    TitleColumn = AuthorVideoColumns::Title, PlaysColumn = AuthorVideoColumns::Plays,
    CommentsColumn = AuthorVideoColumns::Comments, LikesColumn = AuthorVideoColumns::Likes,
    FieldColumn = AuthorVideoColumns::Field, AuthorColumn = AuthorVideoColumns::Author,
    DurationColumn = AuthorVideoColumns::Duration, TimeColumn = AuthorVideoColumns::Time,
    LinkColumn = AuthorVideoColumns::Link, StatusColumn = AuthorVideoColumns::Status,
    SizeColumn = AuthorVideoColumns::Size, SpeedColumn = AuthorVideoColumns::Speed, UrlColumn = AuthorVideoColumns::Url,
    PlainTitleColumn = AuthorVideoColumns::PlainTitle, ColumnCount = AuthorVideoColumns::Count
};

const QString PageStyle = QStringLiteral(
    "#AuthorBatch{background-color: white;}"
    "QLineEdit{border: 1px solid rgb(200, 200, 200); border-radius: 3px;}"
    "QLineEdit:hover{border: 1px solid rgb(70, 200, 50);}"
    "QPushButton{background-color: #4598EB; color: white; border-radius: 3px; padding: 5px 12px;}"
    "QScrollBar:vertical{width: 10px; background: transparent;}"
    "QScrollBar::handle:vertical{background: rgb(220, 220, 220); border-radius: 6px; min-height: 80px;}"
    "QScrollBar:horizontal{height: 10px; background: transparent;}"
    "QScrollBar::handle:horizontal{background: rgb(220, 220, 220); border-radius: 6px; min-width: 80px;}");

// One supported platform in the icon line: the label's object name, the resource path of its
// picture and the tip in UTF-8.
struct PlatformIcon {
    const char *name;
    const char *picture;
    const char *tip;
};

const PlatformIcon Platforms[] = {
    {"p1", ":/images/xigua.png", "西瓜作者"},       {"p2", ":/images/haokan.png", "百家作者"},
    {"p3", ":/images/dayu.png", "大鱼作者"},        {"p4", ":/images/qie.png", "企鹅作者"},
    {"p5", ":/images/qutoutiao.png", "趣头条作者"}, {"p6", ":/images/douyin.png", "抖音作者"},
    {"p7", ":/images/kuaishou.png", "快手作者"},    {"p8", ":/images/weishi.png", "微视作者"},
    {"p9", ":/images/quanmin.png", "全民小视频作者"}, {"p10", ":/images/huoshan.png", "抖音火山版作者"},
    {"p11", ":/images/kandian.png", "QQ看点作者"},   {"p12", ":/images/bibi.jpg", "B站bibi作者"},
};

QTableWidgetItem *CentredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}

// BuildForm comes first because the piece is given the finished widgets, and ConnectForm last
// because it connects the piece's signals. crawl is constructed with progressDialog, so that
// member must stay declared before it.
AuthorBatchWidget::AuthorBatchWidget(QWidget *parent)
    : QWidget(parent)
    , loading(new Loading)
    , progressDialog(new ShowAuthorVideo)
    , filterDialog(new VideoListOption)
    , crawl(progressDialog, QStringLiteral("正在更新视频"), CrawlControl::StoppedReports::Heard)
{
    setObjectName(QStringLiteral("AuthorBatch"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(PageStyle);
    BuildForm();
    BatchPagePiece::Form form;
    form.page = this;
    form.table = tableWidget;
    form.folder = fileCode;
    form.sizeLimit = lineEdit_4;
    form.filterRepeat = checkBox_2;
    form.filterOriginal = checkBox_3;
    form.cover = checkBox_4;
    form.threads = comboBox_3;
    form.start = StatrVideoDown;
    form.pause = StopVideoDown;
    form.startStyle = StartButtonStyle;
    BatchPagePiece::Columns columns;
    // The title cell is a widget with its own progress strip (painted below).
    columns.cells = {-1, StatusColumn, SizeColumn, SpeedColumn};
    columns.view = LinkColumn;
    columns.link = UrlColumn;
    columns.stretch = TitleColumn;
    columns.samples = {{TimeColumn, QStringLiteral("2021-03-05")}, {DurationColumn, QStringLiteral("00:00")}};
    // The piece asks for a row by number, so title and address are read from the table as it is at
    // that moment. The url item must exist in each row; InsertVideoAuthorTable sets it.
    piece = new BatchPagePiece(form, columns, [this](int row) -> BatchDownload::Row {
        return {TitleOfRow(row), tableWidget->item(row, UrlColumn)->text(), {}, {}};
    }, this);
    // A row added past TitleCellRowLimit has no title widget and so no progress strip; its
    // download still shows in the status, size and speed cells.
    piece->SetPainted([this](int row, const BatchJob &job) {
        if (TableProgressTitle *title = TitleWidget(row)) {
            if (job.isFailed())
                title->SetFailedBar();
            else
                title->SetProgressValue(job.bytes(), job.total());
        }
    });
    ConnectForm();
}

// These three were created without a parent, so no widget tree deletes them; the form's own
// widgets go with the page.
AuthorBatchWidget::~AuthorBatchWidget()
{
    delete loading;
    delete progressDialog;
    delete filterDialog;
}

void AuthorBatchWidget::BuildForm()
{
    auto *rows = new QVBoxLayout(this);

    auto *linkLine = new QHBoxLayout;
    linkLine->addWidget(Named(new QLabel(QStringLiteral("请输入作者的一条视频链接:")), "label"));
    authorLink = Named(new QLineEdit, "authorLink");
    authorLink->setFixedHeight(30);
    authorLink->setPlaceholderText(QStringLiteral("视频链接：https://www.ixigua.com/6912345678901234567"));
    linkLine->addWidget(authorLink, 1);
    pushButton_3 = PushButton("pushButton_3", QStringLiteral("开始抓取作者"));
    linkLine->addWidget(pushButton_3);
    rows->addLayout(linkLine);

    auto *platformLine = new QHBoxLayout;
    platformLine->addWidget(Named(new QLabel(QStringLiteral("本版本支持：")), "label_2"));
    for (const PlatformIcon &platform : Platforms) {
        auto *icon = Named(new MyLabel, platform.name);
        comm.SetLabelIcon(icon, QString::fromLatin1(platform.picture), QStringLiteral("DEDBFA"), QString::fromUtf8(platform.tip));
        platformLine->addWidget(icon);
    }
    platformLine->addStretch();
    exportData_2 = PushButton("exportData_2", QStringLiteral("删选列表数据"));
    exportData = PushButton("exportData", QStringLiteral("导出列表数据"));
    platformLine->addWidget(exportData_2);
    platformLine->addWidget(exportData);
    rows->addLayout(platformLine);

    auto *settings = Named(new QGroupBox(QStringLiteral("下载设置")), "groupBox_2");
    // Two lines: in one the box would be wider than the page at 1280 pixels.
    auto *settingsRows = new QVBoxLayout(settings);
    auto *settingsLine = new QHBoxLayout;
    auto *optionsLine = new QHBoxLayout;
    settingsRows->addLayout(settingsLine);
    settingsRows->addLayout(optionsLine);
    fileCode = Named(new QLineEdit, "fileCode");
    fileCode->setPlaceholderText(QStringLiteral("请先选择要下载到那个目录"));
    openPath = Named(new MyLabel, "openPath");
    openPath->setText(QStringLiteral("选择路径"));
    openPath->setCursor(Qt::PointingHandCursor);
    openDir = Named(new MyLabel, "openDir");
    openDir->setText(QStringLiteral("打开目录"));
    openDir->setCursor(Qt::PointingHandCursor);
    lineEdit_4 = Named(new QLineEdit, "lineEdit_4");
    lineEdit_4->setPlaceholderText(QStringLiteral("设置限制文件大小20M"));
    checkBox_2 = Named(new QCheckBox(QStringLiteral("过滤重复")), "checkBox_2");
    checkBox_3 = Named(new QCheckBox(QStringLiteral("过滤原创")), "checkBox_3");
    checkBox_4 = Named(new QCheckBox(QStringLiteral("下载封面图")), "checkBox_4");
    comboBox_3 = Named(new QComboBox, "comboBox_3");
    // The prompt entry carries DefaultThreads as its data, so a box left untouched still yields a
    // thread count; the entry for 3 threads carries 3.
    comboBox_3->addItem(QStringLiteral("选择线程"), BatchDownload::DefaultThreads);
    for (int threads = 1; threads <= BatchDownload::MaxThreads; ++threads)
        comboBox_3->addItem(QStringLiteral("%1线程").arg(threads), threads);
    pushButton_4 = PushButton("pushButton_4", QStringLiteral("清空列表"));
    pushButton_4->setStyleSheet(QStringLiteral("background-color: rgb(254, 89, 101);"));
    StopVideoDown = PushButton("StopVideoDown", QStringLiteral("暂停下载"));
    StatrVideoDown = PushButton("StatrVideoDown", QStringLiteral("开始下载"));
    StatrVideoDown->setStyleSheet(StartButtonStyle);
    settingsLine->addWidget(fileCode, 1);
    settingsLine->addWidget(openPath);
    settingsLine->addWidget(openDir);
    settingsLine->addWidget(lineEdit_4);
    settingsLine->addWidget(Named(new QLabel(QStringLiteral("M")), "label_7"));
    optionsLine->addWidget(checkBox_2);
    optionsLine->addWidget(checkBox_3);
    optionsLine->addWidget(checkBox_4);
    optionsLine->addWidget(comboBox_3);
    optionsLine->addStretch();
    optionsLine->addWidget(pushButton_4);
    optionsLine->addWidget(StopVideoDown);
    optionsLine->addWidget(StatrVideoDown);
    rows->addWidget(settings);

    tableWidget = Named(new QTableWidget(0, ColumnCount), "tableWidget");
    tableWidget->setHorizontalHeaderLabels(AuthorVideoColumns::Headers());
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->verticalHeader()->setDefaultSectionSize(50);
    tableWidget->setColumnWidth(TitleColumn, 251);
    tableWidget->setColumnWidth(TimeColumn, 170);
    // Hidden columns still hold items: the address for the download, and the title as text, also
    // for rows whose title cell is a widget without an item.
    tableWidget->setColumnHidden(UrlColumn, true);
    tableWidget->setColumnHidden(PlainTitleColumn, true);
    rows->addWidget(tableWidget, 1);
}

void AuthorBatchWidget::ConnectForm()
{
    connect(pushButton_3, &QPushButton::clicked, this, &AuthorBatchWidget::StatrCrawleAuthor);
    connect(openPath, &MyLabel::clicked, this, &AuthorBatchWidget::OpenFileDir);
    connect(openDir, &MyLabel::clicked, this, &AuthorBatchWidget::OpenFileCatalog);
    connect(pushButton_4, &QPushButton::clicked, this, &AuthorBatchWidget::ClearVideoAll);
    connect(StatrVideoDown, &QPushButton::clicked, this, &AuthorBatchWidget::StatrDownVideo);
    connect(StopVideoDown, &QPushButton::clicked, this, &AuthorBatchWidget::StopDownVideo);
    connect(exportData, &QPushButton::clicked, this, &AuthorBatchWidget::ExportExcel);
    connect(exportData_2, &QPushButton::clicked, this, &AuthorBatchWidget::ShowPotion);
    connect(tableWidget, &QTableWidget::cellClicked, this, &AuthorBatchWidget::ClickWebUrl);
    connect(filterDialog, &VideoListOption::Send2Option, this, &AuthorBatchWidget::hideVideoPotion);
    connect(progressDialog, &ShowAuthorVideo::Send2StatrCrawle, this, &AuthorBatchWidget::StartCrawleAuthorThread);
    connect(progressDialog, &ShowVideoNum::Send2StopCrawle, this, &AuthorBatchWidget::StopCrawleVideo);
    connect(progressDialog, &ShowVideoNum::Send2CloseCrawle, this, &AuthorBatchWidget::ResetVideoCrawle);
    connect(progressDialog, &ShowVideoNum::Send2AutoDown, this, &AuthorBatchWidget::StatrDownVideo);
    // This closes a loop with the connection above: a finished crawl tells the dialog whether the
    // folder exists, and the dialog's Send2AutoDown starts the download.
    connect(this, &AuthorBatchWidget::Send2AuthDown, progressDialog, &ShowVideoNum::AutoDownVideoShow);
    connect(piece, &BatchPagePiece::Paused, this, &AuthorBatchWidget::Send2StopVideoDown);
    connect(piece, &BatchPagePiece::Stopped, this, &AuthorBatchWidget::Send2CloseVideoDown);
}

// Checks the link and opens the progress dialog; the crawl itself begins when the dialog emits
// Send2StatrCrawle.
void AuthorBatchWidget::StatrCrawleAuthor()
{
    if (authorLink->text().isEmpty()) {
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("作者视频链接不能为空"));
        return;
    }
    progressDialog->show();
}

// Starts one crawl thread for the link now in the field. Nothing happens while a crawl is running,
// and the piece is then not even asked; otherwise the piece can still refuse. is_login 1 selects
// the login mode.
void AuthorBatchWidget::StartCrawleAuthorThread(int is_login)
{
    if (crawl.Running() || !piece->ReadyForNewCrawl())
        return;
    loading->ShowMessage(QStringLiteral("已录入当前作者"), 2000);
    loading->show();
    auto *thread = new AddAuthorVideoTableThread(authorLink->text(), is_login);
    // The four results are connected before Start, or an early row or error could come before its
    // handler is there.
    crawl.Forward(thread, &AddAuthorVideoTableThread::Send2TableAuthorVideo, this, &AuthorBatchWidget::InsertVideoAuthorTable);
    crawl.Forward(thread, &AddAuthorVideoTableThread::Send2Wan, this, &AuthorBatchWidget::CrawleWan);
    crawl.Forward(thread, &AddAuthorVideoTableThread::Send2Error, this, &AuthorBatchWidget::SaveCrawleError);
    crawl.Forward(thread, &AddAuthorVideoTableThread::Send2Weblogin, this, &AuthorBatchWidget::ShowWeblogin);
    crawl.Start(thread);
}

void AuthorBatchWidget::InsertVideoAuthorTable(const QJsonObject &row)
{
    // The last crawl's rows stay until this one has a row to show.
    if (crawl.TakeFirstRow())
        RemoveAllRows();
    // Read after the clearing: the first row of a new crawl then gets index 0 and the counter
    // shows 1, where old rows would have pushed both up.
    const int n = tableWidget->rowCount();
    tableWidget->insertRow(n);
    progressDialog->SetCrawlCount(QStringLiteral("已抓取视频 ") + QString::number(n + 1));
    const QStringList cells = AuthorVideoColumns::Cells(row);
    const QString title = cells.at(PlainTitleColumn);
    // Each column from PlaysColumn on gets an item, even when its text is empty, since filter,
    // download and export later read text straight from the items. Columns up to SpeedColumn are
    // centred; the ones after it are not.
    for (int column = PlaysColumn; column < ColumnCount; ++column) {
        if (column <= SpeedColumn)
            tableWidget->setItem(n, column, CentredItem(cells[column]));
        else
            tableWidget->setItem(n, column, new QTableWidgetItem(cells[column]));
    }
    // Row n equal to the limit is the first to get a plain text item; from there on an added row
    // has neither progress strip nor original icon.
    if (n >= TitleCellRowLimit) {
        tableWidget->setItem(n, TitleColumn, new QTableWidgetItem(title));
        return;
    }
    auto *titleCell = new TableProgressTitle;
    titleCell->SetTitleText(title);
    // Only the JSON string "1" counts; toString gives an empty string for a number 1.
    if (row.value(QLatin1String("is_original")).toString() == QLatin1String("1"))
        titleCell->ShowOriginalIcon();
    tableWidget->setCellWidget(n, TitleColumn, titleCell);
}

// Handles the end of a crawl. If no row came, the first-row turn is still open, so the old list is
// cleared here and the count passed to Finish is 0. The dialog is told only when Finish returns
// true and rows exist, together with whether the chosen folder exists.
void AuthorBatchWidget::CrawleWan()
{
    if (crawl.TakeFirstRow())
        RemoveAllRows();
    if (crawl.Finish(tableWidget->rowCount()) && tableWidget->rowCount() > 0)
        emit Send2AuthDown(BatchFolder::Exists(fileCode->text()));
}

void AuthorBatchWidget::ResetVideoCrawle()
{
    crawl.Reset();
}

// Removes no rows itself, so after a crawl that failed before its first row the previous list is
// still there.
void AuthorBatchWidget::SaveCrawleError(const QString &text)
{
    crawl.Fail(text);
}

void AuthorBatchWidget::StopCrawleVideo()
{
    crawl.TogglePause();
}

void AuthorBatchWidget::ShowWeblogin(const QString &text)
{
    webLogin = new GetWebLogin(text);
    connect(webLogin, &GetWebLogin::Send2GetCokkieWan, this, &AuthorBatchWidget::GetCookieSuccess);
    webLogin->show();
}

// The restart goes through the same guard as a first start, so it is dropped if the earlier crawl
// still counts as running.
void AuthorBatchWidget::GetCookieSuccess()
{
    StartCrawleAuthorThread(1);
}

// Also deletes the title widgets, so a pointer from TitleWidget must not be kept across this call.
void AuthorBatchWidget::RemoveAllRows()
{
    tableWidget->setRowCount(0);
}

// Null for a row whose title is a plain item; callers use that to tell the two kinds apart.
TableProgressTitle *AuthorBatchWidget::TitleWidget(int row) const
{
    return qobject_cast<TableProgressTitle *>(tableWidget->cellWidget(row, TitleColumn));
}

QString AuthorBatchWidget::TitleOfRow(int row) const
{
    // Which rows carry a widget is decided when they are added; a filter
    // that deleted rows since may have moved plain rows below the bound.
    if (const TableProgressTitle *title = TitleWidget(row))
        return title->TitleText();
    const QTableWidgetItem *item = tableWidget->item(row, TitleColumn);
    return item ? item->text() : QString();
}

void AuthorBatchWidget::StatrDownVideo()
{
    piece->Start();
}

void AuthorBatchWidget::AutoDownVideo()
{
    StatrDownVideo();
}

void AuthorBatchWidget::DownWan()
{
    // The piece sets the buttons when the batch ends; this slot stays for callers.
}

void AuthorBatchWidget::StopDownVideo()
{
    piece->TogglePause();
}

void AuthorBatchWidget::ClearVideoAll()
{
    piece->Clear();
}

// Clicks on all columns arrive here; the piece was told in the constructor that LinkColumn is the
// view column and UrlColumn holds the address.
void AuthorBatchWidget::ClickWebUrl(int row, int column)
{
    piece->ClickLink(row, column);
}

void AuthorBatchWidget::OpenFileDir()
{
    piece->ChooseFolder();
}

void AuthorBatchWidget::OpenFileCatalog()
{
    piece->OpenFolder();
}

void AuthorBatchWidget::ExportExcel()
{
    if (tableWidget->rowCount() == 0) {
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("还没有要导出的数据，请抓取完之后导出"));
        return;
    }
    const ExportChooser::Choice choice = ExportChooser::Ask(this, QStringLiteral("Quarnel工作室-Brindlex作者导出"));
    if (choice.path.isEmpty())
        return;
    // Every row as the table shows it now (a download changes its status,
    // size and speed cells).
    QList<QStringList> lines;
    lines.reserve(tableWidget->rowCount());
    // Rows hidden by the filter are exported too; only deleted ones are missing. The reader needs
    // an item in each column asked for, which the title column lacks where its cell is a widget.
    for (int row = 0; row < tableWidget->rowCount(); ++row)
        lines << AuthorVideoColumns::ExportLine([this, row](int column) { return tableWidget->item(row, column)->text(); });
    QString error;
    if (!ExportFile::Write(choice.path, choice.format, AuthorVideoColumns::ExportHeader(), lines, &error)) {
        Prompt::Information(this, QStringLiteral("错误"), ExportChooser::FailureText(error));
        return;
    }
    loading->ShowMessage(QStringLiteral("导出已完成"), 3000);
    loading->show();
}

void AuthorBatchWidget::ShowPotion()
{
    filterDialog->show();
}

// Applies the filter: 1 hides failing rows, 3 deletes them, 2 ignores the options and shows each
// remaining row again. With 1 or 3 a passing row is unhidden, so a new filter replaces the last
// one instead of adding to it. Rows deleted by 3 cannot be brought back by 2.
void AuthorBatchWidget::hideVideoPotion(const QList<int> &option, int ishide)
{
    if (ishide == 2) {
        for (int row = 0; row < tableWidget->rowCount(); ++row)
            tableWidget->setRowHidden(row, false);
        return;
    }
    // Avoids repaints while rows change one by one; updates must be switched on again below or the
    // table would stay frozen.
    tableWidget->setUpdatesEnabled(false);
    // From the bottom up, because removeRow moves later rows up: with rows 0 to 4, deleting 2
    // turns 3 into 2, and an upward count would step on to 3 and miss it.
    for (int row = tableWidget->rowCount() - 1; row >= 0; --row) {
        const auto cell = [this, row](int column) { return tableWidget->item(row, column)->text(); };
        if (!RowFilterRule::Fails(option, cell(PlaysColumn), cell(CommentsColumn), cell(LikesColumn), cell(TimeColumn)))
            tableWidget->setRowHidden(row, false);
        else if (ishide == 1)
            tableWidget->setRowHidden(row, true);
        else if (ishide == 3)
            tableWidget->removeRow(row);
    }
    tableWidget->setUpdatesEnabled(true);
}
