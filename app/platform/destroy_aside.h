// Destroying a structure of many small pieces (a year's report answer holds a million of them)
// takes the thread that does it a few hundred milliseconds. destroyAside hands it to a thread kept
// for that, so that the UI thread goes on at once; what was handed over is destroyed in turn, and
// all of it before the program ends. The structure must be its owner's alone: nothing may point
// into it any more.
#pragma once

#include <functional>
#include <memory>

namespace vantro {

// Runs `destroy` on the thread kept for destroying.
void runAside(std::function<void()> destroy);

template <class T> void destroyAside(std::unique_ptr<T> value) {
    if (value)
        runAside([held = std::shared_ptr<T>(std::move(value))]() mutable { held.reset(); });
}

} // namespace vantro
