#pragma once

#include <QString>
#include <QStringList>

// The links of a pasted text, one per line. A text without a line break is
// one link as it stands; otherwise empty lines are skipped and the others are
// kept untrimmed, in order.
QStringList SplitLinks(const QString &text);
