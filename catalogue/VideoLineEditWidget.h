#pragma once

#include <QLineEdit>
#include <QList>
#include <QStringList>

class QHBoxLayout;
class VideoLabelClose;

// Keyword field of the query forms: a word typed and confirmed with Enter
// becomes a chip; the chips, in order, are the search words of a query.
class VideoLineEditWidget : public QLineEdit
{
    Q_OBJECT
public:
    explicit VideoLineEditWidget(QWidget *parent = nullptr);

    // The chip texts in the order they were entered.
    QStringList TagTexts() const;

public slots:
    void addLabel(VideoLabelClose *p);
    void childClose(QWidget *chip);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *tagEdit = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QList<VideoLabelClose *> m_chips;
};
