// How many heaps the C library's allocator keeps for the program's threads.
#pragma once

namespace vantro {

// Lets the allocator keep no more heaps than the processors this process may run on (at least
// two), before any thread other than this one starts. By default it keeps up to eight a processor:
// memory that a thread of its own freed (the look-up tables a thread builds while the loading page
// shows, say) then stays in that thread's heap, where the rest of the program cannot use it again.
// Returns false where the allocator has no such setting.
bool limitMemoryArenas();

} // namespace vantro
