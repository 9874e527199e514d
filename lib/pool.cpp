#include "pool.h"

Pool g_pool;

void pool_reset() { g_pool = Pool{}; }

void pool_init(std::span<uint8_t> storage) {
  g_pool = Pool{storage.data(), static_cast<uint32_t>(storage.size()), 0};
}

uint32_t pool_free() { return g_pool.size - g_pool.used; }

uint8_t* pool_take(uint32_t bytes) {
  if (bytes > pool_free()) return nullptr;
  uint8_t* block = g_pool.base + g_pool.used;
  uint32_t rounded = pool_round(bytes);
  // A block that ends the pool needs no padding behind it: the compiler takes
  // all that is left as its work area, whatever its size.
  g_pool.used += rounded < bytes || rounded > pool_free() ? pool_free() : rounded;
  return block;
}
