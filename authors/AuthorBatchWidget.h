#pragma once

#include "Comm.h"
#include "CrawlControl.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

class BatchDownload;
class BatchPagePiece;
class GetWebLogin;
class Loading;
class MyLabel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ShowAuthorVideo;
class TableProgressTitle;
class VideoListOption;

// The "作者批量下载" page: one video link of an author gives, through the
// crawl thread (and a platform web login when the service asks for one),
// a table of all the author's videos, which the user filters, exports and
// downloads in parallel.
class AuthorBatchWidget : public QWidget
{
    Q_OBJECT
public:
    // Rows below this bound get a title cell widget (title, original icon,
    // progress strip); later rows a plain title item.
    static constexpr int TitleCellRowLimit = 200;

    explicit AuthorBatchWidget(QWidget *parent = nullptr);
    ~AuthorBatchWidget() override;

    // The title of a table row, from its cell widget or its plain item.
    QString TitleOfRow(int row) const;
    BatchPagePiece *Piece() const { return piece; }

Q_SIGNALS:
    void Send2AuthDown(bool fileCode);
    void Send2StopVideoDown(bool isLock);
    void Send2CloseVideoDown(bool isLock);

public Q_SLOTS:
    void StatrCrawleAuthor();
    void InsertVideoAuthorTable(const QJsonObject &row);
    void StartCrawleAuthorThread(int is_login = 0);
    void StopCrawleVideo();
    void ResetVideoCrawle();
    void CrawleWan();
    void OpenFileDir();
    void ClearVideoAll();
    void StatrDownVideo();
    void SaveCrawleError(const QString &text);
    void AutoDownVideo();
    void StopDownVideo();
    void DownWan();
    void ClickWebUrl(int row, int column);
    void ExportExcel();
    void ShowPotion();
    void hideVideoPotion(const QList<int> &option, int ishide);
    void ShowWeblogin(const QString &text);
    void GetCookieSuccess();
    void OpenFileCatalog();

private:
    void BuildForm();
    void ConnectForm();
    void RemoveAllRows();
    TableProgressTitle *TitleWidget(int row) const;

    const Comm comm{};
    Loading *loading = nullptr;
    ShowAuthorVideo *progressDialog = nullptr;
    VideoListOption *filterDialog = nullptr;
    QPointer<GetWebLogin> webLogin;
    CrawlControl crawl;
    BatchPagePiece *piece = nullptr;

    QLineEdit *authorLink = nullptr;
    QPushButton *pushButton_3 = nullptr;
    QPushButton *exportData = nullptr;
    QPushButton *exportData_2 = nullptr;
    QLineEdit *fileCode = nullptr;
    MyLabel *openPath = nullptr;
    MyLabel *openDir = nullptr;
    QLineEdit *lineEdit_4 = nullptr;
    QCheckBox *checkBox_2 = nullptr;
    QCheckBox *checkBox_3 = nullptr;
    QCheckBox *checkBox_4 = nullptr;
    QComboBox *comboBox_3 = nullptr;
    QPushButton *pushButton_4 = nullptr;
    QPushButton *StopVideoDown = nullptr;
    QPushButton *StatrVideoDown = nullptr;
    QTableWidget *tableWidget = nullptr;
};
