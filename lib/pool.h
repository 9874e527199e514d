// The memory pool: one block of static storage, owned by the program and
// sized when it is built, handed out front to back and never given back.
#pragma once

#include <cstdint>
#include <span>

inline constexpr uint32_t kPoolAlign = 8;

constexpr uint32_t pool_round(uint32_t bytes) { return (bytes + kPoolAlign - 1) / kPoolAlign * kPoolAlign; }

struct Pool {
  uint8_t* base = nullptr;
  uint32_t size = 0;
  uint32_t used = 0;
};
extern Pool g_pool;

void pool_reset();
void pool_init(std::span<uint8_t> storage);  // storage must be kPoolAlign-aligned
uint32_t pool_free();                        // bytes still free
// Rounded up to kPoolAlign, except that a block may end the pool exactly;
// nullptr when short.
uint8_t* pool_take(uint32_t bytes);
