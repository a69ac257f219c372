/*
 * Collects links and a target folder in a frameless dialog and hands the links on one by one
 * through Send2VideoUrl. The constructor builds the form first, since the shadow, the pictures and
 * the preset texts need its widgets. Accepting checks the input, stores the folder for the next
 * dialog, emits the signals and closes. PlatformRow ties the form and its pictures together by
 * object name. The window paints its own fading border, and WindowDrag moves it in place of a
 * title bar.
 */
#include "AddVideoUrl.h"

#include "FormBuilder.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "RecognisePlatform.h"
#include "ServiceConfig.h"
#include "SplitLinks.h"
#include "WindowDrag.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>
#include <QVBoxLayout>

using FormBuilder::Label;
using FormBuilder::Named;

namespace {

// Read in the constructor and written in insertButton; with another spelling, folders saved so far
// would no longer be found.
const QString LastFolderKey = QStringLiteral("/addFile/LastFielDir");

// The label is the object name under which BuildForm creates a QLabel and SetPictures finds it
// again.
struct PlatformPicture {
    const char *label;
    const char *picture;
    const char *toolTip;
};

// The pictures appear from left to right in table order; the numbers in the names play no part, so
// p12 stands before p10.
const PlatformPicture PlatformRow[] = {
    {"p1", ":/images/xigua.png", "西瓜作者"},
    {"p2", ":/images/haokan.png", "百家作者"},
    {"p3", ":/images/dayu.png", "大鱼作者"},
    {"p4", ":/images/qie.png", "企鹅作者"},
    {"p5", ":/images/qutoutiao.png", "趣头条作者"},
    {"p6", ":/images/douyin.png", "抖音作者"},
    {"p7", ":/images/kuaishou.png", "快手作者"},
    {"p9", ":/images/quanmin.png", "全民小视频作者"},
    {"p11", ":/images/kandian.png", "QQ看点作者"},
    {"p12", ":/images/bibi.jpg", "B站bibi作者"},
    {"p10", ":/images/huoshan.png", "抖音火山版作者"},
    {"p8", ":/images/weishi.png", "微视作者"},
};

// A named row holding one widget, optionally pushed left by a spacer.
QWidget *Row(const char *name, QWidget *content, bool spacer = false)
{
    // Adding the content to this layout makes the row its parent, even if it was created with
    // another one, as m_openDir is. The row itself has no owner until the caller adds it to a
    // layout.
    auto *row = Named(new QWidget, name);
    auto *line = new QHBoxLayout(row);
    line->addWidget(content);
    if (spacer)
        line->addStretch();
    return row;
}

}

AddVideoUrl::AddVideoUrl(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                   | Qt::CustomizeWindowHint);
    hide();
    BuildForm();
    // Owned by this window as its parent, so no pointer is kept.
    new WindowDrag(this);
    m_comm.SetWindowShadow(this, m_panel);
    SetPictures();
    m_lastFolder = m_comm.GetConfigValue(ServiceConfig::SettingsFile, LastFolderKey);
    // Without a stored folder the field stays empty and shows its placeholder.
    if (!m_lastFolder.isEmpty())
        m_fileCode->setText(m_lastFolder);
    m_videoFileUrl->setPlainText(QGuiApplication::clipboard()->text());
}

// Builds header, body and footer separately and hangs them into the panel at the end, with stretch
// factors 2, 8 and 2. By the time it returns every named label is in the window's widget tree,
// which the lookup in SetPictures depends on.
void AddVideoUrl::BuildForm()
{
    setObjectName(QStringLiteral("AddVideoUrl"));
    resize(600, 300);
    setWindowTitle(QStringLiteral("AddVideoUrl"));

    auto *outer = Named(new QGridLayout(this), "gridLayout");
    m_panel = Named(new QWidget, "widget");
    // The selector keeps the white background to the panel; a bare declaration would be inherited
    // by its child widgets too.
    m_panel->setStyleSheet(QStringLiteral("#widget{background-color: rgb(255, 255, 255);}"));
    outer->addWidget(m_panel);
    auto *sections = Named(new QVBoxLayout(m_panel), "verticalLayout");

    auto *header = Named(new QWidget, "widget_2");
    auto *headerLine = Named(new QHBoxLayout(header), "horizontalLayout");
    m_close = Named(new MyLabel(header), "close");
    m_close->setFixedSize(30, 30);
    headerLine->addStretch();
    headerLine->addWidget(Label("title", QStringLiteral("新建视频")));
    headerLine->addStretch();
    headerLine->addWidget(m_close);

    auto *body = Named(new QWidget, "widget_3");
    auto *bodyRows = Named(new QVBoxLayout(body), "verticalLayout_2");
    m_videoFileUrl = Named(new QTextEdit, "videoFileUrl");
    m_videoFileUrl->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    m_videoFileUrl->setPlaceholderText(QStringLiteral("一行一条链接，支持手动复制添加"));
    // Formatted clipboard content is pasted as plain text, so what is shown is what insertButton
    // reads.
    m_videoFileUrl->setAcceptRichText(false);
    m_fileCode = Named(new QLineEdit, "fileCode");
    m_fileCode->setStyleSheet(QStringLiteral("height:30px;"));
    m_fileCode->setPlaceholderText(QStringLiteral("请选择要下载到那个目录"));
    m_openDir = Named(new MyLabel(body), "openDir");
    auto *folderRow = Named(new QWidget, "widget_8");
    auto *folderLine = new QHBoxLayout(folderRow);
    folderLine->addWidget(Row("widget_9", m_fileCode), 9);
    folderLine->addWidget(Row("widget_10", m_openDir), 1);
    bodyRows->addWidget(Row("widget_5", Label("label", QStringLiteral("下载地址：")), true), 2);
    bodyRows->addWidget(Row("widget_6", m_videoFileUrl), 4);
    bodyRows->addWidget(Row("widget_7", Label("label_2", QStringLiteral("保存路径：")), true), 2);
    bodyRows->addWidget(folderRow, 4);

    auto *footer = Named(new QWidget, "widget_4");
    auto *footerLine = new QHBoxLayout(footer);
    auto *platforms = Named(new QWidget, "widget_11");
    auto *platformLine = new QHBoxLayout(platforms);
    auto *platformRow = new QHBoxLayout;
    for (const PlatformPicture &platform : PlatformRow)
        platformRow->addWidget(Named(new QLabel, platform.label));
    platformLine->addWidget(Label("label_3", QStringLiteral("支持平台：")), 1);
    platformLine->addLayout(platformRow, 10);
    auto *accept = Named(new QWidget, "widget_12");
    auto *acceptLine = new QHBoxLayout(accept);
    acceptLine->setContentsMargins(10, 10, 10, 10);
    m_addUrl = Named(new MyLabel(accept), "addUrl");
    m_addUrl->setText(QStringLiteral("开始下载"));
    m_addUrl->setAlignment(Qt::AlignCenter);
    m_addUrl->setCursor(Qt::PointingHandCursor);
    m_addUrl->setStyleSheet(QStringLiteral(
        "\n#addUrl{border:1px solid #EFF5FF;}\n#addUrl:hover{background-color: #0E96FE;color:#fff}\n"));
    acceptLine->addWidget(m_addUrl);
    footerLine->addWidget(platforms, 8);
    footerLine->addWidget(accept, 2);

    sections->addWidget(header, 2);
    sections->addWidget(body, 8);
    sections->addWidget(footer, 2);

    connect(m_close, &MyLabel::clicked, this, &AddVideoUrl::closeVidoe);
    connect(m_openDir, &MyLabel::clicked, this, &AddVideoUrl::openFile);
    connect(m_addUrl, &MyLabel::clicked, this, &AddVideoUrl::insertButton);
}

