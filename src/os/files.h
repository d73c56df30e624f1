// Files of the converter, named in UTF-8, always in binary mode (the text rules are the text
// streams' own), with 64-bit offsets and sizes. A file is a descriptor of the system's C runtime,
// or kNoFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kNoFile = -1;

// Opens an existing file for reading and update. A file whose permissions or attributes make it
// read-only counts as not openable, for every user, an administrator included; so does anything
// that is not a regular (disk) file: a folder, a named pipe, a device.
int file_open_update(const std::string& name);
// Creates a file for reading and update, or empties it when it exists.
int file_create(const std::string& name);
// Opens an existing file read-only; a folder, a named pipe or a device is not a file here.
int file_open_read(const std::string& name);

// Reads up to n bytes from the current position: the count, 0 at the end, -1 on an error.
long file_read(int fd, void* dst, size_t n);
// Reads up to n bytes at offset, whatever the current position: as file_read.
long file_read_at(int fd, void* dst, size_t n, int64_t offset);
// Writes up to n bytes: the count written, or -1 on an error.
long file_write(int fd, const void* src, size_t n);
// Makes offset the current position; false when it cannot be set.
bool file_seek(int fd, int64_t offset);
// The size of the file in bytes, or -1 when it cannot be had.
int64_t file_size(int fd);
// Closes the file; false when the system reports an error (data that may not have been written).
bool file_close(int fd);

// Puts the file from in the place of the file to, replacing it whole: a reader of to finds the old
// file or the new one, never a part. False when it cannot be done (from is then left as it is).
bool file_replace(const std::string& from, const std::string& to);

// Whether two names lead to one and the same file (the same file of the file system, whatever the
// names' spelling, case or links); false when either cannot be looked at.
bool file_same(const std::string& a, const std::string& b);

// Creates the temporary file of an output (NAME.part) for writing, new: a stale one that an earlier
// run left is removed first when it is a plain file; a link, a folder, a named pipe or a device at
// that name is never opened, followed or removed. kNoFile when the file cannot be made; in_the_way
// then tells whether something other than a plain file stands at that name.
int file_create_temporary(const std::string& name, bool& in_the_way);

// Whether anything at all stands at a name: a file, a folder, a link, a named pipe, a device.
bool file_name_taken(const std::string& name);

// Removes a file; false when it cannot be removed.
bool file_remove(const std::string& name);

// The names (without the folder) of what stands in folder ("" for the current one) whose names end
// in ending, in any case of its ASCII letters, in no particular order; none when the folder cannot
// be read. Whether each is a file is for its opening to tell.
std::vector<std::string> folder_names_ending(const std::string& folder, const std::string& ending);

// The program's arguments after its name, in UTF-8 whatever the system's code page.
std::vector<std::string> process_arguments(int argc, char** argv);

// Whether an argument asks for the help as the system's own programs take it: "/?" on Windows
// (where it can name no file); on POSIX systems, where "/?" is a file's name, none.
bool argument_asks_for_help(const std::string& argument);

// Prepares the process for a run: the arithmetic the converter's results rest on (long double
// at 64-bit precision) set explicitly rather than left to the runtime's start-up.
void process_start();
// Ends the process with status; nothing is flushed here.
[[noreturn]] void process_exit(int status);
