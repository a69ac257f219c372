/*
 * Declares a page that joins two tables, followed authors and videos, with the worker objects
 * behind them. Rows come in one at a time as JSON objects through slots, and paging, crawl and
 * download actions are slots too, so buttons and worker threads can reach the page through Qt
 * connections. An author load keeps the old rows until its own arrive, which is why a failed load
 * can leave the list as it was. The crawl's state sits in one CrawlControl, and CrawlRunning lets
 * other code ask about it.
 */
#pragma once

#include "Comm.h"
#include "CrawlControl.h"
#include "FollowRowFiles.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

// These types appear here as pointers or as QPointer arguments, so a forward declaration will do;
// a source file that calls or deletes one needs its full header.
class AddUserAuthorTableThread;
class BatchDownload;
class BatchPagePiece;
class DeleteAuthorUserinfoThread;
class Loading;
class MyLabel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class ShowAddAuthorLink;
class ShowVideoNum;
class VideoLineEditWidget;

// The "收录作者" page: the member's followed authors page by page (unfollow,
// follow dialog) and a query of their collected videos, downloaded in
// parallel with name prefixes and per-author or per-platform folders.
class RightFollowAuthor : public QWidget
{
    Q_OBJECT
public:
    explicit RightFollowAuthor(QWidget *parent = nullptr);
    ~RightFollowAuthor() override;

    BatchPagePiece *Piece() const { return piece; }
    ShowVideoNum *CrawlDialog() const { return progressDialog; }
    bool CrawlRunning() const { return crawl.Running(); }

Q_SIGNALS:
    void Send2StopVideoDown(bool isLock);
    void Send2CloseVideoDown(bool isLock);
    void Send2AuthDown(bool fileCode);

public Q_SLOTS:
    // Takes one row per call. When an auto-connected signal comes from another thread, Qt copies
    // the object and queues the call, so the slot runs in the page's thread, where widgets may be
    // touched.
    void AddAuthorTableVideo(const QJsonObject &rowItem);
    void AddTableUserVideo(const QJsonObject &rowItem);
    void send_page_pregPage();
    void send_page_nextPage();
    void send_page_lastPage();
    void send_page_firstPage();
    void ClickWebUrl(int row, int cellRow);
    void ClickDelete(int row, int cellRow);
    void OpenFileDir();
    void OpenFileCatalog();
    void on_ClearChoice();
    void ClearVideoAll();
    void StopDownVideo();
    void StatrDownVideo();
    void DownWan();
    void CrawleWan();
    void AutoDownVideo();
    void send_crawle();
    void StatrCrawleVideo();
    void StopCrawleVideo();
    void ResetVideoCrawle();
    void ShowAddAuthor();
    void RefreshAuthorUser();
    void RefreshAuthorUser2();
    void SaveCrawleError(const QString &text);
    void SaveCrawleMess(const QString &text);

protected:
    // The followed authors are listed the first time the page is shown.
    void showEvent(QShowEvent *event) override;

private:
    void BuildForm();
    QWidget *BuildAuthorTab();
    QWidget *BuildVideoTab();
    void ConnectForm();
    void FillChoices();
    void FillOrderChoice();
    void LoadPlatformList();
    void LoadAuthorPage(int page);
    // The list stays as it was; the reason shows in red beside the refresh icon.
    void ShowAuthorListFailure(const QString &text);
    // Replaces the author rows and choices by those of the load now arriving.
    void ReplaceAuthorRows();
    void Notice(const QString &text, int milliseconds);
    FollowRowFiles::Choices FileChoices() const;

    const Comm comm{};
    Loading *loading = nullptr;
    // A QPointer turns null when its thread object is deleted, so test it before use; a raw
    // pointer would be left dangling.
    QPointer<AddUserAuthorTableThread> authorThread;
    QPointer<DeleteAuthorUserinfoThread> deleteThread;
    ShowVideoNum *progressDialog = nullptr;
    // Held by value, so it is destroyed after the destructor body but before the QWidget base
    // deletes the child widgets.
    CrawlControl crawl;
    ShowAddAuthorLink *followDialog = nullptr;
    BatchPagePiece *piece = nullptr;

    // The widget pointers start null and may not be used until the form is built. Once a widget
    // has a parent, that parent deletes it.
    QTabWidget *tabWidget = nullptr;
    QPushButton *pushButton = nullptr;
    MyLabel *Renovate = nullptr;
    QTableWidget *AuthorListTableWidget = nullptr;
    QLabel *authorListState = nullptr;
    bool authorListShown = false;
    // The current load has not replaced the rows yet.
    bool authorRowsPending = false;
    MyLabel *firstPage = nullptr;
    MyLabel *pregPage = nullptr;
    QLineEdit *currentPage = nullptr;
    QLabel *zountCount = nullptr;
    MyLabel *nextPage = nullptr;
    MyLabel *lastPage = nullptr;

    QLineEdit *lineEdit_2 = nullptr;
    QLineEdit *lineEdit_3 = nullptr;
    QLineEdit *lineEdit_5 = nullptr;
    QDateEdit *strTime = nullptr;
    QDateEdit *endTime = nullptr;
    QComboBox *comboBox = nullptr;
    VideoLineEditWidget *lineEdit_4 = nullptr;
    QComboBox *comboBox_5 = nullptr;
    QComboBox *comboBox_4 = nullptr;
    QComboBox *comboBox_2 = nullptr;
    QPushButton *pushButton_7 = nullptr;
    QPushButton *pushButton_8 = nullptr;
    QLineEdit *fileCode = nullptr;
    MyLabel *openPath = nullptr;
    MyLabel *openDir = nullptr;
    QCheckBox *checkBox_2 = nullptr;
    QCheckBox *checkBox_3 = nullptr;
    QCheckBox *checkBox_4 = nullptr;
    QComboBox *comboBox_3 = nullptr;
    QPushButton *pushButton_3 = nullptr;
    QPushButton *StopVideoDown = nullptr;
    QPushButton *StatrVideoDown = nullptr;
    QCheckBox *fileCreateAuthor = nullptr;
    QCheckBox *fileCreateTag = nullptr;
    QCheckBox *fileAddTime = nullptr;
    QCheckBox *fileAddLike = nullptr;
    QCheckBox *fileAddbofang = nullptr;
    QCheckBox *fileAddComm = nullptr;
    QTableWidget *VideoListTableWidget = nullptr;
};
