/*
 * Runs numbered shares of work on helper threads and the calling thread, then joins the helpers
 * before passing on a failure.
 */
#include "platform/shares.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vantro {

void runShares(std::size_t shares, const std::function<void(std::size_t)> &work) {
    // One slot a share, sized beforehand, so the threads write without a lock.
    std::vector<std::exception_ptr> failures(shares);
    const auto run = [&](std::size_t share) {
        try {
            work(share);
        } catch (...) {
            // An exception leaving a std::thread would end the program.
            failures[share] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t share = 1; share < shares; ++share) {
        try {
            helpers.emplace_back(run, share);
        } catch (const std::system_error &) {
            run(share); // no thread to be had: this one does it
        }
    }
    run(0);
    for (std::thread &helper : helpers)
        helper.join();
    // First means the lowest share number, not the earliest in time.
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace vantro
