/*
 * Runs a catalogue crawl from a form into a table and exports that table. The dialog's start
 * signal takes CurrentQuery into a new AddExportTableThread, whose rows, errors and end come back
 * through CrawlControl to AddTableVideo, SaveCrawleError and CrawleWan. The Column enum, the
 * header texts and the cells built for a row share one order, on which ClickWebUrl and ExportExcel
 * rely. The field list comes from the service at construction and later from shipped JSON files
 * chosen by zone and platform.
 */
#include "RightExport.h"

#include "AppFolders.h"
#include "AddExportTableThread.h"
#include "ExportChooser.h"
#include "FormBuilder.h"
#include "Loading.h"
#include "Prompt.h"
#include "ServiceConfig.h"
#include "SheetExport.h"
#include "ShowVideoNum.h"
#include "VideoLineEditWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

using FormBuilder::Label;
using FormBuilder::DateEdit;
using FormBuilder::Named;
using FormBuilder::PushButton;

namespace {

// The order must match Headers and the cells list in AddTableVideo, since both are used by
// position: View is 6, Link is 7 and ColumnCount comes out as 9. A new column needs an entry in
// all three places.
enum Column { Title, Reads, Comments, Likes, Field, Time, View, Link, Original, ColumnCount };

const QStringList Headers{QStringLiteral("标题"), QStringLiteral("阅读"), QStringLiteral("评论"),
                          QStringLiteral("点赞"), QStringLiteral("领域"), QStringLiteral("时间"),
                          QStringLiteral("查看"), QStringLiteral("链接"), QStringLiteral("原创")};

const QString ConfigBroken = QStringLiteral("请检查配置文件是否完好");
const QString Updating = QStringLiteral("正在更新数据");

// The `article` entries of a vocabulary file, or nothing with ok false.
QJsonArray ReadVocabulary(const Comm &comm, const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    // A missing or non-array `article` turns ok false, as an unreadable file does; an empty array
    // still counts as ok and gives an empty list.
    const QJsonObject object = comm.ParseReplyObject(file.readAll());
    *ok = object.value(QStringLiteral("article")).isArray();
    return object.value(QStringLiteral("article")).toArray();
}

}

// The dialog is created first because m_crawl takes its raw pointer. The member order in the class
// guarantees this, not the order written in this list.
RightExport::RightExport(QWidget *parent)
    : QWidget(parent)
    , m_dialog(std::make_unique<ShowVideoNum>())
    , m_crawl(m_dialog.get(), Updating, CrawlControl::StoppedReports::Dropped)
{
    setObjectName(QStringLiteral("RExport"));
    // Has to run before the loaders and fillers below, which use the combo boxes, date fields and
    // table it creates.
    BuildForm();
    // This page only exports: its crawl dialog offers no download.
    m_dialog->OfferAutoDownload(false);
    m_loading = new Loading(this);
    // Appends to the placeholder BuildForm put in the field box, so this must not run twice
    // without clearing the box first.
    LoadAllTags();
    LoadPlatformList();

    connect(m_dialog.get(), &ShowVideoNum::Send2StatrCrawle, this, &RightExport::StatrCrawleVideo);
    connect(m_dialog.get(), &ShowVideoNum::Send2StopCrawle, this, &RightExport::StopCrawleVideo);
    connect(m_dialog.get(), &ShowVideoNum::Send2CloseCrawle, this, &RightExport::ResetVideoCrawle);
    connect(m_table, &QTableWidget::cellClicked, this, &RightExport::ClickWebUrl);

    FillSortAndCount();
    ResetDates();
    ConfigureTable();
}

// Defaulted here, where ShowVideoNum.h is included, so that the unique_ptr can delete a complete
// type.
RightExport::~RightExport() = default;

