/*
 * Shows a small frameless dialog that takes a link and tags and hands them to a worker thread, so
 * the window stays usable during the request. The constructor builds the form, then wires the
 * close and submit labels. A submit reads both fields, shows a waiting notice and starts the
 * thread, whose two signals come back as notices; the success one also emits Send2Refresh. The
 * notices share one Loading widget, so a later text takes the place of the one before.
 */
#include "ShowAddAuthorLink.h"

#include "AddAuthorUserInfoThread.h"
#include "AuthorRequests.h"
#include "SearchWords.h"
#include "FormBuilder.h"
#include "Loading.h"
#include "MyLabel.h"
#include "VideoLineEditWidget.h"
#include "WindowDrag.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using FormBuilder::Label;
using FormBuilder::Named;

namespace {

struct PlatformIcon {
    const char *name;
    const char *picture;
    const char *tip;
};

// The first text becomes the icon's object name, the second its picture resource and the third its
// tip. The tips hold Chinese text, so they are read as UTF-8, while the plain ASCII paths can go
// through Latin-1.
const PlatformIcon Platforms[] = {
    {"p1", ":/images/xigua.png", "西瓜作者"}, {"p2", ":/images/haokan.png", "百家作者"},
    {"p3", ":/images/dayu.png", "大鱼作者"},  {"p4", ":/images/qie.png", "企鹅作者"},
    {"p5", ":/images/qutoutiao.png", "趣头条作者"}, {"p6", ":/images/douyin.png", "抖音作者"},
};

}

ShowAddAuthorLink::ShowAddAuthorLink(QWidget *parent)
    : QWidget(parent)
    , loading(new Loading)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    // The window itself stays transparent and the white comes from the inner panel, which leaves
    // room around the panel for its shadow.
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
    // Has to come before the lines below: closeButton, panel and addAuthor are null until the form
    // is built.
    BuildForm();
    // A frameless window has no title bar to move it by.
    new WindowDrag(this);
    comm.SetLabelIcon(closeButton, QStringLiteral(":/images/close.png"), QStringLiteral("DEDBFA"), QString());
    comm.SetWindowShadow(this, panel);
    connect(closeButton, &MyLabel::clicked, this, &ShowAddAuthorLink::closeVidoe);
    connect(addAuthor, &MyLabel::clicked, this, &ShowAddAuthorLink::addUserAuthor);
}

ShowAddAuthorLink::~ShowAddAuthorLink()
{
    // The notice widget was created without a parent, so no other object deletes it here.
    delete loading;
}

void ShowAddAuthorLink::BuildForm()
{
    setObjectName(QStringLiteral("ShowAddAuthorLink"));
    resize(560, 300);
    auto *outer = new QGridLayout(this);
    panel = Named(new QWidget, "widget");
    // The #widget selector keeps the white background to the panel; a bare property would spread
    // to the child widgets as well.
    panel->setStyleSheet(QStringLiteral("#widget{background-color:#ffffff;}"));
    outer->addWidget(panel);
    auto *rows = new QVBoxLayout(panel);

    auto *titleLine = new QHBoxLayout;
    closeButton = Named(new MyLabel, "closeButton");
    closeButton->setFixedSize(30, 30);
    titleLine->addStretch();
    titleLine->addWidget(Label("label", QStringLiteral("收录作者")));
    titleLine->addStretch();
    titleLine->addWidget(closeButton);
    rows->addLayout(titleLine);

    QLabel *hint = Label("label_3", QStringLiteral("PS:收录作者后可能需要30分钟左右的时间录入作者视频，如遇到问题，可联系右上角QQ客服"));
    hint->setWordWrap(true);
    rows->addWidget(hint);
    authorUrl = Named(new QLineEdit, "authorUrl");
    authorUrl->setPlaceholderText(QStringLiteral("请输入你要收录的作者链接或者作者视频链接"));
    rows->addWidget(authorUrl);
    authorTag = Named(new VideoLineEditWidget, "authorTag");
    authorTag->setPlaceholderText(QStringLiteral("请输入标签如：娱乐,领域 记得回车"));
    rows->addWidget(authorTag);

    auto *platformLine = new QHBoxLayout;
    platformLine->addWidget(Label("label_2", QStringLiteral("本版本支持：")));
    for (const PlatformIcon &platform : Platforms) {
        auto *icon = Named(new MyLabel, platform.name);
        comm.SetLabelIcon(icon, QString::fromLatin1(platform.picture), QStringLiteral("DEDBFA"), QString::fromUtf8(platform.tip));
        platformLine->addWidget(icon);
    }
    platformLine->addStretch();
    rows->addLayout(platformLine);

    addAuthor = Named(new MyLabel, "addAuthor");
    addAuthor->setText(QStringLiteral("获取作者"));
    addAuthor->setAlignment(Qt::AlignCenter);
    addAuthor->setCursor(Qt::PointingHandCursor);
    addAuthor->setMinimumHeight(36);
    addAuthor->setStyleSheet(QStringLiteral("#addAuthor{background-color:#4598EB;color:#fff;border-radius:3px;}"));
    rows->addWidget(addAuthor);
}

void ShowAddAuthorLink::closeVidoe()
{
    // The dialog does not set WA_DeleteOnClose, so closing hides it and the typed link and tags
    // are still there at the next show.
    close();
}

void ShowAddAuthorLink::ShowNotice(const QString &text, int milliseconds)
{
    loading->ShowMessage(text, milliseconds);
    // Puts the notice's centre on the dialog's. With the dialog centred at (400, 300) and a notice
    // of 200 x 80, whose rect centre is (99, 39), the notice moves to (301, 261).
    loading->move(frameGeometry().center() - loading->rect().center());
    loading->show();
}

void ShowAddAuthorLink::addUserAuthor()
{
    const QString link = authorUrl->text();
    // An empty link ends here, before a thread is created.
    if (link.isEmpty()) {
        ShowNotice(QStringLiteral("要抓取的链接不能为空"), 2000);
        return;
    }
    const QString tags = SearchWords::SearchValue(authorTag->TagTexts());
    ShowNotice(QStringLiteral("请求作者中"), 3000);
    auto *thread = new AddAuthorUserInfoThread(link, tags);
    followThread = thread;
    connect(thread, &AddAuthorUserInfoThread::Send2Error, this, &ShowAddAuthorLink::SaveCrawleError);
    connect(thread, &AddAuthorUserInfoThread::Send2Wan, this, &ShowAddAuthorLink::SaveCrawleWan);
    // The thread object has no parent and deletes itself once its run has ended, which also clears
    // followThread. The connections are made before start, so a quick answer is not missed.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void ShowAddAuthorLink::SaveCrawleError(const QString &mess)
{
    ShowNotice(mess, 3000);
}

void ShowAddAuthorLink::SaveCrawleWan(const QString &mess)
{
    ShowNotice(mess, 3000);
    emit Send2Refresh();
}
