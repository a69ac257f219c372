/*
 * Lays out the batch search page and ties its form, crawl and downloads together. The dialog's
 * start signal turns the form into a query for a new crawl thread; its rows reach AddTableVideo
 * through m_crawl, which drops reports of a crawl that was closed. Downloads are left to m_piece,
 * which reads titles and links back out of the table. A crawl that ends with rows is announced to
 * the dialog, and the dialog's Send2AutoDown starts the same download as the page's button.
 */
#include "RightBatchVideo.h"

#include "AppFolders.h"
#include "AddVideoTableThread.h"
#include "BatchFolder.h"
#include "BatchPagePiece.h"
#include "FormBuilder.h"
#include "Prompt.h"
#include "SearchVideoColumns.h"
#include "ShowVideoNum.h"
#include "VideoLineEditWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

using FormBuilder::Label;
using FormBuilder::DateEdit;
using FormBuilder::Named;
using FormBuilder::PushButton;

namespace {

using SearchVideoColumns::Title;
using SearchVideoColumns::Author;
using SearchVideoColumns::Duration;
using SearchVideoColumns::Time;
using SearchVideoColumns::Status;
using SearchVideoColumns::Size;
using SearchVideoColumns::Speed;
using SearchVideoColumns::Link;
using SearchVideoColumns::Url;
constexpr int ColumnCount = SearchVideoColumns::Count;

// In the order of the platform ids, which count from 1: id 3 is entry 2. The buttons and their
// handlers follow the same order.
const QStringList PlatformNames{QStringLiteral("西瓜视频"), QStringLiteral("好看视频"), QStringLiteral("企鹅视频"),
                                QStringLiteral("大鱼视频"), QStringLiteral("趣头条视频"), QStringLiteral("B站视频")};

const QString Updating = QStringLiteral("正在更新视频");
const QString Error = QStringLiteral("错误");

const QString StartStyle = QStringLiteral(
    "QPushButton{color:#fff;background-color:rgb(85, 185, 82);border-radius:4px;padding:0 12px;}"
    "QPushButton:hover{background-color:rgb(70, 160, 68);}"
    "QPushButton:disabled{background-color:#9FD19D;}");

const QString ScrollBarStyle = QStringLiteral(
    "QScrollBar:vertical{width:8px;background:#ffffff;margin:0;}"
    "QScrollBar::handle:vertical{background:rgba(0,0,0,25%);border-radius:4px;}"
    "QScrollBar::handle:vertical:hover{background:rgba(0,0,0,50%);}"
    "QScrollBar:horizontal{height:8px;background:#ffffff;margin:0;}"
    "QScrollBar::handle:horizontal{background:rgba(0,0,0,25%);border-radius:4px;}"
    "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;}"
    "QScrollBar::add-page,QScrollBar::sub-page{background:#ffffff;}");

}

// m_crawl is given the dialog's pointer while the members are set up, so m_dialog has to be
// declared before it in the class.
RightBatchVideo::RightBatchVideo(QWidget *parent)
    : QWidget(parent)
    , m_dialog(std::make_unique<ShowVideoNum>())
    , m_crawl(m_dialog.get(), Updating, CrawlControl::StoppedReports::Dropped)
{
    setObjectName(QStringLiteral("BatchVideo"));
    // The form comes first: the table setup and the piece below use the widgets made here.
    BuildForm();
    ConfigureTable();
    BatchPagePiece::Form form;
    form.page = this;
    form.table = m_table;
    form.folder = m_fileCode;
    form.sizeLimit = m_sizeLimit;
    form.filterRepeat = m_filterRepeat;
    form.filterOriginal = m_filterOriginal;
    form.cover = m_cover;
    form.threads = m_threads;
    form.start = m_startDown;
    form.pause = m_stopDown;
    form.startStyle = StartStyle;
    BatchPagePiece::Columns columns;
    // Title, status, size and speed, in the order in which BatchTable declares its columns.
    columns.cells = {Title, Status, Size, Speed};
    columns.view = Link;
    columns.link = Url;
    columns.stretch = Title;
    // The date of the time column; its clock time elides at 1280 pixels.
    columns.samples = {{Time, QStringLiteral("2021-03-05")}, {Duration, QStringLiteral("00:00")}};
    // Reads the row from the table at the moment it is asked for. Both items must exist, which
    // AddTableVideo ensures by filling every column, the hidden link column included.
    m_piece = new BatchPagePiece(form, columns, [this](int row) -> BatchDownload::Row {
        return {m_table->item(row, Title)->text(), m_table->item(row, Url)->text(), {}, {}};
    }, this);
    // These fill controls that BuildQueryBox left empty or unset; on_ClearChoice calls them again
    // later.
    FillSortAndCount();
    ResetDates();

    connect(m_dialog.get(), &ShowVideoNum::Send2StatrCrawle, this, &RightBatchVideo::StatrCrawleVideo);
    connect(m_dialog.get(), &ShowVideoNum::Send2StopCrawle, this, &RightBatchVideo::StopCrawleVideo);
    connect(m_dialog.get(), &ShowVideoNum::Send2CloseCrawle, this, &RightBatchVideo::ResetVideoCrawle);
    connect(m_dialog.get(), &ShowVideoNum::Send2AutoDown, this, &RightBatchVideo::AutoDownVideo);
    // The one connection towards the dialog: CrawleWan tells it that a crawl has ended with rows,
    // and whether the download folder exists.
    connect(this, &RightBatchVideo::Send2AuthDown, m_dialog.get(), &ShowVideoNum::AutoDownVideoShow);
    connect(m_table, &QTableWidget::cellClicked, this, &RightBatchVideo::ClickWebUrl);

    connect(m_piece, &BatchPagePiece::Paused, this, &RightBatchVideo::Send2StopVideoDown);
    connect(m_piece, &BatchPagePiece::Stopped, this, &RightBatchVideo::Send2CloseVideoDown);

    // Loads the fields for the platformId the page starts with, since no platform button has been
    // clicked yet. A bad file brings up its message box here, when the page is already built.
    LoadFieldList();
}

