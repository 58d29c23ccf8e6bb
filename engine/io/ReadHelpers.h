// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "io/ScatterPart.h"

class TInputFile;

// One read of a stretch of a file, scattered over several buffers.
struct TReadJob {
    const TInputFile *File; // acquired only while the job reads
    qint64 Offset;
    size_t FirstPart; // in the parts given to Run
    size_t PartCount;
    qint64 Bytes;   // all its parts together
    qint64 Got = 0; // fewer than Bytes where the file ends sooner
    int Error = 0;  // why a read failed
    bool Complete() const { return Got == Bytes; }
};

// Moves past aBytes of the aCount parts from aFirst on, after a call that took
// or gave that many; returns the first part with bytes left (aCount if none).
size_t PassParts(TScatterPart *aParts, size_t aCount, size_t aFirst, size_t aBytes);

// Reads that run on threads of their own while the caller waits in short
// steps. A save reads records from all over its inputs: two readers keep
// both cores busy where one waits on each call, and a window's event loop
// keeps turning while a read waits for the disk. Without threads to spare,
// the caller reads itself.
class TReadHelpers {
public:
    // The most parts one job may have (the system's limit for one call).
    static constexpr size_t MostParts = 1024;
    // A part without a place is read past: at most this many bytes, into a
    // scratch of the thread that reads it.
    static constexpr size_t MostSkipped = size_t(32) << 10;

    // aThreads false: the caller reads itself, as when no thread can start.
    explicit TReadHelpers(bool aThreads = true) : UseThreads(aThreads) {}
    ~TReadHelpers();
    TReadHelpers(const TReadHelpers &) = delete;
    TReadHelpers &operator=(const TReadHelpers &) = delete;

    // Runs every job, each setting its Got and Error; calls aGiveTurn once at the start and
    // every few milliseconds until all are done. If aGiveTurn throws, no job starts
    // any more, the ones running are waited for, and the exception goes on.
    void Run(std::vector<TReadJob> &aJobs, const std::vector<TScatterPart> &aParts,
             const std::function<void()> &aGiveTurn) {
        Begin(aJobs, aParts);
        Wait(aGiveTurn);
    }
    // Run in two halves, so that the caller can work while the jobs run:
    // the jobs and their buffers are not touched until Wait or Abandon.
    void Begin(std::vector<TReadJob> &aJobs, const std::vector<TScatterPart> &aParts);
    void Wait(const std::function<void()> &aGiveTurn);
    // No job starts any more; returns once those running have ended.
    void Abandon();

private:
    static void Read(TReadJob &aJob, const TScatterPart *aParts);
    void Start();
    void Work();

    std::vector<std::thread> Threads;
    bool UseThreads;
    bool Started = false;
    std::mutex Lock;
    std::condition_variable Wake;     // a batch came, or the end
    std::condition_variable Finished; // a job ended
    std::vector<TReadJob> *Jobs = nullptr;
    const TScatterPart *Parts = nullptr;
    size_t NextJob = 0;
    size_t Running = 0;
    size_t Ended = 0;
    bool Stopping = false;
};
