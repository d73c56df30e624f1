// Work shared between threads, for the few loops that split into independent pieces.
#pragma once

#include <cstddef>

// The number of processors the program may use (at least 1).
unsigned processor_count();

// Runs work(context, i) for every i below count and returns when all are done: piece 0 on the
// calling thread, the others on threads of their own. A piece whose thread cannot be started is
// done on the calling thread.
void run_pieces(size_t count, void (*work)(void* context, size_t i), void* context);
