// Working memory and auxiliary files that end the program on failure.
#pragma once

#include <cstdint>
#include <cstdio>

// count * size zero-filled bytes, released with free_named; on failure
// "Merrory Allocation Error On <name>" ends the program.
void* alloc_named(uint16_t count, uint16_t size, const char* name);
void free_named(void* block);
template <class T> void alloc_named(T*& out, uint16_t count, uint16_t size, const char* name) {
    out = static_cast<T*>(alloc_named(count, size, name));
}
// The file in the directory named by the environment variable; on failure
// "Error In Openning File <path>" ends the program.
std::FILE* open_stream(const char* dir_variable, const char* file, const char* mode);
// "<dir>/<name>.dat" at the handle level; flags 1 read only, 4 read-write.
int open_dat(const char* dir_variable, const char* name, int flags);
void close_handle(int handle);
