/*
 * Converts between byte buffers and blank-separated hex, so that expected encodings in test tables
 * can be written readably and compared as upper-case strings.
 */
#pragma once
// Hex helpers for byte-exact tests: tables write bytes as hex with blanks.

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

// "00 01 0a" -> upper-case hex without blanks.
inline std::string normalizeHex(const std::string &hex)
{
    std::string out;
    for (char c : hex) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

inline std::string toHex(const char *bytes, int32_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int32_t i = 0; i < size; ++i) {
        // Going through unsigned char keeps bytes above 0x7F from giving a negative index into
        // digits.
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

inline std::vector<char> fromHex(const std::string &hex)
{
    const std::string clean = normalizeHex(hex);
    std::vector<char> out;
    // Reads two digits at a time; a trailing odd digit is dropped, so "000" gives one zero byte.
    for (size_t i = 0; i + 1 < clean.size(); i += 2)
        out.push_back(char(std::stoi(clean.substr(i, 2), nullptr, 16)));
    return out;
}
