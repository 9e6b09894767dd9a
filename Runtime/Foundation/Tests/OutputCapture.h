#pragma once
// Captures what the process writes to standard output (descriptor 1) while it lives, for tests
// that check the log's exact bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

class OutputCapture
{
public:
    explicit OutputCapture(int fd = 1) : m_Fd(fd)
    {
        fflush(stdout);
        fflush(stderr);
        char path[] = "/tmp/qorva_capture_XXXXXX";
        m_File = mkstemp(path);
        unlink(path);
        m_Saved = dup(m_Fd);
        dup2(m_File, m_Fd);
    }
    ~OutputCapture() { Stop(); }

    // Stops capturing and returns everything written meanwhile.
    std::string Stop()
    {
        if (m_Saved >= 0)
        {
            fflush(stdout);
            fflush(stderr);
            dup2(m_Saved, m_Fd);
            close(m_Saved);
            m_Saved = -1;
            off_t size = lseek(m_File, 0, SEEK_END);
            m_Text.resize((size_t)size);
            if (size > 0)
                pread(m_File, &m_Text[0], (size_t)size, 0);
            close(m_File);
        }
        return m_Text;
    }

private:
    int m_Fd;
    int m_File = -1;
    int m_Saved = -1;
    std::string m_Text;
};
