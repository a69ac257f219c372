// libFuzzer entry of one target; BRINDLEX_FUZZ_TARGET names it (see
// FuzzEntries::Targets). A property that fails aborts, so libFuzzer keeps
// the input as a crash.
#include "FuzzEntries.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const FuzzEntries::Target *Chosen()
{
    static const FuzzEntries::Target *const chosen = [] {
        for (const FuzzEntries::Target &target : FuzzEntries::Targets()) {
            if (std::strcmp(target.name, BRINDLEX_FUZZ_TARGET) == 0)
                return &target;
        }
        return static_cast<const FuzzEntries::Target *>(nullptr);
    }();
    return chosen;
}

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The service's database driver is a Qt plugin, found through the application.
    static QCoreApplication app(*argc, *argv);
    if (!Chosen()) {
        std::fprintf(stderr, "no fuzz target named %s\n", BRINDLEX_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QString failure = Chosen()->run(QByteArray(input.constData(), input.size()));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "property failed: %s\n", qPrintable(failure));
        std::abort();
    }
    return 0;
}
