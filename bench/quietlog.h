#pragma once

#include <QtGlobal>

// The library's log lines (the denoiser's CPU-feature lines, per-frame notes) would land in the
// middle of the benchmark tables; a benchmark run shows only its figures.
inline void quietLog(QtMsgType, const QMessageLogContext &, const QString &) {}

inline void silenceLog()
{
    qInstallMessageHandler(quietLog);
}
