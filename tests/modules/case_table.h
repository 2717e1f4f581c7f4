// case_table.h: reads tests/cases/invalid_inputs.txt (its header describes the format) and makes
// its arguments in the stand-in host.
#pragma once

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "standin.h"

namespace cases {

// One number of an argument: exact as an integer when written as one (or as a power), else a double.
struct number {
    // Both views of a value are filled so that put can choose by element type: bits for the
    // integer classes, d for double and single. 9007199254740993 keeps its last digit in bits but
    // not in d.
    std::uint64_t bits;  // the integer's two's complement
    double d;
};

inline number parse_number(const std::string& t)
{
    // The sign comes off first so that a power or a plain integer is read as a magnitude: -2^63
    // takes the power branch as 2^63 and is negated at the end.
    const bool neg = !t.empty() && t[0] == '-';
    const std::string u = neg ? t.substr(1) : t;
    const std::size_t caret = u.find('^');
    std::uint64_t x = 0;
    if (caret != std::string::npos) {
        const std::uint64_t base = std::stoull(u.substr(0, caret)), exp = std::stoull(u.substr(caret + 1));
        x = 1;
        // The product wraps modulo 2^64: 2^63 is exact, while 2^64 gives 0, in d as well, since d
        // is derived from x.
        for (std::uint64_t k = 0; k < exp; k++) x *= base;
    } else if (u.find_first_not_of("0123456789") == std::string::npos && !u.empty()) {
        x = std::stoull(u);
    } else {
        const double d = std::stod(t);  // nan, inf, -inf, 1e300, 4.9
        // Casting nan, an infinity or a double beyond int64 is undefined, so these get bits 0 and
        // only d carries them. 4.9 gives bits 4 and d 4.9.
        return {static_cast<std::uint64_t>(static_cast<std::int64_t>(std::isfinite(d) && std::fabs(d) < 9e18 ? d : 0)), d};
    }
    // Two's complement negation: 1 becomes all ones, and 2^63 stays 2^63, which reads as the
    // smallest int64.
    const std::uint64_t bits = neg ? ~x + 1 : x;
    return {bits, neg ? -static_cast<double>(x) : static_cast<double>(x)};
}

inline std::string trim(const std::string& s)
{
    // Only spaces are stripped; a tab stays. An empty or all-blank string finds no first character
    // and gives "".
    const std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

inline std::vector<std::string> split(const std::string& s, const std::string& sep)
{
    std::vector<std::string> r;
    std::size_t at = 0;
    // Empty fields are kept, so a field's position is reliable: "a,,b" split at "," gives three.
    // The piece after the last separator is added below, so the result has at least one element.
    for (std::size_t k; (k = s.find(sep, at)) != std::string::npos; at = k + sep.size()) r.push_back(trim(s.substr(at, k - at)));
    r.push_back(trim(s.substr(at)));
    return r;
}

// T must be the element type of a's class, and a must have room for all of v. Narrow integer types
// keep the low bits: 300 put as uint8 stores 44.
template <class T>
void put(mxArray* a, const std::vector<number>& v)
{
    for (std::size_t k = 0; k < v.size(); k++)
        static_cast<T*>(mxGetData(a))[k] = std::is_floating_point_v<T> ? static_cast<T>(v[k].d) : static_cast<T>(v[k].bits);
}

// An argument written as "<class> [cplx] [sparse] <values>".
inline standin::array make(const std::string& text)
{
    static const std::map<std::string, mxClassID> classes{
        {"dbl", mxDOUBLE_CLASS}, {"single", mxSINGLE_CLASS}, {"i8", mxINT8_CLASS},       {"u8", mxUINT8_CLASS},
        {"i16", mxINT16_CLASS},  {"u16", mxUINT16_CLASS},    {"i32", mxINT32_CLASS},     {"u32", mxUINT32_CLASS},
        {"i64", mxINT64_CLASS},  {"u64", mxUINT64_CLASS},    {"char", mxCHAR_CLASS},     {"logical", mxLOGICAL_CLASS},
        {"cell", mxCELL_CLASS},  {"struct", mxSTRUCT_CLASS}, {"func", mxFUNCTION_CLASS}};
    std::string rest = trim(text);
    const std::size_t sp = rest.find(' ');
    const auto c = classes.find(rest.substr(0, sp));
    // A class name with nothing after it is refused like an unknown class.
    if (sp == std::string::npos || c == classes.end()) throw std::invalid_argument("bad argument: " + text);
    rest = trim(rest.substr(sp));
    bool cplx = false, sparse = false;
    // Repeats until neither word leads, so the two flags may come in either order. The space
    // inside each word means that something must follow it.
    for (bool more = true; more;) {
        more = false;
        for (auto [word, flag] : {std::pair{"cplx ", &cplx}, std::pair{"sparse ", &sparse}})
            if (rest.rfind(word, 0) == 0) {
                *flag = more = true;
                rest = trim(rest.substr(std::strlen(word)));
            }
    }
    std::size_t rows = 0, cols = 0;
    std::vector<number> v;
    if (rest.rfind("zeros(", 0) == 0) {
        // Drops "zeros(" and the closing bracket: "zeros(2^40,0)" has 13 characters, and the 6
        // from position 6 are "2^40,0".
        const std::vector<std::string> rc = split(rest.substr(6, rest.size() - 7), ",");
        rows = static_cast<std::size_t>(parse_number(trim(rc.at(0))).d);  // 2^40 as well as 3
        cols = static_cast<std::size_t>(parse_number(trim(rc.at(1))).d);
        // One number is held per element, so a huge dimension is affordable only beside a 0: 2^40
        // by 0 holds none.
        v.assign(rows * cols, number{0, 0});
    } else {
        // A bare value takes the same path as a bracketed list and becomes 1-by-1.
        const std::string body = rest[0] == '[' ? rest.substr(1, rest.size() - 2) : rest;
        std::vector<std::vector<number>> m;
        for (const std::string& row : split(body, ";")) {
            std::vector<number> r;
            std::size_t at = 0;
            while ((at = row.find_first_not_of(" ,", at)) != std::string::npos) {
                const std::size_t end = row.find_first_of(" ,", at);
                r.push_back(parse_number(row.substr(at, end - at)));
                // At the row's last number end is npos; the next search from there finds nothing
                // and ends the loop.
                at = end;
            }
            // Rows without numbers are dropped, which makes "[]" 0-by-0 instead of 1-by-0.
            if (!r.empty()) m.push_back(r);
        }
        rows = m.size();
        cols = m.empty() ? 0 : m[0].size();
        // Elements are stored column by column: "[1 2; 3 4]" becomes 1, 3, 2, 4. A row shorter
        // than the first makes at() throw.
        for (std::size_t j = 0; j < cols; j++)
            for (std::size_t i = 0; i < rows; i++) v.push_back(m[i].at(j));
    }
    standin::array a = standin::make(c->second, rows, cols, cplx, sparse);
    if (cplx || sparse) return a;  // only the class and the shape count
    switch (c->second) {
    case mxDOUBLE_CLASS: put<double>(a.get(), v); break;
    case mxSINGLE_CLASS: put<float>(a.get(), v); break;
    case mxINT8_CLASS: put<std::int8_t>(a.get(), v); break;
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS: put<std::uint8_t>(a.get(), v); break;
    case mxINT16_CLASS: put<std::int16_t>(a.get(), v); break;
    case mxUINT16_CLASS: put<std::uint16_t>(a.get(), v); break;
    case mxINT32_CLASS: put<std::int32_t>(a.get(), v); break;
    case mxUINT32_CLASS: put<std::uint32_t>(a.get(), v); break;
    case mxINT64_CLASS: put<std::int64_t>(a.get(), v); break;
    case mxUINT64_CLASS: put<std::uint64_t>(a.get(), v); break;
    default: break;  // char, cell, struct, function: the shape only
    }
    return a;
}

struct replacement {
    int k;             // input replaced (1-based)
    std::string arg;
};

struct invalid_case {
    std::string plugin, id, text;
    std::vector<replacement> with;
    int line;
};

struct table {
    std::map<std::string, std::vector<std::string>> base;  // each plug-in's valid call
    std::vector<invalid_case> cases;                       // those the host runs
};

inline const table& invalid_inputs()
{
    // Read once, on the first call. If reading throws, t stays uninitialised and the next call
    // tries again.
    static const table t = [] {
        table r;
        std::ifstream in(std::string(CASES_DIR) + "/invalid_inputs.txt");
        if (!in) throw std::runtime_error("cannot read " CASES_DIR "/invalid_inputs.txt");
        std::string line;
        // n advances on skipped lines too, so it matches the line number in the file.
        for (int n = 1; std::getline(in, line); n++) {
            if (line.empty() || line[0] == '#') continue;
            const std::size_t sp = line.find(' ');
            const std::string kind = line.substr(0, sp);
            std::vector<std::string> f = split(line.substr(sp + 1), " | ");
            if (kind == "base") {
                // The arguments follow the plug-in's name in input order. A second base line for
                // the same plug-in replaces the first.
                r.base[f[0]].assign(f.begin() + 1, f.end());
            } else if (kind == "case" || kind == "host") {
                invalid_case c{f.at(0), f.at(1), f.at(2), {}, n};
                for (std::size_t k = 3; k < f.size(); k++) {
                    // "2 = i64 [1 3]" gives k 2 and arg "i64 [1 3]"; eq + 3 steps over the
                    // separator.
                    const std::size_t eq = f[k].find(" = ");
                    c.with.push_back({std::stoi(f[k].substr(0, eq)), f[k].substr(eq + 3)});
                }
                r.cases.push_back(c);
            } else {
                throw std::runtime_error("invalid_inputs.txt line " + std::to_string(n) + ": " + line);
            }
        }
        return r;
    }();
    return t;
}

}  // namespace cases
