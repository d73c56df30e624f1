// The wait before a console window closes with the program, on Windows.
#pragma once

// Whether the program waits for a key after its last message: only when it was started alone on
// a console of its own (a double click: the window would close with the process), reads its
// answers from that console key by key and shows its screen there, and was not interrupted.
// console_processes is the count of processes attached to the console, the program included.
bool pause_before_closing(bool key_mode, bool console_output, bool interrupted, unsigned long console_processes);
