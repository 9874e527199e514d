#include "pool.h"

Pool g_pool;

void pool_reset() { g_pool = Pool{}; }

void pool_init(std::span<uint8_t> storage) {
  g_pool = Pool{storage.data(), static_cast<uint32_t>(storage.size()), 0};
}

uint32_t pool_free() { return g_pool.size - g_pool.used; }

uint8_t* pool_take(uint32_t bytes) {
  uint32_t rounded = pool_round(bytes);
  if (rounded < bytes || rounded > pool_free()) return nullptr;
  uint8_t* block = g_pool.base + g_pool.used;
  g_pool.used += rounded;
  return block;
}