// Defined here, where ShowVideoNum is a complete type, as the unique_ptr needs in order to delete
// it.
RightBatchVideo::~RightBatchVideo() = default;

BatchDownload *RightBatchVideo::Batch() const
{
    return m_piece->Batch();
}

void RightBatchVideo::BuildForm()
{
    auto *page = new QVBoxLayout(this);
    page->addWidget(BuildPlatformRow());
    page->addWidget(BuildQueryBox());
    page->addWidget(BuildDownloadBox());
    m_table = Named(new QTableWidget, "tableWidget");
    // The table alone has a stretch factor, so it takes the height the rows above leave over.
    page->addWidget(m_table, 1);
}

QWidget *RightBatchVideo::BuildPlatformRow()
{
    auto *row = Named(new QWidget, "platformRow");
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    using Slot = void (RightBatchVideo::*)();
    // Handler i belongs to button i and chooses platform id i + 1. A new platform needs an entry
    // here as well as in PlatformNames, or the loop below runs past the end of this array.
    const Slot handlers[] = {&RightBatchVideo::click_platform1, &RightBatchVideo::click_platform2,
                          &RightBatchVideo::click_platform3, &RightBatchVideo::click_platform4,
                          &RightBatchVideo::click_platform5, &RightBatchVideo::click_platform6};
    for (int i = 0; i < PlatformNames.size(); ++i) {
        const QByteArray name = "platform" + QByteArray::number(i + 1);
        QPushButton *button = PushButton(name.constData(), PlatformNames.at(i), QStringLiteral("#4598EB"));
        button->setMaximumSize(100, 30);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, handlers[i]);
        // The sixth button is made, named and connected like the others but not shown; its place
        // in the order stays taken.
        if (i == 5)
            button->hide();
    }
    layout->addStretch();
    return row;
}

