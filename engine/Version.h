#pragma once

#include <QString>

// Both programs compare these with the version endpoint's reply.
inline const QString CurrentVersion = QStringLiteral("3.0.6");
constexpr qint32 ReleaseTime = 1620403200; // 2021-05-08 00:00 China Standard Time
