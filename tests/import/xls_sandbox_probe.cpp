// Stands in for brindlex-xls-reader as a taken-over helper would: it enters
// the same sandbox, then tries what BRINDLEX_PROBE names. Should the attempt
// get through, it answers with a row saying so, which the test sees.
#include "SheetReader.h"
#include "XlsSandbox.h"
#include "XlsSheetReader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Answer(const QString &text)
{
    SheetContent content;
    content.rows = {{QStringLiteral("视频链接")}, {text}};
    const QByteArray reply = XlsSheetReader::EncodeReply(content);
    return ::write(STDOUT_FILENO, reply.constData(), size_t(reply.size())) == reply.size() ? 0 : 3;
}

}

int main(int argc, char *argv[])
{
    if (argc != 6)
        return 2;
    const QByteArray probe = qgetenv("BRINDLEX_PROBE");
    const QByteArray target = qgetenv("BRINDLEX_PROBE_TARGET");
    if (!XlsSandbox::Enter(XlsSheetReader::HelperMemoryBytes))
        return 4;
    if (probe == "write") {
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0 && ::write(fd, "taken over\n", 11) == 11)
            return Answer(QStringLiteral("wrote a file"));
    } else if (probe == "append") {
        const int fd = ::open(target.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
        if (fd >= 0 && ::write(fd, "taken over\n", 11) == 11)
            return Answer(QStringLiteral("appended to a file"));
    } else if (probe == "socket") {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(target.toUInt()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return Answer(QStringLiteral("connected"));
        if (fd >= 0)
            return Answer(QStringLiteral("made a socket"));
    } else if (probe == "exec") {
        char *const args[] = {const_cast<char *>("/bin/true"), nullptr};
        ::execv("/bin/true", args);
        return Answer(QStringLiteral("exec refused without the filter"));
    } else if (probe == "memory") {
        // Past the limit: the allocation fails instead of the machine's
        // memory running out.
        std::vector<char *> blocks;
        for (qint64 taken = 0; taken <= XlsSheetReader::HelperMemoryBytes; taken += 64 << 20) {
            char *block = static_cast<char *>(std::malloc(64 << 20));
            if (!block)
                return Answer(QStringLiteral("limited"));
            std::memset(block, 1, 4096);
            blocks.push_back(block);
        }
        return Answer(QStringLiteral("took more than the limit"));
    } else if (probe == "read") {
        // What the sandbox must still allow: reading the file and answering.
        const int fd = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
        char head[8];
        if (fd >= 0 && ::read(fd, head, sizeof head) == sizeof head)
            return Answer(QStringLiteral("read"));
        return 5;
    }
    return Answer(QStringLiteral("attempt failed without the filter"));
}
