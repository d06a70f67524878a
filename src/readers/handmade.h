// Test helper: archives of the formats no packaged tool writes (LBR, HYPER,
// LZS), built byte by byte from their layouts, as the library and archive
// programs of their day wrote them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"

// ---- LBR ---------------------------------------------------------------------------
struct lbr_member {
    uint8_t status;         // 00h active, FEh deleted, FFh free
    std::string name, ext;  // blank-padded to 8 and 3
    uint16_t length;        // sectors
    uint8_t pad;
    uint16_t days;          // day 1 = 1 January 1978
    uint16_t time;
    std::string text_date;  // for "********DIR" libraries: "mm/dd/yy hh:mm:ss"
};

// A library of `sectors` directory sectors; members' data follows the
// directory, each starting on its own sector. Unused entries are free (FFh).
inline std::vector<uint8_t> lbr_build(const std::vector<lbr_member>& members, uint16_t sectors = 1,
                                      bool text_dates = false) {
    std::vector<uint8_t> out(size_t(sectors) * 128, 0);
    for (size_t i = 32; i < out.size(); i += 32) out[i] = 0xFF;
    auto fixed = [](uint8_t* p, const std::string& s, size_t w) {
        std::memset(p, ' ', w);
        std::memcpy(p, s.data(), s.size() < w ? s.size() : w);
    };
    fixed(&out[1], text_dates ? "********DIR" : "", 11);
    put16le(&out[12], 0);
    put16le(&out[14], sectors);
    uint16_t index = sectors;
    for (size_t k = 0; k < members.size() && (k + 1) * 32 < out.size(); k++) {
        uint8_t* e = &out[(k + 1) * 32];
        const lbr_member& m = members[k];
        std::memset(e, 0, 32);
        e[0] = m.status;
        fixed(e + 1, m.name, 8);
        fixed(e + 9, m.ext, 3);
        put16le(e + 12, index);
        put16le(e + 14, m.length);
        if (text_dates) {
            std::memcpy(e + 16, m.text_date.data(), m.text_date.size() < 16 ? m.text_date.size() : 16);
        } else {
            put16le(e + 18, m.days);
            put16le(e + 22, m.time);
        }
        if (!text_dates || m.text_date.size() <= 10) e[26] = m.pad;  // else inside the text
        index = uint16_t(index + m.length);
    }
    out.resize(size_t(index) * 128, 0x1A);
    return out;
}

// ---- HYPER -------------------------------------------------------------------------
struct hyp_member {
    const char* kind;  // "HP" packed, "ST" stored
    std::string name;
    uint32_t packed, size;
    uint16_t date, time;
};

// Header: 1Ah, kind, version byte, sizes, time, date, checksum bytes, name
// length; then the name and `packed` bytes of data.
inline std::vector<uint8_t> hyp_build(const std::vector<hyp_member>& members) {
    std::vector<uint8_t> out;
    for (const hyp_member& m : members) {
        uint8_t h[22] = {0x1A};
        std::memcpy(h + 1, m.kind, 2);
        h[3] = 0x26;
        put32le(h + 4, m.packed);
        put32le(h + 8, m.size);
        put16le(h + 12, m.time);
        put16le(h + 14, m.date);
        h[21] = uint8_t(m.name.size());
        out.insert(out.end(), h, h + 22);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), m.packed, uint8_t(0x5A));
    }
    return out;
}

// ---- LZS (level-0 headers, "-lz?-" methods) ---------------------------------------
struct lzs_member {
    const char* method;  // "-lzs-", "-lz5-", "-lz4-"
    std::string name;
    uint32_t packed, size;
    uint16_t date, time;
};

inline std::vector<uint8_t> lzs_build(const std::vector<lzs_member>& members) {
    std::vector<uint8_t> out;
    for (const lzs_member& m : members) {
        std::vector<uint8_t> h(22 + m.name.size() + 2, 0);
        h[0] = uint8_t(h.size() - 2);
        std::memcpy(&h[2], m.method, 5);
        put32le(&h[7], m.packed);
        put32le(&h[11], m.size);
        put16le(&h[15], m.time);
        put16le(&h[17], m.date);
        h[19] = 0x20;
        h[20] = 0;
        h[21] = uint8_t(m.name.size());
        std::memcpy(&h[22], m.name.data(), m.name.size());
        uint8_t sum = 0;
        for (size_t i = 2; i < h.size(); i++) sum = uint8_t(sum + h[i]);
        h[1] = sum;
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), m.packed, uint8_t(0xA5));
    }
    out.push_back(0);
    return out;
}
