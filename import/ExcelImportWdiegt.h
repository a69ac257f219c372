#pragma once

#include "Comm.h"
#include "ImportRows.h"

#include <QString>
#include <QWidget>

class MyLabel;
class QCheckBox;
class QLabel;

// Dialog that fills the download list from a spreadsheet file: link in the
// first column, save folder in the second, one row per second, with options
// to start downloading during or after the import and to drop finished
// entries. Created once by the main window and only hidden when closed.
class ExcelImportWdiegt : public QWidget
{
    Q_OBJECT
public:
    explicit ExcelImportWdiegt(QWidget *parent = nullptr);
    ~ExcelImportWdiegt() override;

    // Starts reading `path` as a file chosen in openFile() is read.
    void ImportFile(const QString &path);

signals:
    void Send2VideoUrl(QString fileUrl, QString fileCode, QString VideoImage);
    void Send2ZiDongStart();
    void Send2InsertVideoUrl();
    void Send2ExcelClearWan(bool);
    void Send2ExcelAutoWanDown(bool);

public slots:
    void closeVidoe();
    void openFile();
    void RedImportNum(int row, int total, QString link, QString folder);
    void ShowImportFailure(QString message);
    void on_DownTemplate();
    void ExecClearWan();
    void ExcelAutoWanDown();
    void ExcelAutoAllDown();

private:
    void BuildForm();
    MyLabel *Button(const char *name, const QString &text);
    QCheckBox *Option(const char *name, const QString &text);
    // Unchecks `clicked` with an error box when `other` is checked.
    bool RefusedBeside(QCheckBox *clicked, QCheckBox *other);

    const Comm m_comm{};
    ImportProgress m_progress;

    QWidget *m_panel = nullptr;
    MyLabel *m_closeButton = nullptr;
    QLabel *m_fileName = nullptr;
    QLabel *m_importNum = nullptr;
    QCheckBox *m_autoDao = nullptr;
    QCheckBox *m_clealWan = nullptr;
    QCheckBox *m_isWanStart = nullptr;
};