// Builds the widgets and connects them, but leaves the sort, count and platform boxes empty for
// the fillers. Widgets made without a parent get one when their layout is attached to the page or
// the group box.
void RightExport::BuildForm()
{
    auto *page = new QVBoxLayout(this);

    auto *zones = new QHBoxLayout;
    QPushButton *articles = PushButton("platform1", QStringLiteral("文章专区"), QStringLiteral("#4598EB"));
    QPushButton *videos = PushButton("platform2", QStringLiteral("视频专区"), QStringLiteral("#4598EB"));
    zones->addWidget(articles);
    zones->addWidget(videos);
    zones->addStretch();
    page->addLayout(zones);

    m_groupBox = Named(new QGroupBox(QStringLiteral("文章专区")), "groupBox");
    auto *form = new QGridLayout(m_groupBox);
    m_platformAll = Named(new QComboBox, "PlatformAll");
    m_videoTag = Named(new QComboBox, "VideoTag");
    // The data "0" stands for no field chosen; CurrentQuery sends the data of the current item,
    // not its text.
    m_videoTag->addItem(QStringLiteral("请选择领域"), QStringLiteral("0"));
    auto *wordCount = Named(new QComboBox, "VideoTag_2");
    wordCount->addItem(QStringLiteral("字数"));
    wordCount->hide();
    auto *pictures = Named(new QComboBox, "VideoTag_3");
    pictures->addItem(QStringLiteral("图片"));
    pictures->hide();
    m_reads = Named(new QLineEdit, "lineEdit");
    m_reads->setPlaceholderText(QStringLiteral("播放量大于"));
    m_comments = Named(new QLineEdit, "lineEdit_2");
    m_comments->setPlaceholderText(QStringLiteral("评论量大于"));
    auto *firstLine = new QHBoxLayout;
    firstLine->addWidget(m_platformAll, 1);
    firstLine->addWidget(m_videoTag, 1);
    firstLine->addWidget(wordCount);
    firstLine->addWidget(pictures);
    firstLine->addWidget(m_reads, 1);
    firstLine->addWidget(m_comments, 1);
    form->addLayout(firstLine, 0, 0);

    m_start = DateEdit("dateTimeEdit_2");
    m_end = DateEdit("dateTimeEdit_3");
    m_sort = Named(new QComboBox, "comboBox");
    auto *secondLine = new QHBoxLayout;
    secondLine->addWidget(Label("label_3", QStringLiteral("开始时间：")));
    secondLine->addWidget(m_start, 1);
    secondLine->addWidget(Label("label", QStringLiteral("—")));
    secondLine->addWidget(Label("label_4", QStringLiteral("结束时间：")));
    secondLine->addWidget(m_end, 1);
    secondLine->addWidget(m_sort, 1);
    form->addLayout(secondLine, 1, 0);

    m_originality = new QButtonGroup(this);
    auto *thirdLine = new QHBoxLayout;
    const QList<QPair<const char *, QString>> originality{{"radioButton_or3", QStringLiteral("全部")},
                                                         {"radioButton_or1", QStringLiteral("原创")},
                                                         {"radioButton_or2", QStringLiteral("非原创")}};
    // The list position becomes the button id and later the query's original value: 0 for all, 1
    // for original, 2 for not original. Reordering the list changes what is sent.
    for (int id = 0; id < originality.size(); ++id) {
        auto *radio = Named(new QRadioButton(originality[id].second), originality[id].first);
        m_originality->addButton(radio, id);
        thirdLine->addWidget(radio);
    }
    m_count = Named(new QComboBox, "comboBox_2");
    m_words = Named(new VideoLineEditWidget, "lineEdit_5");
    m_inTags = Named(new QCheckBox, "checkBox");
    // The first text matches the unchecked box. The click handler below keeps the two together,
    // but a setChecked call from code would not fire it.
    m_inTagsLabel = Label("label_2", QStringLiteral("标题"));
    QPushButton *clearChoice = PushButton("pushButton_7", QStringLiteral("清空选项"), QStringLiteral("#FE5965"));
    QPushButton *crawl = PushButton("pushButton_8", QStringLiteral("开始抓取"), QStringLiteral("#4598EB"));
    thirdLine->addWidget(m_count);
    thirdLine->addWidget(m_words, 3);
    thirdLine->addWidget(m_inTags);
    thirdLine->addWidget(m_inTagsLabel);
    thirdLine->addWidget(clearChoice);
    thirdLine->addWidget(crawl);
    form->addLayout(thirdLine, 2, 0);
    page->addWidget(m_groupBox);

    auto *actions = new QHBoxLayout;
    QPushButton *clearList = PushButton("pushButton", QStringLiteral("清空列表"), QStringLiteral("#FE5965"));
    QPushButton *exportButton = PushButton("platform1_2", QStringLiteral("Excel导出数据"), QStringLiteral("rgb(85, 185, 82)"));
    actions->addStretch();
    actions->addWidget(clearList);
    actions->addWidget(exportButton);
    page->addLayout(actions);

    m_table = Named(new QTableWidget, "tableWidget");
    page->addWidget(m_table, 1);

    connect(crawl, &QPushButton::clicked, this, &RightExport::send_crawle);
    connect(exportButton, &QPushButton::clicked, this, &RightExport::ExportExcel);
    connect(articles, &QPushButton::clicked, this, &RightExport::SendArticleType);
    connect(videos, &QPushButton::clicked, this, &RightExport::SendVideoType);
    connect(clearChoice, &QPushButton::clicked, this, &RightExport::on_ClearChoice);
    // This fires on changes made by code too, so refilling the platform list also calls
    // GetPlatformId; the -1 after a clear and the 0 of the placeholder are ignored there.
    connect(m_platformAll, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &RightExport::GetPlatformId);
    connect(clearList, &QPushButton::clicked, this, &RightExport::ClearVideoAll);
    // Tells which of the two the words are matched against.
    connect(m_inTags, &QCheckBox::clicked, this, [this](bool inTags) {
        m_inTagsLabel->setText(inTags ? QStringLiteral("标签") : QStringLiteral("标题"));
    });
}

