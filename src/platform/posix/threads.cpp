/*
 * Spreads numbered pieces of one job over POSIX threads and joins them all before returning.
 */
#include "platform/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <vector>

namespace {

struct Piece {
    void (*work)(void*, size_t);
    void* context;
    size_t i;
};

void* run_piece(void* p) {
    const Piece& piece = *static_cast<Piece*>(p);
    piece.work(piece.context, piece.i);
    return nullptr;
}

}  // namespace

unsigned processor_count() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when the count cannot be told, which becomes 1 here.
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

void run_pieces(size_t count, void (*work)(void* context, size_t i), void* context) {
    // Sized once and not grown afterwards, because each thread holds a pointer to its element
    // until it is joined.
    std::vector<Piece> pieces(count);
    std::vector<pthread_t> threads(count);
    std::vector<bool> started(count, false);
    for (size_t i = 1; i < count; ++i) {
        pieces[i] = Piece{work, context, i};
        started[i] = pthread_create(&threads[i], nullptr, run_piece, &pieces[i]) == 0;
    }
    work(context, 0);
    for (size_t i = 1; i < count; ++i) {
        if (started[i]) pthread_join(threads[i], nullptr);
        else work(context, i);
    }
}
