#pragma once
// The program allocator and the last-error slot.
//
// GAlloc never throws and never stops the program: a request it cannot meet
// returns null and records last error 3 with the text "%d bytes".

#include <cstddef>

void* GAlloc(size_t size);
void GFree(void* block);

void GSetLastError(int code, const char* text);
int GGetLastError();
const char* GGetLastErrorText();
