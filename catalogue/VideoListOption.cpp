/*
 * Shows a form with three minimum counts and two dates, and reports each choice as a Send2Option
 * signal carrying values and a mode. Hiding and deleting both take their values from
 * CurrentValues, which reads the form at the moment of the click. Hiding also swaps its button for
 * the undo button, and undoing swaps them back, so the visible button tells which of the two steps
 * comes next.
 */
#include "VideoListOption.h"

#include "FormBuilder.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "RowFilter.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using FormBuilder::Label;
using FormBuilder::Named;

namespace {

// Starts the shared date editor at midnight of the given day.
QDateTimeEdit *DateEdit(const char *name, const QDate &date)
{
    auto *edit = FormBuilder::DateEdit(name);
    edit->setDateTime(date.startOfDay());
    return edit;
}

}

VideoListOption::VideoListOption(QWidget *parent)
    : QWidget(parent)
{
    BuildForm();
    // Has to follow BuildForm, which fills in the close button and the panel passed here.
    m_comm.SetToolWindow(this, m_closeButton, m_panel);
}

void VideoListOption::BuildForm()
{
    setObjectName(QStringLiteral("VideoListOption"));
    setWindowTitle(QStringLiteral("VideoListOption"));
    resize(527, 455);

    const FormBuilder::ToolFrame frame = FormBuilder::ToolWindowFrame(this, QStringLiteral("视频列表删选"), 1);
    m_panel = frame.panel;
    m_closeButton = frame.closeButton;
    QVBoxLayout *const rows = frame.rows;

    QLabel *state = Label("stateLabel", QStringLiteral("过滤你的数据（声明：如有的平台没播放或者评论请不要误操作）"));
    state->setStyleSheet(QStringLiteral("color:#61BDE3;"));
    state->setWordWrap(true);
    state->setAlignment(Qt::AlignCenter);

    auto *form = new QGridLayout;
    m_plays = Named(new QLineEdit, "lineEdit");
    m_comments = Named(new QLineEdit, "lineEdit_2");
    m_likes = Named(new QLineEdit, "lineEdit_3");
    form->addWidget(Label("label_2", QStringLiteral("播放量大于:")), 0, 0);
    form->addWidget(m_plays, 0, 1, 1, 3);
    form->addWidget(Label("label_3", QStringLiteral("评论量大于:")), 1, 0);
    form->addWidget(m_comments, 1, 1, 1, 3);
    form->addWidget(Label("label_4", QStringLiteral("点赞量大于:")), 2, 0);
    form->addWidget(m_likes, 2, 1, 1, 3);

    // The default range runs from 365 days back to tomorrow: built on 10 June 2023, it covers 10
    // June 2022 to 11 June 2023. It is worked out once with the form, not each time the window is
    // shown.
    const QDate today = QDate::currentDate();
    m_start = DateEdit("dateTimeEdit_2", today.addDays(-365));
    m_end = DateEdit("dateTimeEdit_3", today.addDays(1));
    auto *dates = new QHBoxLayout;
    dates->addWidget(Label("label_6", QStringLiteral("开始时间：")));
    dates->addWidget(m_start, 1);
    dates->addWidget(Label("label_7", QStringLiteral("—")));
    dates->addWidget(Label("label_5", QStringLiteral("结束时间：")));
    dates->addWidget(m_end, 1);
    form->addLayout(dates, 3, 0, 1, 4);

    auto *buttons = new QHBoxLayout;
    auto button = [](const char *name, const QString &text) {
        auto *label = Named(new MyLabel, name);
        label->setText(text);
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
        label->setMinimumHeight(36);
        // The object name doubles as the style selector, so the border and hover colours apply to
        // that one button. A renamed button keeps its look because both come from the same
        // argument.
        label->setStyleSheet(QStringLiteral("#%1{border:1px solid #EFF5FF;}\n#%1:hover{background-color:#0E96FE;color:#fff;}")
                                 .arg(QLatin1String(name)));
        return label;
    };
    m_hideCrawle = button("hideCrawle", QStringLiteral("隐藏过滤数据"));
    m_revokeCrawle = button("revokeCrawle", QStringLiteral("撤销隐藏"));
    m_delCrawle = button("delCrawle", QStringLiteral("删除过滤数据"));
    m_revokeCrawle->hide();
    // The two share one place: only one of them shows at a time.
    buttons->addWidget(m_hideCrawle);
    buttons->addWidget(m_revokeCrawle);
    buttons->addWidget(m_delCrawle);

    rows->addWidget(state, 1);
    rows->addLayout(form, 5);
    rows->addLayout(buttons, 2);

    connect(m_closeButton, &MyLabel::clicked, this, &VideoListOption::closeVidoe);
    connect(m_hideCrawle, &MyLabel::clicked, this, &VideoListOption::hideButton);
    connect(m_revokeCrawle, &MyLabel::clicked, this, &VideoListOption::revokeButton);
    connect(m_delCrawle, &MyLabel::clicked, this, &VideoListOption::removeButton);
}

// Hands over the count fields as raw text, leaving their reading to RowFilter. Only the calendar
// days of the two editors are used, so a time of day set there has no effect.
QList<int> VideoListOption::CurrentValues() const
{
    return RowFilter::Values(m_plays->text(), m_comments->text(), m_likes->text(), m_start->date(), m_end->date());
}

void VideoListOption::closeVidoe()
{
    close();
}

void VideoListOption::hideButton()
{
    emit Send2Option(CurrentValues(), 1);
    // The undo button has been hidden, so it is given the other button's rectangle directly and
    // appears in exactly that place.
    m_revokeCrawle->setGeometry(m_hideCrawle->geometry());
    m_revokeCrawle->show();
    m_hideCrawle->hide();
}

void VideoListOption::revokeButton()
{
    m_hideCrawle->show();
    m_revokeCrawle->hide();
    // Showing rows again depends on no limits, so mode 2 carries an empty list.
    emit Send2Option(QList<int>(), 2);
}

// Asks first, since the deletion cannot be undone; a refusal sends nothing. The form is read only
// after the answer, and the hide and undo buttons stay as they are.
void VideoListOption::removeButton()
{
    if (!Prompt::Question(this, QStringLiteral("提醒"), QStringLiteral("确定是否要删除满足条件的行(删除后不可恢复)")))
        return;
    emit Send2Option(CurrentValues(), 3);
}
