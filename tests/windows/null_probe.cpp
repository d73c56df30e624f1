// Says on the error stream whether the console device takes standard output for the null device:
// "null" or "not null". make test-windows runs it with standard output on NUL, a file and a pipe
// under Wine's cmd.
#include <cstring>

#include "os/console_device.h"

int main() {
    ConsoleStreams s = device_start(false);
    const char* said = s.out_is_null ? "null\n" : "not null\n";
    device_write(2, said, std::strlen(said));
    device_restore();
    return 0;
}
