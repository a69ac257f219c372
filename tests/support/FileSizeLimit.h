#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, the kernel refuses writes that would make a file larger
// than the limit, as a full disk does, on any file system and without
// privileges. A limit of 0 or less changes nothing.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long long bytes)
    {
        if (bytes <= 0 || getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
            return;
        // The refused write then fails with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        limited.rlim_cur = rlim_t(bytes);
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isActive() const { return m_active; }
    void Lift()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_previous);
        m_active = false;
    }

private:
    rlimit m_previous{};
    bool m_active = false;
};
