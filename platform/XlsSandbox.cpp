#include "XlsSandbox.h"

#include <fcntl.h>
#include <iconv.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRINDLEX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BRINDLEX_SANITIZED 1
#endif
#endif

namespace {

// Every character set libfreexl 1.0.6 names (its CODEPAGE table and the
// UTF-16LE of BIFF8 strings), always converted to UTF-8. Opened once and
// never closed: glibc loads a converter's module on the first iconv_open and
// may unload it after the last iconv_close, and inside the filter a fresh
// load would have to open and map a file it need not.
const char *const FreexlCharsets[] = {
    "ASCII",  "UTF-16LE", "CP437",  "CP720",  "CP737",  "CP775",  "CP850",  "CP852",  "CP855",
    "CP857",  "CP858",    "CP860",  "CP861",  "CP862",  "CP863",  "CP864",  "CP865",  "CP866",
    "CP869",  "CP874",    "CP932",  "CP936",  "CP949",  "CP950",  "CP1250", "CP1251", "CP1252",
    "CP1253", "CP1254",   "CP1255", "CP1256", "CP1257", "CP1258", "CP1361", "MacRoman",
};

void LoadConverters()
{
    static std::vector<iconv_t> kept;
    if (!kept.empty())
        return;
    for (const char *charset : FreexlCharsets) {
        const iconv_t converter = iconv_open("UTF-8", charset);
        if (converter != iconv_t(-1))
            kept.push_back(converter);
    }
}

// The address space in use now, from /proc (read before the filter).
qint64 AddressSpaceNow()
{
    std::FILE *statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return -1;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? qint64(pages) * sysconf(_SC_PAGESIZE) : -1;
}

bool Allow(scmp_filter_ctx filter, int call)
{
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
}

bool InstallFilter()
{
    // Anything not named here ends the whole process at once.
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    bool ok = true;
    // Reading the workbook and writing the reply.
    for (const int call : {SCMP_SYS(read), SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(close)})
        ok = ok && Allow(filter, call);
    // The reply goes to standard output; standard error is the null device
    // (glibc's and Qt's last words before an abort).
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, 1)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, 2)) == 0;
    // Memory: malloc and free (brk, mmap and munmap for large blocks,
    // mprotect as an arena grows); realloc moves large blocks with mremap
    // (a 4 MiB workbook stream growing in freexl's reader needs it).
    for (const int call : {SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mprotect), SCMP_SYS(brk), SCMP_SYS(mremap)})
        ok = ok && Allow(filter, call);
    // Locks inside glibc and Qt; leaving.
    for (const int call : {SCMP_SYS(futex), SCMP_SYS(exit), SCMP_SYS(exit_group)})
        ok = ok && Allow(filter, call);
    // glibc 2.36 implements fstat() (fopen's buffer sizing, QFile) as
    // fstatat(fd, "", AT_EMPTY_PATH): allowed on an open file only, not on
    // a path.
    ok = ok
        && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
                            SCMP_A3(SCMP_CMP_EQ, AT_EMPTY_PATH))
            == 0;
    // Opening for reading only. The filter sees the flags, not the path:
    // any readable file can be opened, none can be created, truncated or
    // written.
    const scmp_datum_t writeFlags = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE;
    ok = ok
        && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                            SCMP_A2(SCMP_CMP_MASKED_EQ, writeFlags, O_RDONLY))
            == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

}

namespace XlsSandbox {

bool Available()
{
#ifdef BRINDLEX_SANITIZED
    return false;
#else
    return true;
#endif
}

bool Enter(qint64 memoryBytes)
{
    LoadConverters();
    // Date-time cells pass through QDateTime in local time (mktime and
    // localtime), and without TZ glibc looks at /etc/localtime again on
    // every call: a stat by path, which the filter refuses. A zone given as
    // a rule needs no file; the text of a date-time keeps its wall-clock
    // fields either way.
    setenv("TZ", "UTC0", 1);
    tzset();
    if (!Available())
        return true;
    const qint64 now = AddressSpaceNow();
    if (now < 0)
        return false;
    const rlimit memory{rlim_t(now + memoryBytes), rlim_t(now + memoryBytes)};
    if (setrlimit(RLIMIT_AS, &memory) != 0)
        return false;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    return InstallFilter();
}

}