// Must run after BuildForm: findChild searches the whole tree by name and would give null for a
// label not yet there.
void AddVideoUrl::SetPictures()
{
    const QString hover = QStringLiteral("DEDBFA");
    m_comm.SetLabelIcon(m_openDir, QStringLiteral(":/images/wenjianjia.png"), hover, QString());
    m_comm.SetLabelIcon(m_close, QStringLiteral(":/images/close.png"), hover, QString());
    for (const PlatformPicture &platform : PlatformRow) {
        auto *label = findChild<QLabel *>(QLatin1String(platform.label));
        // The tool tips hold Chinese text in UTF-8; read as Latin-1, each byte would become a
        // character of its own. Picture paths are plain ASCII.
        m_comm.SetLabelIcon(label, QLatin1String(platform.picture), hover, QString::fromUtf8(platform.toolTip));
    }
}

void AddVideoUrl::closeVidoe()
{
    close();
}

void AddVideoUrl::openFile()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("请选择需要下载到那个目录"),
                                                             QStringLiteral("/"), QFileDialog::ShowDirsOnly);
    // Cancelling the picker returns an empty path and ends here too; the field keeps its earlier
    // text.
    if (folder.isEmpty() || !QFileInfo::exists(folder)) {
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("选择的目录不存在"));
        return;
    }
    m_fileCode->setText(folder);
}

// Each failed check shows a prompt and returns with the dialog still open, so the input can be
// corrected. Nothing is stored or emitted until all three checks have passed.
void AddVideoUrl::insertButton()
{
    const QString text = m_videoFileUrl->toPlainText();
    if (text.isEmpty()) {
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("视频地址不能为空"));
        return;
    }
    const QString folder = m_fileCode->text();
    if (folder.isEmpty()) {
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("文件保存地址不能为空"));
        return;
    }
    if (!QFileInfo::exists(folder)) {
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("选择的目录不存在"));
        return;
    }
    m_comm.SetConfigValue(ServiceConfig::SettingsFile, LastFolderKey, folder);
    const QString picture = RecognisePlatform(text);
    // LeftWidget's InsertVideoItem runs directly within each emit. The loop never returns to the
    // event loop in between, which lets LeftWidget::BeginBurst treat the links as one paste.
    for (const QString &link : SplitLinks(text))
        emit Send2VideoUrl(link, folder, picture);
    // Comes last because LeftWidget sets WA_DeleteOnClose: closing also schedules this object's
    // deletion.
    close();
}




void AddVideoUrl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window manager leaves this window alone, so it gives it no keyboard
    // either: take it, so typing and Ctrl+V land in the link box rather than
    // in the window below.
    raise();
    activateWindow();
    m_videoFileUrl->setFocus();
}

void AddVideoUrl::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    static const int Alphas[10] = {150, 120, 80, 50, 40, 30, 20, 10, 5, 5};
    QPainter painter(this);
    painter.fillRect(rect().adjusted(10, 10, -10, -10), Qt::white);
    // Draws ten nested outlines from the inside out, each one pixel further out and none more
    // opaque than the one before. In a window 600 wide, i = 0 starts at 9 with width 580 and alpha
    // 150, and i = 9 starts at 0 with width 598 and alpha 5.
    for (int i = 0; i < 10; ++i) {
        QPainterPath path;
        const QRectF frame(9 - i, 9 - i, width() - (20 - 2 * i), height() - (20 - 2 * i));
        if (i == 5)
            path.addRect(frame);
        else
            path.addRoundedRect(frame, 2, 2);
        painter.setPen(QColor(92, 93, 95, Alphas[i]));
        painter.drawPath(path);
    }
}