QGroupBox *RightBatchVideo::BuildQueryBox()
{
    m_groupBox = Named(new QGroupBox(PlatformNames.first()), "groupBox");
    auto *form = new QGridLayout(m_groupBox);

    m_videoTag = Named(new QComboBox, "VideoTag");
    m_plays = Named(new QLineEdit, "lineEdit");
    m_plays->setPlaceholderText(QStringLiteral("播放量大于"));
    m_comments = Named(new QLineEdit, "lineEdit_2");
    m_comments->setPlaceholderText(QStringLiteral("评论量大于"));
    m_start = DateEdit("dateTimeEdit_2");
    m_end = DateEdit("dateTimeEdit_3");
    m_sort = Named(new QComboBox, "comboBox");
    auto *first = new QHBoxLayout;
    first->addWidget(m_videoTag, 1);
    first->addWidget(m_plays, 1);
    first->addWidget(m_comments, 1);
    first->addWidget(Label("label_3", QStringLiteral("开始时间：")));
    first->addWidget(m_start, 1);
    first->addWidget(Label("label", QStringLiteral("—")));
    first->addWidget(Label("label_4", QStringLiteral("结束时间：")));
    first->addWidget(m_end, 1);
    first->addWidget(m_sort, 1);
    form->addLayout(first, 0, 0);

    auto *second = new QHBoxLayout;
    m_duration = new QButtonGroup(this);
    const QList<QPair<const char *, QString>> durations{{"radioTimeAll", QStringLiteral("全部")},
                                                       {"radioButton_1", QStringLiteral("0-1分")},
                                                       {"radioButton_2", QStringLiteral("1-3分")},
                                                       {"radioButton_3", QStringLiteral("3-4分")},
                                                       {"radioButton_4", QStringLiteral("5-10分")}};
    // The button id is the position in the list, and CurrentQuery passes it on as durationId:
    // "1-3分" is 2. Reordering the list would change what a query asks for.
    for (int id = 0; id < durations.size(); ++id) {
        auto *radio = Named(new QRadioButton(durations[id].second), durations[id].first);
        m_duration->addButton(radio, id);
        second->addWidget(radio);
    }
    second->addSpacing(20);
    m_originality = new QButtonGroup(this);
    const QList<QPair<const char *, QString>> originality{{"radioButton_or3", QStringLiteral("全部")},
                                                         {"radioButton_or1", QStringLiteral("原创")},
                                                         {"radioButton_or2", QStringLiteral("非原创")}};
    // The ids follow the list, not the object names: "radioButton_or3" has id 0 and means no
    // restriction, "radioButton_or1" has id 1, "radioButton_or2" id 2.
    for (int id = 0; id < originality.size(); ++id) {
        auto *radio = Named(new QRadioButton(originality[id].second), originality[id].first);
        m_originality->addButton(radio, id);
        second->addWidget(radio);
    }
    second->addStretch();
    form->addLayout(second, 1, 0);

    auto *third = new QHBoxLayout;
    m_count = Named(new QComboBox, "comboBox_2");
    m_words = Named(new VideoLineEditWidget, "lineEdit_5");
    m_inTags = Named(new QCheckBox, "checkBox");
    m_inTagsLabel = Label("label_2", QStringLiteral("标题"));
    QPushButton *clearChoice = PushButton("pushButton_7", QStringLiteral("清空选项"), QStringLiteral("#FE5965"));
    QPushButton *crawl = PushButton("pushButton_8", QStringLiteral("开始抓取"), QStringLiteral("#4598EB"));
    third->addWidget(m_count);
    third->addWidget(m_words, 3);
    third->addWidget(m_inTags);
    third->addWidget(m_inTagsLabel);
    third->addWidget(clearChoice);
    third->addWidget(crawl);
    form->addLayout(third, 2, 0);

    // clicked comes from the user only, not from setChecked; code that sets the box itself has to
    // call update_checkbox_text too.
    connect(m_inTags, &QCheckBox::clicked, this, &RightBatchVideo::update_checkbox_text);
    connect(crawl, &QPushButton::clicked, this, &RightBatchVideo::send_crawle);
    connect(clearChoice, &QPushButton::clicked, this, &RightBatchVideo::on_ClearChoice);
    return m_groupBox;
}

