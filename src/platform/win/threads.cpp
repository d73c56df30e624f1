/*
 * Spreads numbered pieces of one job over Windows threads and waits for them all before returning.
 */
#include "platform/threads.h"

#include <windows.h>

#include <vector>

namespace {

struct Piece {
    void (*work)(void*, size_t);
    void* context;
    size_t i;
};

DWORD WINAPI run_piece(LPVOID p) {
    const Piece& piece = *static_cast<Piece*>(p);
    piece.work(piece.context, piece.i);
    return 0;
}

}  // namespace

unsigned processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

void run_pieces(size_t count, void (*work)(void* context, size_t i), void* context) {
    // Sized once and not grown afterwards, because each thread holds a pointer to its element
    // until it ends.
    std::vector<Piece> pieces(count);
    std::vector<HANDLE> threads(count, nullptr);
    for (size_t i = 1; i < count; ++i) {
        pieces[i] = Piece{work, context, i};
        threads[i] = CreateThread(nullptr, 0, run_piece, &pieces[i], 0, nullptr);
    }
    work(context, 0);
    for (size_t i = 1; i < count; ++i) {
        // CreateThread gives null on failure, which marks a piece to be done here.
        if (threads[i]) {
            WaitForSingleObject(threads[i], INFINITE);
            // Waiting does not release the handle.
            CloseHandle(threads[i]);
        } else {
            work(context, i);
        }
    }
}
