// Work cut into shares that run side by side.
#pragma once

#include <cstddef>
#include <functional>

namespace vantro {

// Runs work(share) for every share in [0, shares), side by side on threads of their own (this
// thread takes the first), and returns when all are done; the first failure is thrown on.
void runShares(std::size_t shares, const std::function<void(std::size_t)> &work);

} // namespace vantro
