// The threads that derive and check PIN hashes. A derivation takes about 0.2 s and 64 MiB
// (pin_hash.h), so PIN work has a pool of its own: one thread, of low priority, that takes the
// work in turn. A first load that brings thirty PINs holds the memory of one derivation at a
// time, not of as many as there are cores, and the UI thread never waits for one. PIN work never
// goes on Qt's global pool: the raster engine splits large fills over that pool's threads and
// waits for them, so every paint would wait for the derivations queued there ahead of it.
#pragma once

#include <functional>

class QThreadPool;

namespace vantro {

// Whether someone waits for the work: a PIN typed into a dialog or an editor goes ahead of the
// derivations queued in the background, and waits at most for the one under way.
enum class PinWork { background, awaited };

// The pool of PIN work: made at first use, it lives for the run.
QThreadPool &pinPool();

// Queues work on `pool`, or on pinPool() when none is given, in its turn as `kind` says.
void startPinWork(std::function<void()> work, PinWork kind, QThreadPool *pool = nullptr);

} // namespace vantro
