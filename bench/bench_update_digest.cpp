// What one frame pays while a downloaded module is held to its manifest: the check digests at
// most QX_DOWNLOAD_STEP_BYTES of the file per frame. The file is 60 MiB, a module size that
// once cost a 436 ms frame when it was read whole. The time is one step in wall-clock time;
// steps_per_module says over how many frames the whole module is spread.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "web/download_check.h"

namespace
{
const size_t s_uModuleBytes = 60u * 1024 * 1024;

std::string MakeModule()
{
    char path[] = "/tmp/qx_bench_module_XXXXXX";
    int fd = mkstemp(path);
    std::vector<unsigned char> block(1024 * 1024);
    unsigned int seed = 7;
    for (unsigned char &b : block)
        b = (unsigned char)(rand_r(&seed) & 0xff);
    for (size_t written = 0; written < s_uModuleBytes; written += block.size())
        if (write(fd, block.data(), block.size()) != (ssize_t)block.size())
            break;
    close(fd);
    return path;
}

void BM_DigestStep(benchmark::State &state)
{
    const std::string path = MakeModule();
    const unsigned char anyDigest[QX_SHA256_SIZE] = {};
    QXDownloadCheck check;
    check.Begin(path.c_str(), s_uModuleBytes, anyDigest);
    size_t uSteps = 0;
    for (auto _ : state)
    {
        if (check.Step(QX_DOWNLOAD_STEP_BYTES, true) != QX_DOWNLOAD_PENDING)
        {
            state.PauseTiming();
            check.Begin(path.c_str(), s_uModuleBytes, anyDigest);
            state.ResumeTiming();
        }
        uSteps++;
    }
    remove(path.c_str());
    state.counters["steps_per_module"] =
        (double)((s_uModuleBytes + QX_DOWNLOAD_STEP_BYTES - 1) / QX_DOWNLOAD_STEP_BYTES);
    state.SetBytesProcessed((int64_t)uSteps * (int64_t)QX_DOWNLOAD_STEP_BYTES);
}
BENCHMARK(BM_DigestStep)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
