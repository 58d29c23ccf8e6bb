// SPDX-License-Identifier: MIT
// The two engines a front end works with: made target first and released in
// the same order, TargetEngine and SourceEngine pointing at them while they live.
#pragma once

#include <memory>

#include "LoaderSaver.h"

class TEnginePair {
public:
    TEnginePair();
    ~TEnginePair();
    TEnginePair(const TEnginePair &) = delete;
    TEnginePair &operator=(const TEnginePair &) = delete;

    TVectorEngine &Target() const { return *TargetOwned; }
    TVectorEngine &Source() const { return *SourceOwned; }

    // The process ends with the command: freeing hundreds of thousands of
    // names one by one would only keep the user waiting, as the system takes
    // the memory back at once. A leak checker gets them freed.
    void LeaveToExit();

private:
    std::unique_ptr<TVectorEngine> TargetOwned;
    std::unique_ptr<TVectorEngine> SourceOwned;
};
