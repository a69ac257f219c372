#pragma once

#include "Comm.h"

#include <QPointer>
#include <QWidget>

class AddAuthorUserInfoThread;
class Loading;
class MyLabel;
class QLineEdit;
class VideoLineEditWidget;

// The follow dialog of the followed-authors page: an author (or video) link
// and tag chips go to the service; its answer is shown for a moment and a
// successful follow asks the page to reload its first author page.
class ShowAddAuthorLink : public QWidget
{
    Q_OBJECT
public:
    explicit ShowAddAuthorLink(QWidget *parent = nullptr);
    ~ShowAddAuthorLink() override;

Q_SIGNALS:
    void Send2Refresh();

public Q_SLOTS:
    void closeVidoe();
    void addUserAuthor();
    void SaveCrawleError(const QString &mess);
    void SaveCrawleWan(const QString &mess);

private:
    void BuildForm();
    void ShowNotice(const QString &text, int milliseconds);

    QPointer<AddAuthorUserInfoThread> followThread;
    const Comm comm{};
    Loading *loading = nullptr;
    QWidget *panel = nullptr;
    MyLabel *closeButton = nullptr;
    QLineEdit *authorUrl = nullptr;
    VideoLineEditWidget *authorTag = nullptr;
    MyLabel *addAuthor = nullptr;
};
