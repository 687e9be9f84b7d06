#pragma once
// Turns logs on for one test and collects what they print.
#include <gtest/gtest.h>

#include <string>

#include "varn/base/Errors.h"

class LogCapture
{
public:
    LogCapture() : m_logs(Varn::enable_logs)
    {
        Varn::enable_logs = true;
        testing::internal::CaptureStdout();
    }
    ~LogCapture()
    {
        if (!m_taken)
            testing::internal::GetCapturedStdout();
        Varn::enable_logs = m_logs;
    }
    std::string Take()
    {
        m_taken = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool m_logs;
    bool m_taken = false;
};
