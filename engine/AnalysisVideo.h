#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QJsonObject;

// Client of the service's link analysis: turns a share link into the address
// of the media file, its title, cover picture and original-content flag.
// Blocking; one object serves one thread.
class AnalysisVideo : public QObject
{
    Q_OBJECT
public:
    using Result = QMap<QString, QString>;

    explicit AnalysisVideo(QObject *parent = nullptr);

    // Keys newFileUrl, newFileTitle, newFileImg, newFileOriginal; empty when
    // the service gave no usable reply.
    Result AnalyseLink(const QString &link) const;

    QString RequestUrl(const QString &link) const;
    static Result ReadReply(const QJsonObject &reply);

private:
    const QString m_baseUrl;
};
