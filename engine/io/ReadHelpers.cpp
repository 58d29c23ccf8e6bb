// SPDX-License-Identifier: MIT
#include "ReadHelpers.h"

#include "io/FileCalls.h"
#include "io/InputFile.h"
#include "io/SystemCalls.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

namespace {
// Two: the machines this runs on have two cores or more, and a third reader
// of the page cache adds nothing a second does not.
constexpr int Helpers = 2;
// How often a waiting caller gets its turn: well inside the tenth of a second
// after which a window feels stuck.
constexpr auto TurnEvery = std::chrono::milliseconds(10);
} // namespace

size_t PassParts(TScatterPart *aParts, size_t aCount, size_t aFirst, size_t aBytes) {
    while (aFirst < aCount && (aBytes > 0 || aParts[aFirst].Size == 0)) {
        TScatterPart &Part = aParts[aFirst];
        const size_t Here = std::min(aBytes, Part.Size);
        Part.Data += Here;
        Part.Size -= Here;
        aBytes -= Here;
        if (Part.Size == 0)
            ++aFirst;
    }
    return aFirst;
}

TReadHelpers::~TReadHelpers() {
    {
        const std::lock_guard<std::mutex> Guard(Lock);
        Stopping = true;
    }
    Wake.notify_all();
    for (std::thread &Thread : Threads)
        Thread.join();
}

void TReadHelpers::Read(TReadJob &aJob, const TScatterPart *aParts) {
    // A copy to move along: a read may stop short anywhere.
    std::array<TScatterPart, MostParts> Left;
    std::array<char, MostSkipped> Skipped;
    const size_t Count = std::min(aJob.PartCount, MostParts);
    std::copy(aParts + aJob.FirstPart, aParts + aJob.FirstPart + Count, Left.begin());
    for (size_t I = 0; I < Count; ++I) {
        if (Left[I].Data)
            continue;
        Left[I].Data = Skipped.data();
        Left[I].Size = std::min(Left[I].Size, MostSkipped);
    }
    size_t First = PassParts(Left.data(), Count, 0, 0);
    // The file may have waited closed since its load: opened again, if need
    // be, for the time of the read.
    const TSystemHandle Handle = aJob.File->Acquire();
    if (Handle == NoSystemHandle) {
        aJob.Error = errno;
        return;
    }
    qint64 &Got = aJob.Got;
    while (Got < aJob.Bytes) {
        if (First == Count)
            break; // the parts hold less than the job claims
        const qint64 Now =
            ReadScatterAt(Handle, Left.data() + First, int(Count - First), aJob.Offset + Got);
        if (Now < 0)
            aJob.Error = errno;
        if (Now <= 0)
            break; // an error, or the file ends sooner
        Got += Now;
        First = PassParts(Left.data(), Count, First, size_t(Now));
    }
    aJob.File->Release();
}

void TReadHelpers::Start() {
    if (Started || !UseThreads)
        return;
    Started = true;
    try {
        Threads.reserve(Helpers);
        for (int I = 0; I < Helpers; ++I)
            Threads.emplace_back(&TReadHelpers::Work, this);
    } catch (...) {
        // No thread or no memory for one: those that started do the work,
        // or the caller reads itself.
    }
}

void TReadHelpers::Work() {
    std::unique_lock<std::mutex> Guard(Lock);
    for (;;) {
        Wake.wait(Guard, [this] { return Stopping || (Jobs && NextJob < Jobs->size()); });
        if (Stopping)
            return;
        TReadJob &Job = (*Jobs)[NextJob++];
        const TScatterPart *JobParts = Parts;
        ++Running;
        Guard.unlock();
        Read(Job, JobParts);
        Guard.lock();
        --Running;
        ++Ended;
        Finished.notify_all();
    }
}

void TReadHelpers::Begin(std::vector<TReadJob> &aJobs, const std::vector<TScatterPart> &aParts) {
    for (TReadJob &Job : aJobs) {
        Job.Got = 0;
        Job.Error = 0;
    }
    Start();
    const std::lock_guard<std::mutex> Guard(Lock);
    Jobs = &aJobs;
    Parts = aParts.data();
    NextJob = 0;
    Ended = 0;
    if (!Threads.empty())
        Wake.notify_all();
}

void TReadHelpers::Wait(const std::function<void()> &aGiveTurn) {
    std::unique_lock<std::mutex> Guard(Lock);
    if (!Jobs)
        return;
    std::vector<TReadJob> &Batch = *Jobs;
    if (Batch.empty()) {
        Jobs = nullptr;
        return;
    }
    if (Threads.empty()) {
        // Nobody to hand the reads to: one at a time, with a turn after each.
        Jobs = nullptr;
        Guard.unlock();
        for (TReadJob &Job : Batch) {
            Read(Job, Parts);
            if (aGiveTurn)
                aGiveTurn();
        }
        return;
    }
    auto AllEnded = [this, &Batch] { return Ended == Batch.size(); };
    try {
        // A turn at once, then one every few milliseconds: a cancel can come
        // at any step, however quick the reads.
        if (aGiveTurn) {
            const std::function<void()> Unlocked = [&] {
                Guard.unlock();
                aGiveTurn();
                Guard.lock();
            };
            Unlocked();
            WaitGivingTurns([&](auto aStep) { return Finished.wait_for(Guard, aStep, AllEnded); },
                            TurnEvery, Unlocked);
        } else {
            Finished.wait(Guard, AllEnded);
        }
    } catch (...) {
        if (Guard.owns_lock())
            Guard.unlock();
        Abandon();
        throw;
    }
    Jobs = nullptr;
}

void TReadHelpers::Abandon() {
    // The reads write into the caller's buffers: none may outlive this call.
    std::unique_lock<std::mutex> Guard(Lock);
    if (!Jobs)
        return;
    NextJob = Jobs->size();
    Finished.wait(Guard, [this] { return Running == 0; });
    Jobs = nullptr;
}
