// Little-endian decode and encode helpers shared by every binary format
// (database, configuration, archives, images, FAT). All multi-byte numbers
// in the files this program reads and writes are little-endian.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// On a little-endian host the helpers are plain unaligned loads and stores;
// elsewhere byte by byte.
inline constexpr bool host_little = std::endian::native == std::endian::little;

inline uint16_t get16le(const uint8_t* p) {
    if constexpr (host_little) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t get32le(const uint8_t* p) {
    if constexpr (host_little) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t get64le(const uint8_t* p) {
    return uint64_t(get32le(p)) | (uint64_t(get32le(p + 4)) << 32);
}
inline uint16_t get16be(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t get32be(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void put16le(uint8_t* p, uint16_t v) {
    if constexpr (host_little) {
        std::memcpy(p, &v, 2);
        return;
    }
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32le(uint8_t* p, uint32_t v) {
    if constexpr (host_little) {
        std::memcpy(p, &v, 4);
        return;
    }
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
