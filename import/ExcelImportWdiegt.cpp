/*
 * Shows a small form where a table file is picked, reads that file on a worker thread and passes
 * its links on by signal. Each import gets its own ImportThread, whose queued signals come back to
 * the window. There m_progress turns every reported row into a step: the counter text, and whether
 * to hand over the link, signal a start of downloads or close the window. The check boxes write
 * their choices into the same m_progress.
 */
#include "ExcelImportWdiegt.h"

#include "FormBuilder.h"
#include "ImportThread.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "RecognisePlatform.h"
#include "ServiceConfig.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

using FormBuilder::Label;
using FormBuilder::Named;

namespace {

const QString Accent = QStringLiteral("color:#61BDE3;");

}

// BuildForm has to come first, since it creates the close button and the panel that SetToolWindow
// receives.
ExcelImportWdiegt::ExcelImportWdiegt(QWidget *parent)
    : QWidget(parent)
{
    BuildForm();
    m_comm.SetToolWindow(this, m_closeButton, m_panel);
}

ExcelImportWdiegt::~ExcelImportWdiegt()
{
    // A reader may be hours from its last row; it stops between two rows.
    const QList<ImportThread *> readers = findChildren<ImportThread *>();
    // All readers are asked to stop before the first wait, so they wind down side by side and not
    // one after another.
    for (ImportThread *reader : readers)
        reader->requestInterruption();
    // The readers are children of this window and would be deleted with it; destroying a QThread
    // that still runs aborts the program.
    for (ImportThread *reader : readers)
        reader->wait();
}

// Widgets created without a parent get one when their layout takes them in, so the window ends up
// owning the whole tree and nothing here is deleted by hand.
void ExcelImportWdiegt::BuildForm()
{
    setObjectName(QStringLiteral("ExcelImportWdiegt"));
    resize(500, 300);
    setWindowTitle(QStringLiteral("ExcelImportWdiegt"));

    auto *outer = new QGridLayout(this);
    m_panel = Named(new QWidget, "widget");
    // The selector goes by object name, so the white background applies to this panel and not to
    // the inner widgets, which are named differently.
    m_panel->setStyleSheet(QStringLiteral("#widget{background-color:#ffffff;}"));
    outer->addWidget(m_panel);
    auto *sections = new QVBoxLayout(m_panel);

    auto *header = Named(new QWidget, "widget_2");
    auto *headerLine = new QHBoxLayout(header);
    QLabel *title = Label("exTitle", QStringLiteral("Excel批量导入"));
    // Works on a copy of the label's font, so that only the weight changes and the family and size
    // stay.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    QLabel *note = Label("label", QString());
    note->setStyleSheet(Accent);
    m_closeButton = Named(new MyLabel(header), "closeButton");
    m_closeButton->setFixedSize(30, 30);
    // The stretches on both sides of the title and note centre them in the space left and push the
    // close button to the right edge.
    headerLine->addStretch();
    headerLine->addWidget(title);
    headerLine->addWidget(note);
    headerLine->addStretch();
    headerLine->addWidget(m_closeButton);

    auto *body = Named(new QWidget, "widget_3");
    auto *bodyRows = new QVBoxLayout(body);
    // Room for two lines of the large counter text (failures, skipped rows).
    bodyRows->setContentsMargins(9, 0, 9, 0);
    bodyRows->setSpacing(0);
    m_fileName = Label("ExcelFileName", QStringLiteral("电脑没有Excel组件会报错，可以安装wps或office"));
    m_fileName->setStyleSheet(Accent);
    m_importNum = Label("ImportNum", QStringLiteral("未开始"), 18);
    m_importNum->setStyleSheet(Accent);
    m_importNum->setAlignment(Qt::AlignCenter);
    // Failure texts and the count of skipped rows take more than one line.
    m_importNum->setWordWrap(true);
    // The numbers are shares of the height: 1 of 10 parts for the file name, 9 for the counter, as
    // far as the minimum sizes allow.
    bodyRows->addWidget(m_fileName, 1);
    bodyRows->addWidget(m_importNum, 9);

    auto *footer = Named(new QWidget, "widget_4");
    auto *footerRows = new QVBoxLayout(footer);
    auto *buttons = Named(new QWidget, "widget_5");
    auto *buttonLine = new QHBoxLayout(buttons);
    MyLabel *addImport = Button("addImport", QStringLiteral("开始导入"));
    MyLabel *downImport = Button("DownImport", QStringLiteral("下载导入模版"));
    buttonLine->addWidget(addImport);
    buttonLine->addWidget(downImport);
    auto *options = Named(new QWidget, "widget_6");
    auto *optionLine = new QHBoxLayout(options);
    m_autoDao = Option("autoDao", QStringLiteral("边导边下"));
    m_clealWan = Option("clealWan", QStringLiteral("清空已完成"));
    m_isWanStart = Option("isWanStart", QStringLiteral("导入完成后自动下载"));
    optionLine->addWidget(m_autoDao);
    optionLine->addWidget(m_clealWan);
    optionLine->addStretch();
    optionLine->addWidget(m_isWanStart);
    footerRows->addWidget(buttons, 8);
    footerRows->addWidget(options, 4);

    sections->addWidget(header, 2);
    sections->addWidget(body, 4);
    sections->addWidget(footer, 5);

    connect(m_closeButton, &MyLabel::clicked, this, &ExcelImportWdiegt::closeVidoe);
    connect(addImport, &MyLabel::clicked, this, &ExcelImportWdiegt::openFile);
    connect(downImport, &MyLabel::clicked, this, &ExcelImportWdiegt::on_DownTemplate);
    connect(m_clealWan, &QCheckBox::clicked, this, &ExcelImportWdiegt::ExecClearWan);
    connect(m_autoDao, &QCheckBox::clicked, this, &ExcelImportWdiegt::ExcelAutoWanDown);
    connect(m_isWanStart, &QCheckBox::clicked, this, &ExcelImportWdiegt::ExcelAutoAllDown);
}