void RightExport::ConfigureTable()
{
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels(Headers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setDefaultSectionSize(50);
    m_table->setColumnWidth(Title, 251);
    m_table->setColumnWidth(Time, 170);
    // Hidden from the user but still filled: ClickWebUrl reads the address from this column, and
    // ExportExcel writes it out with the others.
    m_table->setColumnHidden(Link, true);
}

// Clears both boxes before filling them, so it serves the first setup as well as on_ClearChoice.
void RightExport::FillSortAndCount()
{
    m_sort->clear();
    const QStringList orders{QStringLiteral("请选择排序方式"), QStringLiteral("阅读量从低到高"),
                             QStringLiteral("阅读量从高到低"), QStringLiteral("评论量从低到高"),
                             QStringLiteral("评论量从高到低")};
    // The position is stored as the item's data and sent as the sort order, so "0" means no order
    // chosen and "2" means reads from high to low.
    for (int i = 0; i < orders.size(); ++i)
        m_sort->addItem(orders[i], i);
    m_count->clear();
    // The caption item carries a real value, so leaving the box untouched asks for 100 rows.
    m_count->addItem(QStringLiteral("抓取数量"), 100);
    // Steps of 500 from 100 give 100, 600, 1100 and so on up to 9600; the next step, 10100, passes
    // the bound.
    for (int number = 100; number <= 10000; number += 500)
        m_count->addItem(QStringLiteral("%1条数据").arg(number), number);
    m_originality->button(0)->setChecked(true);
}

// Spans three days back to one day ahead: on 10 March the form shows 7 March to 11 March.
void RightExport::ResetDates()
{
    const QDate today = QDate::currentDate();
    m_start->setDate(today.addDays(-3));
    m_end->setDate(today.addDays(1));
}

void RightExport::LoadAllTags()
{
    // The reply is used as soon as HttpGet returns, so the constructor waits for this request. A
    // reply without an `article` array adds nothing and leaves just the placeholder.
    const QJsonObject reply = m_comm.ParseReplyObject(m_comm.HttpGet(ServiceConfig::apiUrl(QStringLiteral("/export/get_all_tag.php"))));
    for (const QJsonValue &entry : reply.value(QStringLiteral("article")).toArray()) {
        const QJsonObject field = entry.toObject();
        m_videoTag->addItem(field.value(QStringLiteral("tag_c")).toString(), field.value(QStringLiteral("tag_e")).toString());
    }
}

void RightExport::LoadPlatformList()
{
    bool ok = false;
    const QJsonArray platforms = ReadVocabulary(m_comm, AppFolders::ShippedFile(QStringLiteral("platform.json")), &ok);
    // Returning before the clear keeps the entries already in the box when the file can't be read.
    if (!ok) {
        Prompt::Information(this, QStringLiteral("错误"), ConfigBroken);
        return;
    }
    m_platformAll->clear();
    // The placeholder's data is the int 0 while real entries hold the platform_id as a string;
    // CurrentQuery's toInt reads both, so "7" becomes 7.
    m_platformAll->addItem(QStringLiteral("选择平台"), 0);
    for (const QJsonValue &entry : platforms) {
        const QJsonObject platform = entry.toObject();
        m_platformAll->addItem(platform.value(QStringLiteral("platform_name")).toString(),
                               platform.value(QStringLiteral("platform_id")).toString());
    }
}

void RightExport::LoadExportFieldList(int platform)
{
    // Reads exportZone, so a caller changing the zone must set it before calling. For zone 2 and
    // platform 3 the file is brindlex/video/3.json.
    const QString folder = exportZone == 2 ? QStringLiteral("video") : QStringLiteral("article");
    bool ok = false;
    const QJsonArray fields =
        ReadVocabulary(m_comm, AppFolders::ShippedFile(QStringLiteral("brindlex/%1/%2.json").arg(folder).arg(platform)), &ok);
    if (!ok) {
        Prompt::Information(this, QStringLiteral("错误"), ConfigBroken);
        return;
    }
    // Reached only after a good read, so a broken file leaves the previous fields in place.
    m_videoTag->clear();
    m_videoTag->addItem(QStringLiteral("请选择领域"), QStringLiteral("0"));
    for (const QJsonValue &entry : fields) {
        const QJsonObject field = entry.toObject();
        m_videoTag->addItem(field.value(QStringLiteral("tag_c")).toString(), field.value(QStringLiteral("tag_e")).toString());
    }
}

void RightExport::SetZone(int zone, const QString &title)
{
    // Set first because LoadExportFieldList picks its folder from it.
    exportZone = zone;
    m_groupBox->setTitle(title);
    LoadExportFieldList(1);
    // Refilling puts the platform box back on its placeholder. GetPlatformId ignores that index,
    // so the fields just loaded for platform 1 stay.
    LoadPlatformList();
}

void RightExport::SendArticleType()
{
    SetZone(1, QStringLiteral("文章专区"));
}

void RightExport::SendVideoType()
{
    SetZone(2, QStringLiteral("视频专区"));
}

void RightExport::GetPlatformId(int id)
{
    // The id is the position in the platform box: 0 is the placeholder and -1 an empty box, and
    // neither has a field file.
    if (id > 0)
        LoadExportFieldList(id);
}

void RightExport::on_ClearChoice()
{
    m_reads->clear();
    m_comments->clear();
    FillSortAndCount();
    ResetDates();
    LoadExportFieldList(1);
}

// Reads the form without changing it. Reads and comments stay as typed text here, while the boxes
// contribute their item data.
ExportQuery RightExport::CurrentQuery() const
{
    ExportQuery query;
    query.count = m_reads->text();
    query.commentsCount = m_comments->text();
    query.words = m_words->TagTexts();
    query.startDate = m_start->date();
    query.endDate = m_end->date();
    // checkedId is -1 when no button is checked; that is sent as 0, the same as the button for
    // all.
    query.original = qMax(0, m_originality->checkedId());
    query.orderY = m_sort->currentData().toString();
    query.tag = m_videoTag->currentData().toString();
    query.wanted = m_count->currentData().toInt();
    query.checklabel = m_inTags->isChecked();
    query.platform = m_platformAll->currentData().toInt();
    query.zone = exportZone;
    return query;
}

// Only brings up the dialog; the crawl begins when its start button sends Send2StatrCrawle.
void RightExport::send_crawle()
{
    m_dialog->show();
    m_dialog->raise();
}

void RightExport::StatrCrawleVideo()
{
    // A second press of start during a crawl does nothing, so two threads can't fill the same
    // table.
    if (m_crawl.Running())
        return;
    const ExportQuery query = CurrentQuery();
    // AddTableVideo and the progress text use this copy, so later changes to the form don't affect
    // the running crawl.
    m_wanted = query.wanted;
    auto *thread = new AddExportTableThread(query, this);
    // The three reports are hooked up before Start, so that nothing the thread sends early is
    // lost.
    m_crawl.Forward(thread, &AddExportTableThread::Send2TableVideo, this, &RightExport::AddTableVideo);
    m_crawl.Forward(thread, &AddExportTableThread::Send2Error, this, &RightExport::SaveCrawleError);
    m_crawl.Forward(thread, &AddExportTableThread::Send2Wan, this, &RightExport::CrawleWan);
    m_crawl.Start(thread);
}

void RightExport::StopCrawleVideo()
{
    m_crawl.TogglePause();
}

void RightExport::ResetVideoCrawle()
{
    m_crawl.Reset();
}

void RightExport::SaveCrawleError(QString text)
{
    m_crawl.Fail(text);
}

void RightExport::CrawleWan()
{
    // The catalogue may hold fewer rows than wanted: the crawl is over when
    // the thread says so, not only when the table is full.
    if (m_crawl.TakeFirstRow())
        m_table->setRowCount(0);
    m_crawl.Finish(m_table->rowCount());
}

// Adds one crawled row, up to the number wanted. With 100 wanted, the row arriving at n = 99 shows
// 100/100, ends the crawl and is still inserted; one arriving at n = 100 is dropped. A wanted
// number of 0 would set no limit.
void RightExport::AddTableVideo(QJsonObject row)
{
    // The last crawl's rows stay until this one has a row to show.
    if (m_crawl.TakeFirstRow())
        m_table->setRowCount(0);
    const int n = m_table->rowCount();
    // Rows past the number wanted would be more than the user asked for.
    if (m_wanted > 0 && n >= m_wanted)
        return;
    m_dialog->SetCrawlProgress(QStringLiteral("%1/%2").arg(n + 1).arg(m_wanted), n + 1, m_wanted);
    // Ends the crawl on the last row wanted without returning, since that row has yet to go into
    // the table.
    if (n + 1 == m_wanted)
        m_crawl.End();
    // toString gives an empty text for a JSON value that is not a string, so a count sent as a
    // number would leave its cell blank. The seventh entry is fixed text for the user to click.
    const QStringList cells{row.value(QStringLiteral("title")).toString(),
                            row.value(QStringLiteral("go_detail_count")).toString(),
                            row.value(QStringLiteral("comments_count")).toString(),
                            row.value(QStringLiteral("digg_count")).toString(),
                            row.value(QStringLiteral("tag_c")).toString(),
                            row.value(QStringLiteral("behot_time")).toString(),
                            QStringLiteral("查看链接"),
                            row.value(QStringLiteral("url")).toString(),
                            row.value(QStringLiteral("is_original_str")).toString()};
    m_table->insertRow(n);
    for (int column = 0; column < ColumnCount; ++column) {
        auto *item = new QTableWidgetItem(cells[column]);
        if (column != Title)
            item->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(n, column, item);
    }
}

void RightExport::ClickWebUrl(int row, int column)
{
    if (column != View)
        return;
    const QTableWidgetItem *item = m_table->item(row, Link);
    const QUrl url(item ? item->text() : QString(), QUrl::StrictMode);
    // The link comes from the service: only web addresses go to the desktop,
    // never a file or another program's scheme.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("链接地址无效"));
        return;
    }
    QDesktopServices::openUrl(url);
}

