#pragma once

// What the benchmarks measure besides wall time: CPU time of a clock and the process's memory figures.

#include <QByteArray>
#include <QFile>
#include <ctime>

// A CPU-time clock (CLOCK_THREAD_CPUTIME_ID: the calling thread's, CLOCK_PROCESS_CPUTIME_ID: every thread's),
// in ms.
inline double cpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline double threadCpuMs() {
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

// A memory line of /proc/self/status ("VmRSS", "VmHWM"), in MB; 0 when it cannot be read.
inline double processMemoryMb(QByteArrayView field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = field.toByteArray() + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