QGroupBox *RightBatchVideo::BuildDownloadBox()
{
    auto *box = Named(new QGroupBox(QStringLiteral("下载设置")), "groupBox_2");
    // Two lines: in one the box would be wider than the page at 1280 pixels.
    auto *rows = new QVBoxLayout(box);
    auto *line = new QHBoxLayout;
    auto *options = new QHBoxLayout;
    rows->addLayout(line);
    rows->addLayout(options);
    m_fileCode = Named(new QLineEdit, "fileCode");
    m_fileCode->setPlaceholderText(QStringLiteral("请先选择要下载到那个目录"));
    QPushButton *openPath = PushButton("openPath", QStringLiteral("选择路径"), QStringLiteral("#4598EB"));
    QPushButton *openDir = PushButton("openDir", QStringLiteral("打开目录"), QStringLiteral("#4598EB"));
    m_sizeLimit = Named(new QLineEdit, "lineEdit_4");
    m_sizeLimit->setPlaceholderText(QStringLiteral("设置限制文件大小20M"));
    m_filterRepeat = Named(new QCheckBox(QStringLiteral("过滤重复")), "checkBox_2");
    m_filterOriginal = Named(new QCheckBox(QStringLiteral("过滤原创")), "checkBox_3");
    m_cover = Named(new QCheckBox(QStringLiteral("下载封面图")), "checkBox_4");
    m_threads = Named(new QComboBox, "comboBox_3");
    // The caption entry carries the default number as its data, so the current entry yields a
    // usable thread count even when the user chose none.
    m_threads->addItem(QStringLiteral("选择线程"), BatchDownload::DefaultThreads);
    for (int count = 1; count <= BatchDownload::MaxThreads; ++count)
        m_threads->addItem(QStringLiteral("%1线程").arg(count), count);
    QPushButton *clearList = PushButton("pushButton_3", QStringLiteral("清空列表"), QStringLiteral("#FE5965"));
    m_stopDown = PushButton("StopVideoDown", QStringLiteral("暂停下载"), QStringLiteral("#4598EB"));
    m_startDown = Named(new QPushButton(QStringLiteral("开始下载")), "StatrVideoDown");
    m_startDown->setCursor(Qt::PointingHandCursor);
    m_startDown->setMinimumHeight(30);
    m_startDown->setStyleSheet(StartStyle);

    line->addWidget(m_fileCode, 2);
    line->addWidget(openPath);
    line->addWidget(openDir);
    line->addWidget(m_sizeLimit, 1);
    line->addWidget(Label("label_7", QStringLiteral("M")));
    options->addWidget(m_filterRepeat);
    options->addWidget(m_filterOriginal);
    options->addWidget(m_cover);
    options->addWidget(m_threads);
    options->addStretch();
    options->addWidget(clearList);
    options->addWidget(m_stopDown);
    options->addWidget(m_startDown);

    connect(openPath, &QPushButton::clicked, this, &RightBatchVideo::OpenFileDir);
    connect(openDir, &QPushButton::clicked, this, &RightBatchVideo::OpenFileCatalog);
    connect(m_startDown, &QPushButton::clicked, this, &RightBatchVideo::StatrDownVideo);
    connect(clearList, &QPushButton::clicked, this, &RightBatchVideo::ClearVideoAll);
    connect(m_stopDown, &QPushButton::clicked, this, &RightBatchVideo::StopDownVideo);
    return box;
}

void RightBatchVideo::ConfigureTable()
{
    // The columns must exist before the headers, widths and hidden flags below can apply to them.
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels(SearchVideoColumns::Headers(SearchVideoColumns::Table::Search));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setDefaultSectionSize(50);
    m_table->setColumnWidth(Title, 251);
    m_table->setColumnWidth(Time, 170);
    m_table->setColumnHidden(Author, true);
    // Hidden but filled: the callback given to m_piece takes the download link from this column.
    m_table->setColumnHidden(Url, true);
    m_table->verticalScrollBar()->setStyleSheet(ScrollBarStyle);
    m_table->horizontalScrollBar()->setStyleSheet(ScrollBarStyle);
}

// Also run by on_ClearChoice, so both boxes are emptied before they are filled; otherwise each
// clearing would append the entries once more.
void RightBatchVideo::FillSortAndCount()
{
    m_sort->clear();
    const QStringList orders{QStringLiteral("请选择排序方式"), QStringLiteral("播放量从低到高"),
                             QStringLiteral("播放量从高到低"), QStringLiteral("评论量从低到高"),
                             QStringLiteral("评论量从高到低")};
    // The position is the entry's data and reaches the query as text: "播放量从高到低" is sent as "2",
    // the unchosen caption as "0".
    for (int i = 0; i < orders.size(); ++i)
        m_sort->addItem(orders[i], i);
    m_count->clear();
    // Without a choice the caption entry supplies the default number wanted.
    m_count->addItem(QStringLiteral("抓取数量"), CatalogueQuery::DefaultWanted);
    // Gives 100, 600, 1100 and so on up to 9600; the next step, 10100, is past the bound.
    for (int number = 100; number <= 10000; number += 500)
        m_count->addItem(QStringLiteral("%1条视频").arg(number), number);
    // Both groups are exclusive, so checking button 0 also unchecks whatever was chosen before.
    m_duration->button(0)->setChecked(true);
    m_originality->button(0)->setChecked(true);
}

// From three days ago until tomorrow: on 10 March the range is 7 to 11 March.
void RightBatchVideo::ResetDates()
{
    const QDate today = QDate::currentDate();
    m_start->setDate(today.addDays(-3));
    m_end->setDate(today.addDays(1));
}