// The name serves as both object name and style selector, and %1 is filled in at both places:
// "addImport" gives "#addImport{...}" and "#addImport:hover{...}". It must therefore be a valid
// selector name, and a different one for each button.
MyLabel *ExcelImportWdiegt::Button(const char *name, const QString &text)
{
    auto *button = Named(new MyLabel(this), name);
    button->setText(text);
    button->setAlignment(Qt::AlignCenter);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("#%1{border:1px solid #EFF5FF;}\n#%1:hover{background-color:#0E96FE;color:#fff}")
                              .arg(QLatin1String(name)));
    return button;
}

QCheckBox *ExcelImportWdiegt::Option(const char *name, const QString &text)
{
    auto *option = Named(new QCheckBox(text), name);
    option->setCursor(Qt::PointingHandCursor);
    return option;
}

void ExcelImportWdiegt::closeVidoe()
{
    close();
}

void ExcelImportWdiegt::openFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择Excel文件"), QString(),
        QStringLiteral("Exel file(*.xls *.xlsx);;CSV或文本文件(*.csv *.txt)"));
    // A cancelled dialog gives an empty path; the texts and the progress then stay as they are.
    if (path.isEmpty())
        return;
    ImportFile(path);
}

void ExcelImportWdiegt::ImportFile(const QString &path)
{
    // Begin runs before the reader starts, so no row can reach the progress ahead of it.
    m_progress.Begin();
    m_importNum->setText(QStringLiteral("正在解析EXCEL中...."));
    m_fileName->setText(QFileInfo(path).fileName());
    // The parent is what lets the destructor find the reader through findChildren.
    auto *reader = new ImportThread(path, this);
    // Queued because the slots change widgets and must run on the window's thread, while the
    // signals come from the reader's work.
    connect(reader, &ImportThread::Send2ImportNum, this, &ExcelImportWdiegt::RedImportNum, Qt::QueuedConnection);
    connect(reader, &ImportThread::Send2ImportFailed, this, &ExcelImportWdiegt::ShowImportFailure,
            Qt::QueuedConnection);
    // A finished reader removes itself through the event loop, so readers don't pile up over
    // several imports.
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->start(QThread::InheritPriority);
}

// The checks are independent and their order counts: for one row the automatic start is signalled
// before the link goes out. Closing the window does not leave the method, so a link due in the
// same step is still handed over.
void ExcelImportWdiegt::RedImportNum(int row, int total, QString link, QString folder)
{
    const ImportStep step = m_progress.Row(row, total, link);
    m_importNum->setText(step.text);
    if (step.autoDownNow)
        emit Send2ExcelAutoWanDown(true);
    if (step.startAll) {
        emit Send2ZiDongStart();
        close();
    }
    if (step.handOver)
        emit Send2VideoUrl(link, folder, RecognisePlatform(link));
}

void ExcelImportWdiegt::ShowImportFailure(QString message)
{
    m_importNum->setText(message);
}

void ExcelImportWdiegt::on_DownTemplate()
{
    // The address is on the clipboard before the signal goes out, so a directly connected receiver
    // can already read it there.
    QGuiApplication::clipboard()->setText(ImportRows::TemplateAddress(ServiceConfig::webHost()));
    emit Send2InsertVideoUrl();
}

void ExcelImportWdiegt::ExecClearWan()
{
    // Stored for the progress and also announced, on ticking and unticking alike.
    m_progress.clearFinished = m_clealWan->isChecked();
    emit Send2ExcelClearWan(m_progress.clearFinished);
}

void ExcelImportWdiegt::ExcelAutoWanDown()
{
    // After a refusal the box is unticked again and the stored choice keeps its earlier value.
    if (!RefusedBeside(m_autoDao, m_isWanStart))
        m_progress.autoDown = m_autoDao->isChecked();
}

void ExcelImportWdiegt::ExcelAutoAllDown()
{
    if (!RefusedBeside(m_isWanStart, m_autoDao))
        m_progress.startAfter = m_isWanStart->isChecked();
}

// Returns true when the click was taken back, and the caller must then not store it. With
// m_isWanStart ticked, a click on m_autoDao shows the message and clears m_autoDao; m_isWanStart
// stays ticked.
bool ExcelImportWdiegt::RefusedBeside(QCheckBox *clicked, QCheckBox *other)
{
    // Starting during and after the import exclude each other.
    if (!other->isChecked())
        return false;
    Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("导入完下载和边导边下只能选择一个"));
    // Setting the state from code emits toggled but not clicked, so the slot connected to clicked
    // does not run a second time.
    clicked->setChecked(false);
    return true;
}
