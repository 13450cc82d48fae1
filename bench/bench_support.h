#pragma once

// What the benchmark programs share: the process's memory figures and timing.

#include <QElapsedTimer>

#include <cstdlib>
#include <fstream>
#include <string>

// A figure of /proc/self/status in KB ("VmRSS", "VmHWM"), -1 when missing.
inline long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Starts the peak (VmHWM) afresh from the present memory.
inline void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double Ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}