// Fills the field box from the platform's vocabulary file, "3.json" for platform 3. The file holds
// an array "article" of objects whose tag_c is shown and whose tag_e goes into the query. The box
// is emptied only once that array is found; on an error the user is told and the box keeps its
// entries.
void RightBatchVideo::LoadFieldList()
{
    QFile file(AppFolders::ShippedFile(QStringLiteral("%1.json").arg(platformId)));
    // A file that does not open becomes an empty object, so it fails the same check as one without
    // the array.
    const QJsonObject vocabulary = file.open(QIODevice::ReadOnly) ? m_comm.ParseReplyObject(file.readAll()) : QJsonObject();
    if (!vocabulary.value(QStringLiteral("article")).isArray()) {
        Prompt::Information(this, Error, QStringLiteral("请检查配置文件是否完好"));
        return;
    }
    m_videoTag->clear();
    // The data "0" stands for no field chosen; CurrentQuery passes it on as the tag.
    m_videoTag->addItem(QStringLiteral("请选择领域"), QStringLiteral("0"));
    for (const QJsonValue &entry : vocabulary.value(QStringLiteral("article")).toArray()) {
        const QJsonObject field = entry.toObject();
        m_videoTag->addItem(field.value(QStringLiteral("tag_c")).toString(), field.value(QStringLiteral("tag_e")).toString());
    }
}

void RightBatchVideo::ChoosePlatform(int id)
{
    // Set before the load, because LoadFieldList builds the file name from it.
    platformId = id;
    LoadFieldList();
    // Ids count from 1 and the list from 0; value() gives an empty title instead of failing for an
    // id outside the list.
    m_groupBox->setTitle(PlatformNames.value(id - 1));
}

void RightBatchVideo::click_platform1() { ChoosePlatform(1); }
void RightBatchVideo::click_platform2() { ChoosePlatform(2); }
void RightBatchVideo::click_platform3() { ChoosePlatform(3); }
void RightBatchVideo::click_platform4() { ChoosePlatform(4); }
void RightBatchVideo::click_platform5() { ChoosePlatform(5); }
void RightBatchVideo::click_platform6() { ChoosePlatform(6); }

// The label tells where the words are looked for: in the tags when the box is checked, in the
// titles otherwise. CurrentQuery sends the same state as searchTags.
void RightBatchVideo::update_checkbox_text()
{
    m_inTagsLabel->setText(m_inTags->isChecked() ? QStringLiteral("标签") : QStringLiteral("标题"));
}

// Puts the numbers, sorting, count, radio buttons, dates and field back to their start values. The
// search words, the tag box and the platform are kept.
void RightBatchVideo::on_ClearChoice()
{
    m_plays->clear();
    m_comments->clear();
    FillSortAndCount();
    ResetDates();
    LoadFieldList();
}

// A copy of the form's present state. The crawl works from this copy, so later edits on the page
// do not reach a crawl under way.
CatalogueQuery::Form RightBatchVideo::CurrentQuery() const
{
    CatalogueQuery::Form form;
    form.minPlays = m_plays->text();
    form.minComments = m_comments->text();
    form.words = m_words->TagTexts();
    form.startDate = m_start->date();
    form.endDate = m_end->date();
    // checkedId is -1 when no button is checked; qMax turns that into 0, the id of "全部".
    form.durationId = qMax(0, m_duration->checkedId());
    form.originalId = qMax(0, m_originality->checkedId());
    form.orderY = m_sort->currentData().toString();
    form.tag = m_videoTag->currentData().toString();
    form.wanted = m_count->currentData().toInt();
    form.searchTags = m_inTags->isChecked();
    form.platformId = platformId;
    return form;
}

// Only brings up the crawl dialog; the crawl itself begins when the dialog sends Send2StatrCrawle.
void RightBatchVideo::send_crawle()
{
    m_dialog->show();
    m_dialog->raise();
}

void RightBatchVideo::StatrCrawleVideo()
{
    // A running crawl ends the check at once; the piece is asked only when there is none.
    if (m_crawl.Running() || !m_piece->ReadyForNewCrawl())
        return;
    const CatalogueQuery::Form form = CurrentQuery();
    // Kept for AddTableVideo, which must count against the number this crawl was started with and
    // not against what the box shows later.
    m_wanted = form.wanted;
    auto *thread = new AddVideoTableThread(form, this);
    // Reports sent from the running thread are queued to the page, so some can arrive after the
    // crawl was closed. Forward tests each on arrival and drops those late ones; a plain connect
    // would put them into the table.
    m_crawl.Forward(thread, &AddVideoTableThread::Send2TableVideo, this, &RightBatchVideo::AddTableVideo);
    m_crawl.Forward(thread, &AddVideoTableThread::Send2Error, this, &RightBatchVideo::SaveCrawleError);
    m_crawl.Forward(thread, &AddVideoTableThread::Send2Wan, this, &RightBatchVideo::CrawleWan);
    m_crawl.Start(thread);
}