void RightExport::ClearVideoAll()
{
    if (!Prompt::Question(this, QStringLiteral("再次确定"), QStringLiteral("是否要清空数据列表")))
        return;
    if (m_table->rowCount() == 0) {
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("还没有要清空的数据"));
        return;
    }
    m_table->setRowCount(0);
}

void RightExport::ExportExcel()
{
    // Checked before the path is asked for, so the user isn't made to choose a file for nothing.
    if (m_table->rowCount() == 0) {
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("还没有要导出的数据，请抓取完之后导出"));
        return;
    }
    const QString path = ExportChooser::AskPath(this, QStringLiteral("Quarnel工作室-Brindlex批量导出"));
    // No path means nothing to write to, so the export ends without a message.
    if (path.isEmpty())
        return;

    QStringList header;
    // Goes over all columns, the hidden link included, in the same order as the row loop, so
    // headers and cells line up.
    for (int column = 0; column < m_table->columnCount(); ++column) {
        const QTableWidgetItem *item = m_table->horizontalHeaderItem(column);
        header.append(item ? item->text() : QString());
    }
    QList<QStringList> rows;
    rows.reserve(m_table->rowCount());
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < m_table->columnCount(); ++column) {
            const QTableWidgetItem *item = m_table->item(row, column);
            // A missing item adds an empty text instead of being skipped, which would shift the
            // later cells one column left.
            cells.append(item ? item->text() : QString());
        }
        rows.append(cells);
    }
    QString error;
    // The completion message below appears only after a successful write; a failure shows its
    // reason and leaves the table as it was.
    if (!SheetExport::Write(path, header, rows, &error)) {
        Prompt::Information(this, QStringLiteral("错误"), ExportChooser::FailureText(error));
        return;
    }
    m_loading->ShowMessage(QStringLiteral("导出已完成"), 3000);
}
