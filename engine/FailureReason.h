#pragma once

#include <QString>

// Why a download did not end with its file: the one list of reasons the
// download list and the batch rows show, each with its own short text, so a
// failed row says what went wrong and what the user can do about it. Owned
// by the code that downloads; widgets only show Text().
enum class FailureReason {
    None,
    Interrupted,    // ended without a cause we could name: "下载失败，文件未删除"
    DiskFull,       // the disk refused the data for want of space
    NoPermission,   // the folder or file may not be written
    WriteFailed,    // another refused write (file too large for the file system …)
    CannotCreate,   // no file could be created in the folder
    HttpStatus,     // the server answered with an error status
    Network,        // refused, dropped or reset connection, unknown host
    Stalled,        // no byte for the stall limit
    NotMedia,       // the body was an error page (HTML, JSON), not a video
    SizeLimit,      // larger than the batch's size limit
    AnalysisFailed, // the link gave no media address
    Original,       // skipped by the original-content filter
    AlreadyExists,  // skipped by the repeat filter
};

namespace Failure {

// The row's or entry's text; `status` fills in the HTTP status.
QString Text(FailureReason reason, int status = 0);
// The reason a text of Text() stands for (Interrupted for any other text):
// rows receive their reason as text through the batch's row signal.
FailureReason FromText(const QString &text);
// Skipped by a rule the user chose, not failed: not counted as a failure and
// not offered for a retry.
bool IsSkip(FailureReason reason);
// The reason of a refused write or open, from the system's error number.
FailureReason FromErrno(int error);

}
