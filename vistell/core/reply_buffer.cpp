#include "vistell/core/reply_buffer.h"

#include <new>

uint8_t* AllocRpcBuffer(size_t size) { return new (std::nothrow) uint8_t[size == 0 ? 1 : size]; }

void FreeRpcBuffer(uint8_t* buffer) { delete[] buffer; }