void RightBatchVideo::StopCrawleVideo()
{
    m_crawl.TogglePause();
}

// The thread is told to quit and waited for, so this call can hold the page up to the watchdog's
// limit.
void RightBatchVideo::ResetVideoCrawle()
{
    m_crawl.Reset();
}

// Fail closes the crawl before it shows the text. This page uses StoppedReports::Dropped, so an
// end report that follows no longer reaches CrawleWan and cannot overwrite the error.
void RightBatchVideo::SaveCrawleError(QString text)
{
    m_crawl.Fail(text);
}

void RightBatchVideo::CrawleWan()
{
    // Still pending here means the crawl brought no row at all. With 40 rows left from the last
    // crawl, the table is emptied so that the count below is 0 and not 40.
    if (m_crawl.TakeFirstRow())
        m_table->setRowCount(0);
    // Finish stands first because it also sets the page to idle, which has to happen for an empty
    // result too. Only a crawl that ended by itself and left rows is announced for download.
    if (m_crawl.Finish(m_table->rowCount()) && m_table->rowCount() > 0)
        emit Send2AuthDown(BatchFolder::Exists(m_fileCode->text()));
}

void RightBatchVideo::AddTableVideo(QJsonObject row)
{
    // The last crawl's rows stay until this one has a row to show.
    if (m_crawl.TakeFirstRow())
        m_table->setRowCount(0);
    // Both the number of rows held and the index of the new one. A wanted number of 0 or less
    // means no limit: the test below never stops a row, and the crawl is not ended from here.
    const int n = m_table->rowCount();
    // The last page may hold more rows than were asked for.
    if (m_wanted > 0 && n >= m_wanted)
        return;
    // Counts the row about to be added, hence n + 1.
    m_dialog->SetCrawlProgress(QStringLiteral("%1/%2").arg(n + 1).arg(m_wanted), n + 1, m_wanted);
    // With 100 wanted, this is true at n = 99. The page goes idle and the thread is asked to quit
    // without being waited for, while the 100th row is still inserted below. The crawl stays
    // listened to, so rows already on their way arrive and are turned away by the count check
    // above.
    if (n + 1 == m_wanted) {
        m_crawl.End();
        // The crawl thread deletes itself after it has ended, and the pointer held by m_crawl is
        // null from then on.
        if (CrawlThread *thread = m_crawl.Thread())
            thread->QuitCrawl(true);
    }
    // One text per column, in column order; the loop below indexes it up to ColumnCount, so
    // Headers, Cells and Count must agree.
    const QStringList cells = SearchVideoColumns::Cells(SearchVideoColumns::Table::Search, row);
    m_table->insertRow(n);
    // Each column gets an item, even for an empty text, since the download callback dereferences
    // items without a test. The table owns them, and setRowCount(0) deletes them.
    for (int column = 0; column < ColumnCount; ++column) {
        auto *item = new QTableWidgetItem(cells[column]);
        if (column != Title)
            item->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(n, column, item);
    }
}

// Goes through the start button's slot, so an automatic download meets the same checks as a manual
// one.
void RightBatchVideo::AutoDownVideo()
{
    StatrDownVideo();
}

void RightBatchVideo::StatrDownVideo()
{
    m_piece->Start();
}

// The piece answers through its Paused signal, which the constructor passes on as
// Send2StopVideoDown.
void RightBatchVideo::StopDownVideo()
{
    m_piece->TogglePause();
}

void RightBatchVideo::ClearVideoAll()
{
    m_piece->Clear();
}

// Clicks on any column arrive here. The piece was told in the constructor which column shows the
// link and which one holds it, so both numbers are passed on unfiltered.
void RightBatchVideo::ClickWebUrl(int row, int column)
{
    m_piece->ClickLink(row, column);
}

// The piece was given m_fileCode as its folder field, the same one CrawleWan reads to see whether
// the folder exists.
void RightBatchVideo::OpenFileDir()
{
    m_piece->ChooseFolder();
}

void RightBatchVideo::OpenFileCatalog()
{
    m_piece->OpenFolder();
}
