#pragma once

#include <QtGlobal>

#include <benchmark/benchmark.h>

// The library's log lines (the denoiser's CPU-feature lines, per-frame notes) would land in the
// middle of the benchmark tables; a benchmark run shows only its figures.
inline void quietLog(QtMsgType, const QMessageLogContext &, const QString &) {}

inline void silenceLog()
{
    qInstallMessageHandler(quietLog);
}

// The rest of every benchmark's main: the log silenced (or given to a handler that silences it),
// the arguments checked, the runs.
inline int runBenchmarks(int &argc, char **argv, QtMessageHandler handler = quietLog)
{
    qInstallMessageHandler(handler);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
